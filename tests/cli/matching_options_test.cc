// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate's matcher options: every refusal (one line naming the option, exit 2, nothing
// written), the per-pixel run's outputs with invalid pixels, and its --json.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_code.h"
#include "data/sample_pair.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/evaluate.h"
#include "imaging/image_store.h"
#include "imaging/match_presets.h"
#include "imaging/stereo.h"
#include "tests/cli/test_support.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::Lines;
using testing::Runner;
using testing::RunResult;
using testing::RunVoraCli;
using testing::SampleFile;
using testing::TempDir;

// Exercises the estimate command's matcher options from outside, through its exit status, its two
// output streams and the files it leaves. Each fixture test builds a command line on the committed
// 320 x 240 pair, appends the options under test, runs the program in process or as a binary, and
// compares what comes back. Results go to one temporary folder, while made-up inputs and extra
// maps go to another, so the results folder can be checked for emptiness. The last test skips the
// command line: it calls the estimator directly on a generated pair and bounds its error.
class MatchingOptionsTest : public ::testing::Test {
 protected:
  // The right image comes before the left one, as the command's positional arguments expect. The
  // extra options go last, so a test states just what it is about, and an empty list gives the
  // bare command, which is itself refused for want of a block size.
  std::vector<std::string> Pair(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"estimate", SampleFile("right_320x240.png").string(),
                                     SampleFile("left_320x240.png").string(), "--out", m_out.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Anything a test writes for itself belongs here and not in m_out: a stray input there would
  // break the checks that a refused run leaves the folder empty.
  std::string In(const std::string& name) const { return (m_in / name).string(); }

  TempDir m_in;
  TempDir m_out;
};

// The table covers three kinds of refusal: a value that is malformed or out of range, an option
// that does not belong to the chosen method, and a window that does not fit the image. The first
// two are settled from the command line, the last needs the image sizes.
TEST_F(MatchingOptionsTest, RefusesEachBadOptionWithOneLineAndWritesNothing) {
  // A 6 x 4 pair: the census 9x7 window does not fit; a 2 x 2 one: the median does not.
  ASSERT_TRUE(imageio::WriteGreyPng(In("r6x4.png"), GreyImage(4, 6)));
  // GreyImage takes rows first, so (4, 6) is the image the file name and the expected message call
  // 6 columns by 4 rows.
  ASSERT_TRUE(imageio::WriteGreyPng(In("l6x4.png"), GreyImage(4, 6)));
  ASSERT_TRUE(imageio::WriteGreyPng(In("r2x2.png"), GreyImage(2, 2)));
  ASSERT_TRUE(imageio::WriteGreyPng(In("l2x2.png"), GreyImage(2, 2)));
  // Right, then left. These two are for the one row that cannot use Pair, because the refusal
  // depends on the inputs being raw 256 x 256 files.
  const std::string raw256[] = {SampleFile("right.raw").string(), SampleFile("left.raw").string()};
  // The message is held without the program's prefix and the closing newline, which the loop adds;
  // the name only labels a failure.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // after "vora-cli: error: "
  };
  // Refusals of the command line end with this pointer to the help. The two rows about a window
  // that does not fit the image leave it out, since their options are well formed.
  const std::string help = " (see vora-cli --help)";
  // The limits in the messages follow from other options. With the range of 32 that applies when
  // none is given, the minimum disparity may run from -(32 - 1) = -31 to 32, so 33 is refused;
  // with --range 16 it runs from -15 to 16, so -16 is just outside. Likewise --p2 4 is refused
  // without any --p1, because the census cost brings its own P1 of 8. A change to such a default
  // changes the expected texts here.
  const std::vector<Case> cases = {
      {"an unknown method", Pair({"--method", "graph"}), "--method: 'graph' is no method: give block or sgm" + help},
      {"an unknown cost", Pair({"--method", "sgm", "--cost", "ncc"}),
       "--cost: 'ncc' is no cost: give sad, sobel or census" + help},
      {"an unknown preset", Pair({"--preset", "slow"}), "--preset: 'slow' is no preset: give fast or accurate" + help},
      {"an unknown census window", Pair({"--method", "sgm", "--census", "7x7"}),
       "--census: '7x7' is no census window: give 5x5 or 9x7" + help},
      {"a minimum disparity above the range", Pair({"--method", "sgm", "--min-disparity", "33"}),
       "--min-disparity: 33 is not admissible with range 32: give a whole number from -31 to 32" + help},
      {"a minimum disparity below -(range - 1)", Pair({"--method", "sgm", "--range", "16", "--min-disparity", "-16"}),
       "--min-disparity: -16 is not admissible with range 16: give a whole number from -15 to 16" + help},
      {"P2 below P1", Pair({"--method", "sgm", "--p1", "20", "--p2", "10"}),
       "--p2: 10 is below P1 20: give a P2 of at least P1" + help},
      {"P2 below the cost's own P1", Pair({"--method", "sgm", "--cost", "census", "--p2", "4"}),
       "--p2: 4 is below P1 8 (the census cost's default): give a P2 of at least P1" + help},
      {"a penalty above 4000", Pair({"--method", "sgm", "--p1", "4001"}),
       "--p1: 4001 is not a penalty: give a whole number from 0 to 4000" + help},
      {"paths other than 8 or 5", Pair({"--method", "sgm", "--paths", "4"}),
       "--paths: '4' is no number of paths: give 8 or 5" + help},
      {"a uniqueness of 100", Pair({"--method", "sgm", "--uniqueness", "100"}),
       "--uniqueness: 100 is not a uniqueness margin: give a whole number from 0 to 99" + help},
      {"a check neither on nor off", Pair({"--method", "sgm", "--left-right-check", "yes"}),
       "--left-right-check: 'yes' is no setting: give on or off" + help},
      {"a tolerance above the range", Pair({"--method", "sgm", "--left-right-tolerance", "40"}),
       "--left-right-tolerance: 40 is above the range 32: give a whole number from 0 to 32" + help},
      {"an unknown fill", Pair({"--method", "sgm", "--fill", "nearest"}),
       "--fill: 'nearest' is no fill: give background or none" + help},
      {"a memory limit that is no size", Pair({"--method", "sgm", "--memory-limit", "lots"}),
       "--memory-limit: 'lots' is not a memory size: give a number of bytes above 0, or one with K, M, G or T, "
       "for instance 8G" + help},
      {"the census cost with the block method", Pair({"--block", "8", "--cost", "census"}),
       "--cost: census is for semi-global matching: give --method sgm or --preset accurate; the block method "
       "takes sad or sobel" + help},
      {"a penalty with the block method", Pair({"--block", "8", "--p2", "100"}),
       "--p2 is for semi-global matching: give --method sgm or --preset accurate; the block method keeps one "
       "cost a block" + help},
      {"a penalty with the fast preset, the block method", Pair({"--preset", "fast", "--uniqueness", "5"}),
       "--uniqueness is for semi-global matching: give --method sgm or --preset accurate; the block method keeps "
       "one cost a block" + help},
      {"sub-pixel with the block method", Pair({"--block", "8", "--sub-pixel", "on"}),
       "--sub-pixel is for semi-global matching: give --method sgm or --preset accurate; the block method keeps "
       "one cost a block" + help},
      {"the block refinement with sgm", Pair({"--method", "sgm", "--refine-blocks", "on"}),
       "--refine-blocks: on is for the block method: give --method block or --preset fast; semi-global matching "
       "gives every pixel its own disparity" + help},
      {"--cost on the raw 256 x 256 road without --method",
       {"estimate", "--block", "16", raw256[0], raw256[1], "--out", m_out.path().string(), "--cost", "sad"},
       "--cost would change the raw road's block search of a 256 x 256 raw pair: give --method block (or sgm) too "
       "to take the real-data road's matcher" + help},
      {"--block with sgm", Pair({"--method", "sgm", "--block", "8"}),
       "--block is for the block method; --method sgm and --preset accurate estimate every pixel" + help},
      {"--block with the accurate preset", Pair({"--preset", "accurate", "--block", "8"}),
       "--block is for the block method; --method sgm and --preset accurate estimate every pixel" + help},
      {"--method beside a preset", Pair({"--method", "sgm", "--preset", "fast"}),
       "--method: --preset sets the method; give one or the other" + help},
      {"no block size for the block method", Pair({}), "--block is required" + help},
      {"a census window larger than the image",
       {"estimate", "--method", "sgm", "--cost", "census", "--census", "9x7", "--range", "4", In("r6x4.png"),
        In("l6x4.png"), "--out", m_out.path().string()},
       "--census: the 9x7 window does not fit an image 6 columns wide and 4 rows high; give 5x5 or a larger image"},
      {"a median larger than the image",
       {"estimate", "--method", "sgm", "--range", "1", In("r2x2.png"), In("l2x2.png"), "--out",
        m_out.path().string()},
       "--median: the 3x3 median does not fit an image 2 columns wide and 2 rows high; give --median off"},
  };
  // All rows share m_out, so a file that one refused run leaves behind also fails the rows after
  // it; the first failing trace is the one to look at.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunVoraCli(Runner::kInProcess, c.args);
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_EQ(run.out, "");
    // The whole of stderr is compared, so a second line or an added warning fails the row as
    // surely as a wrong text.
    EXPECT_EQ(run.err, "vora-cli: error: " + c.message + "\n");
    EXPECT_TRUE(FolderEntries(m_out.path()).empty());
  }
}

// The needed amount depends on the matcher's buffers, so the test does not fix it: it checks the
// text before the figure and the text after it. 1M is read in binary units, hence the 1.0 MiB in
// the message.
TEST_F(MatchingOptionsTest, RefusesARunAboveTheMemoryLimitWithTheFigureItNeeds) {
  const RunResult run = RunVoraCli(Runner::kBinary, Pair({"--preset", "accurate", "--memory-limit", "1M"}));
  EXPECT_EQ(run.exitCode, kExitUsage);
  ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(run.err.rfind("vora-cli: error: --memory-limit: the run needs ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" MiB, more than the memory limit of 1.0 MiB; give a larger --memory-limit, --paths 5 or "
                         "a smaller --range\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(FolderEntries(m_out.path()).empty());
  // The same run within a limit in other units.
  EXPECT_EQ(RunVoraCli(Runner::kInProcess, Pair({"--preset", "accurate", "--memory-limit", "1GiB"})).exitCode,
            kExitOk);
}

// The committed pair's foreground occludes part of the background: the accurate preset's left-right
// check leaves pixels without a disparity, and every output marks them its own way.
TEST_F(MatchingOptionsTest, APerPixelRunMarksInvalidPixelsInEveryOutput) {
  // The three maps go to m_in, beside no result file, and are read back from there. The PFM serves
  // as the reference that the KITTI map, the colour map, the printed line and the JSON figure are
  // all checked against.
  const RunResult run = RunVoraCli(
      Runner::kBinary, Pair({"--preset", "accurate", "--disparity-pfm", In("d.pfm"), "--disparity-kitti", In("d.png"),
                             "--disparity-colour", In("c.png")}));
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  const imageio::ReadResult<DisparityImage> pfm = imageio::ReadDisparities(In("d.pfm"));
  const imageio::ReadResult<DisparityImage> kitti = imageio::ReadDisparities(In("d.png"));
  const imageio::ReadResult<imageio::ViewImage> view = imageio::ReadViewImage(In("c.png"));
  // Must stop the test on failure, because the loop below dereferences all three results and
  // indexes three colour channels.
  ASSERT_TRUE(pfm && kitti && view && view->image.isColour());
  const RgbImage& colour = view->image.colour;
  // Two counts are needed because the printed line splits the invalid pixels: those inside the
  // PSNR's window and those in the last row or column.
  std::int64_t invalid = 0;
  std::int64_t invalidInPsnrWindow = 0;
  for (int r = 0; r < pfm->image.rows; ++r) {
    for (int c = 0; c < pfm->image.columns; ++c) {
      const float d = pfm->image.at(r, c);
      // The default colouring, kitti, starts at black: its pixels without a disparity are brown.
      const bool brown = colour.at(r, c, 0) == 128 && colour.at(r, c, 1) == 96 && colour.at(r, c, 2) == 0;
      // The PFM marks a pixel without a disparity as plus infinity. The sign matters: minus
      // infinity falls to the other branch and fails there, as does NaN.
      if (std::isinf(d) && d > 0) {
        ++invalid;
        // The comparison adds 1 or 0. For 240 rows and 320 columns the window ends at row 238 and
        // column 318, so an invalid pixel at (10, 319) raises only the first count.
        invalidInPsnrWindow += r < pfm->image.rows - 1 && c < pfm->image.columns - 1;
        EXPECT_TRUE(std::isnan(kitti->image.at(r, c))) << r << ", " << c;  // stored 0, read back as no value
        EXPECT_TRUE(brown) << r << ", " << c;
      } else {
        ASSERT_TRUE(std::isfinite(d)) << r << ", " << c;
        // A KITTI PNG stores disparities in steps of 1/256, so rounding moves a value by at most
        // half a step, 1/512. For example 6.3 becomes 1613 / 256 = 6.30078. A disparity of exactly
        // 0 is stored as 1 and would read back as 1/256, outside this bound, so the check relies
        // on the scene giving no zero.
        EXPECT_NEAR(kitti->image.at(r, c), d, 1.0 / 512) << r << ", " << c;
        EXPECT_FALSE(brown) << r << ", " << c;
      }
    }
  }
  // Keeps the loop's first branch from passing unvisited: with no invalid pixels the marking
  // checks would prove nothing. The upper bound, a tenth of the 320 x 240 = 76800 pixels, catches
  // a check that rejects far too much.
  EXPECT_GT(invalid, 100);
  EXPECT_LT(invalid, 76800 / 10);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  // The pair's occlusion reaches the right edge: some invalid pixels lie outside the PSNR's window.
  ASSERT_GT(invalid, invalidInPsnrWindow);
  // Cuts off the PSNR figure by starting at the first space, so the note is compared exactly while
  // the figure may change. Both numbers come from the PFM, which ties the printed line to the
  // written file.
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')),
            " (" + std::to_string(invalidInPsnrWindow) + " pixels without a disparity left out; " +
                std::to_string(invalid - invalidInPsnrWindow) +
                " more lie in the last row or column, which the PSNR never counts)");

  // A second run with the same preset and no extra maps. The invalid share is compared with the
  // first run's count, so the estimate must be the same from run to run and between the binary and
  // the in-process runner.
  const RunResult json = RunVoraCli(Runner::kInProcess, Pair({"--preset", "accurate", "--json"}));
  ASSERT_EQ(json.exitCode, kExitOk) << json.err;
  // Being const, the object cannot gain a key by being indexed: nlohmann's operator[] requires
  // each key looked up below to exist. The ordered type keeps the keys as printed, which the dump
  // comparisons depend on.
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(object["block"], nullptr);
  // An exact comparison of doubles, written as 100 x count / 76800 in that order; 768 invalid
  // pixels would give 1. Another order of the same arithmetic could differ in the last bit.
  EXPECT_EQ(object["invalid"], 100.0 * static_cast<double>(invalid) / 76800);
  // Pins the names, the order and the values of the options at once, so a new option or a changed
  // preset default has to be entered here. The memory limit is 8 x 2^30 bytes.
  EXPECT_EQ(object["options"].dump(),
            R"({"method":"sgm","preset":"accurate","min_disparity":0,"cost":"census","sobel_cap":31,"census":"9x7",)"
            R"("p1":8,"p2":96,"adaptive_p2":false,"paths":8,"uniqueness":10,"left_right_check":true,)"
            R"("left_right_tolerance":1,"sub_pixel":true,"median":true,"speckle_size":100,"speckle_range":2,)"
            R"("fill":"none","memory_limit":8589934592})");
  std::vector<std::string> phases;
  for (const auto& [key, value] : object["seconds"].items()) {
    phases.push_back(key);
    EXPECT_GE(value.get<double>(), 0) << key;
  }
  // The phases must be these three in this order; the times themselves are only required not to be
  // negative.
  EXPECT_EQ(phases, (std::vector<std::string>{"read", "estimate", "write"}));
  EXPECT_TRUE(object["stages"].contains("aggregate"));
}

// Checks how options are settled when several sources give them: an explicit option beats the
// preset, the preset beats the plain default, and what is not named keeps the preset's value.
TEST_F(MatchingOptionsTest, OptionsBesideAPresetWinAndTheFillLeavesNoHoles) {
  const RunResult run = RunVoraCli(
      Runner::kInProcess, Pair({"--preset", "accurate", "--cost", "sobel", "--fill", "background", "--json"}));
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(object["options"]["preset"], "accurate");
  // Still the accurate preset's window, although the sobel cost was chosen: overriding one option
  // does not reset the others.
  EXPECT_EQ(object["options"]["census"], "9x7");
  EXPECT_EQ(object["options"]["left_right_check"], true);
  EXPECT_EQ(object["options"]["cost"], "sobel");
  EXPECT_EQ(object["options"]["fill"], "background");
  // The same preset without a fill leaves holes on this pair, so an exact zero shows that the fill
  // took effect.
  EXPECT_EQ(object["invalid"], 0.0);

  // The fast preset is the block method with its own block size, which --block overrides.
  const RunResult fast = RunVoraCli(Runner::kInProcess, Pair({"--preset", "fast", "--json"}));
  ASSERT_EQ(fast.exitCode, kExitOk) << fast.err;
  const nlohmann::ordered_json fastObject = nlohmann::ordered_json::parse(fast.out);
  // No --block was given; without a preset that is refused as missing.
  EXPECT_EQ(fastObject["block"], 8);
  EXPECT_EQ(fastObject["options"].dump(),
            R"({"method":"block","preset":"fast","min_disparity":0,"cost":"sobel","sobel_cap":31,)"
            R"("refine_blocks":true,"left_right_check":true,"left_right_tolerance":1,"median":false,)"
            R"("speckle_size":0,"speckle_range":2,"fill":"none","memory_limit":8589934592})");
  // The preset's left-right check is on and its fill is none, so rejected disparities stay visible
  // as holes.
  EXPECT_GT(fastObject["invalid"].get<double>(), 0.0);
  const RunResult block16 =
      RunVoraCli(Runner::kInProcess, Pair({"--preset", "fast", "--block", "16", "--refine-blocks", "off", "--json"}));
  ASSERT_EQ(block16.exitCode, kExitOk) << block16.err;
  EXPECT_EQ(nlohmann::ordered_json::parse(block16.out)["block"], 16);
  EXPECT_EQ(nlohmann::ordered_json::parse(block16.out)["options"]["refine_blocks"], false);

  // The block method's options: its window, its cost and checks, none of semi-global matching's.
  const RunResult block = RunVoraCli(Runner::kInProcess, Pair({"--block", "8", "--min-disparity", "0", "--json"}));
  ASSERT_EQ(block.exitCode, kExitOk) << block.err;
  // Without a preset there is no preset key, the cost falls back to sad, and the refinement and
  // the left-right check are off, unlike in the fast preset above.
  EXPECT_EQ(nlohmann::ordered_json::parse(block.out)["options"].dump(),
            R"({"method":"block","min_disparity":0,"cost":"sad","sobel_cap":31,"refine_blocks":false,)"
            R"("left_right_check":false,)"
            R"("left_right_tolerance":1,"median":false,"speckle_size":0,"speckle_range":2,"fill":"none",)"
            R"("memory_limit":8589934592})");
  EXPECT_FALSE(nlohmann::ordered_json::parse(block.out).contains("stages"));

  // A raw 256 x 256 pair takes the matcher's options once --method says so, on the real-data road.
  const RunResult raw = RunVoraCli(Runner::kInProcess,
                                   {"estimate", "--method", "block", "--block", "16", "--cost", "sobel",
                                    SampleFile("right.raw").string(), SampleFile("left.raw").string(), "--out",
                                    m_out.path().string(), "--json"});
  ASSERT_EQ(raw.exitCode, kExitOk) << raw.err;
  // The refusal table has the counterpart: --cost on raw 256 x 256 files without --method is an
  // error, so here the option must be both accepted and in force.
  EXPECT_EQ(nlohmann::ordered_json::parse(raw.out)["options"]["cost"], "sobel");
}

}  // namespace
}  // namespace vora::cli

namespace vora::cli {
namespace {

// The generated pair with radiometric differences (data/sample_pair.h): the left view 20 % brighter, 12
// levels lower and noisy, so that the grey levels no longer match and only the cost's robustness holds.
// Measured: dense bad2 over all pixels 0.05 % for the accurate preset (7.0 % for the block method at
// block 16); the bound of 0.5 % leaves room for a change of scene, not for a matcher that fails the
// cost or the checks.
TEST(MatchingAccuracyTest, TheAccuratePresetOnAGeneratedPairWithRadiometricDifferences) {
  const sample::ScenePair pair =
      sample::WithRadiometry(sample::MakeScenePair(sample::PNG_SCENE), sample::FIELD_RADIOMETRY);
  // Guards the premise: if the radiometric change left the view untouched, the bound below would
  // only test an easy pair.
  EXPECT_NE(pair.left, sample::MakeScenePair(sample::PNG_SCENE).left);
  // The range and the reference side are set after the preset has been applied, so they hold
  // whatever the preset says. The reference must stay left, because the map is scored against the
  // left view's true disparities.
  const auto bad2 = [&](StereoOptions options) {
    options.range = 31;
    options.reference = ReferenceSide::kLeft;
    ImageStore store(pair.left.rows, pair.left.columns);
    std::copy(pair.right.values.begin(), pair.right.values.end(), store.right().begin());
    std::copy(pair.left.values.begin(), pair.left.values.end(), store.left().begin());
    const StereoResult result = EstimateStereo(store, options);
    const DisparityImage map = PerPixelDisparity(result, pair.left.rows, pair.left.columns, options);
    // The score is taken after holes are filled, so rejecting hard pixels does not by itself
    // improve it. No mask is passed, and the value is dereferenced unchecked, which needs a ground
    // truth with known pixels.
    return *Evaluate(map, pair.leftDisparity, nullptr).dense.all.bad2;
  };
  EXPECT_LT(bad2(WithPreset(StereoOptions{}, MatchPreset::kAccurate)), 0.5);
}

}  // namespace
}  // namespace vora::cli
