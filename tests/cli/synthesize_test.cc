// SPDX-License-Identifier: Apache-2.0
// vora-cli synthesize: the views of the multi-view scene from given and from estimated disparities, the
// measures against its rendered views, the sweep as frames and a video, and the refusals, each with its
// exit status, one error line and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/exit_code.h"
#include "cli/synthesize_command.h"
#include "data/multiview_scene.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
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

// Runs the synthesize command in-process on the committed scene, whose files are named by a camera
// position from 0 (right) to 1 (left). A common helper passes the two outer views, right first,
// and the tests add positions, disparity maps or matcher options, and originals to measure
// against. Each run writes into a temporary folder; the tests then check the exit code, the
// printed table or JSON, and in most cases the exact folder contents. The expected figures are
// tied to the scene files and the algorithms, so changing either can mean new numbers here.
std::string Scene(double t) { return SampleFile(sample::MultiviewViewFile(t)).string(); }
std::string SceneDisparity(double t) { return SampleFile(sample::MultiviewDisparityFile(t)).string(); }

// The two views are fixed here, so a test that needs other views has to call RunVoraCli itself, as
// the one with two sizes does.
RunResult Synthesize(const std::vector<std::string>& more) {
  std::vector<std::string> args = {"synthesize", Scene(0.0), Scene(1.0)};
  args.insert(args.end(), more.begin(), more.end());
  return RunVoraCli(Runner::kInProcess, args);
}

// This text becomes part of the output file names, so two positions with the same text would share
// a file. Trailing zeros go until two decimals are left: 0.125 keeps its three, while one third is
// cut at six.
TEST(PositionTextTest, TwoToSixDecimals) {
  EXPECT_EQ(PositionText(0.0), "0.00");
  EXPECT_EQ(PositionText(0.5), "0.50");
  EXPECT_EQ(PositionText(1.0), "1.00");
  EXPECT_EQ(PositionText(0.125), "0.125");
  EXPECT_EQ(PositionText(1.0 / 3.0), "0.333333");
}

TEST(SynthesizeCommandTest, GivenDisparitiesAndTheOriginalGiveTheMeasures) {
  TempDir out;
  // Both maps are given, so nothing is estimated, and the rendered view at 0.5 serves as the
  // original to measure against.
  const RunResult run = Synthesize({"--position", "0.5", "--disparity-right", SceneDisparity(0.0), "--disparity-left",
                                    SceneDisparity(1.0), "--original", Scene(0.5), "--holes",
                                    (out / "holes.png").string(), "--out", out.path().string()});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "position      holes      psnr psnr_nonhole    ssim  file");
  // With no holes the two PSNR columns cover the same pixels and have to agree.
  EXPECT_EQ(lines[1], "0.50              0     35.49        35.49  0.9857  " + (out / "view_t0.50.png").string());
  EXPECT_EQ(FolderEntries(out.path()), (std::vector<std::string>{"holes.png", "view_t0.50.png"}));
  const imageio::ReadResult<imageio::ViewImage> view = imageio::ReadViewImage(out / "view_t0.50.png");
  ASSERT_TRUE(view.ok()) << view.error().message;
  EXPECT_TRUE(view->image.isColour()) << "colour views give a colour view";
  // The mask has one value per pixel, 320 * 240 = 76800 in all, and 0 means no hole. This is the
  // same statement as the 0 in the holes column, read back from the file.
  EXPECT_EQ(imageio::ReadGreyLevels(out / "holes.png")->image.values, std::vector<std::uint8_t>(320 * 240, 0));
}

TEST(SynthesizeCommandTest, OneViewAloneWarpsWhereOnlyItsDisparitiesAreGiven) {
  TempDir out;
  // Only the right map is given, so the right view alone is warped, over the full distance to
  // position 1. --no-fill keeps the holes in the picture, which --hole-value needs.
  const RunResult run =
      Synthesize({"--position", "1", "--disparity-right", SceneDisparity(0.0), "--no-fill", "--hole-value", "7",
                  "--original", Scene(1.0), "--json", "--out", out.path().string()});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  // Warped to the left camera, the right view lacks what only the left one sees: the strips the near
  // planes uncover and the first 7 columns. Those holes keep the value 7 and stay out of the non-hole
  // PSNR.
  EXPECT_NE(run.out.find("\"holes\": 4160,"), std::string::npos) << run.out;
  // The text is searched for without an end, so further digits may follow the ones written here.
  EXPECT_NE(run.out.find("\"psnr\": 18.64882"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"psnr_nonhole\": 31.69768"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"estimated\": false"), std::string::npos) << run.out;
  const imageio::ReadResult<imageio::ViewImage> view = imageio::ReadViewImage(out / "view_t1.00.png");
  ASSERT_TRUE(view.ok()) << view.error().message;
  // Column 0 of row 100 lies in the strip of the first 7 columns, so all three colour channels
  // have to hold the hole value.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(view->image.colour.at(100, 0, k), 7);
}

TEST(SynthesizeCommandTest, ASweepFromEstimatedDisparitiesIsFramesAndOneVideo) {
  TempDir out;
  // Three views are the positions 0, 0.5 and 1. The program puts each of them in place of {t} to
  // find the original for that view. No map is given, so both are estimated.
  const RunResult run =
      Synthesize({"--views", "3", "--originals", SampleFile("scene_t{t}.png").string(), "--out", out.path().string()});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(FolderEntries(out.path()),
            (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "frame_0002.png", "views.y4m"}));
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  // The block method's maps (block 8, range 32) in the middle: the figure docs/synthesis.md states.
  EXPECT_EQ(lines[2].substr(0, 45), "0.50           2096     25.46        26.33  0");
  const std::vector<std::uint8_t> video = testing::ReadBytes(out / "views.y4m");
  const std::string header = "YUV4MPEG2 W320 H240 F25:1 Ip A1:1 C444\n";
  EXPECT_EQ(std::string(video.begin(), video.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  // A C444 frame has three planes at full size, 3 * 320 * 240 = 230400 bytes, after the 6 bytes of
  // "FRAME" and its newline. Three such frames follow the header, so the video holds every view
  // once.
  EXPECT_EQ(video.size(), header.size() + 3 * (6 + 3 * 320 * 240));
}

TEST(SynthesizeCommandTest, TheMatchersOptionsEstimateBothMaps) {
  TempDir out;
  const RunResult run = Synthesize({"--position", "0.5", "--method", "sgm", "--original", Scene(0.5), "--out",
                                    out.path().string()});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  // Semi-global matching's per-pixel maps, their invalid pixels warping nothing: the figure
  // docs/synthesis.md states, above the block method's 25.46.
  EXPECT_EQ(Lines(run.out).at(1).substr(0, 45), "0.50           3611     30.22        34.17  0") << run.out;
  // Giving even one of the two maps conflicts with the choice of a method, and the message has to
  // name the map option that was used.
  const RunResult refused = Synthesize({"--position", "0.5", "--method", "sgm", "--disparity-left",
                                        SceneDisparity(1.0), "--out", out.path().string()});
  EXPECT_EQ(refused.exitCode, kExitUsage);
  EXPECT_NE(refused.err.find("--method: estimates disparities, and --disparity-left gives them; leave out one or the "
                             "other"),
            std::string::npos)
      << refused.err;
}

TEST(SynthesizeCommandTest, BadInputIsRefusedWithNothingWritten) {
  TempDir out;
  TempDir inputs;
  // 10 rows of 20 columns, reported below as 20 x 10 pixels. It is kept in a folder of its own
  // because the output folder has to stay empty.
  ASSERT_TRUE(imageio::WritePfm(inputs / "small.pfm", DisparityImage(10, 20)).ok());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // after the prefix
  };
  // Options and sizes that do not fit together end with the usage status, whereas a file that
  // cannot be read ends with the file error status. In the case of the repeated position, 0.5 and
  // 0.50 are different words but one file name, so the second would overwrite the first.
  const Case cases[] = {
      {"position above 1",
       {"--position", "1.5"},
       kExitUsage,
       "--position: position 1.5 is outside 0 to 1: 0 is the right camera, 1 the left camera"},
      {"position below 0",
       {"--position", "0.5", "--position", "-0.1"},
       kExitUsage,
       "--position: position -0.1 is outside 0 to 1: 0 is the right camera, 1 the left camera"},
      {"one position twice, as the file names write it",
       {"--position", "0.5", "--position", "0.25", "--position", "0.50"},
       kExitUsage,
       "--position: 0.5 and 0.50 are one view, view_t0.50; give each position once"},
      {"no position", {}, kExitUsage, "give the positions: --position T (once or more) or --views N"},
      {"one view", {"--views", "1"}, kExitUsage, "--views: 1 is not a view count: give a whole number from 2 to 10000"},
      {"disparities of another size",
       {"--position", "0.5", "--disparity-left", (inputs / "small.pfm").string()},
       kExitUsage,
       (inputs / "small.pfm").string() +
           " is 20 x 10 pixels but the views are 320 x 240 pixels; the disparities need the views' size"},
      {"an original of another size",
       {"--position", "0.5", "--original", SampleFile("right.raw").string()},
       kExitUsage,
       SampleFile("right.raw").string() +
           ": the original is 256 x 256 pixels but the view is 320 x 240 pixels; they need the same size"},
      {"holes of two positions",
       {"--position", "0.2", "--position", "0.4", "--holes", (out / "h.png").string()},
       kExitUsage,
       "--holes writes the mask of one position; give one --position"},
      {"a hole mask named .jpg",
       {"--position", "0.5", "--holes", (out / "h.jpg").string()},
       kExitUsage,
       (out / "h.jpg").string() + " names a JPEG file, but the hole mask is written as PNG; give a name ending in .png"},
      {"a hole value for holes that are filled",
       {"--position", "0.5", "--hole-value", "30"},
       kExitUsage,
       "--hole-value requires --no-fill"},
      {"a missing input",
       {"--position", "0.5", "--disparity-right", (inputs / "none.pfm").string()},
       kExitFileError,
       "cannot read " + (inputs / "none.pfm").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // --out comes last and is the same for all cases, so none of them can be refused for lacking
    // an output folder.
    args.insert(args.end(), {"--out", out.path().string()});
    const RunResult run = Synthesize(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    const std::vector<std::string> lines = Lines(run.err);
    // lines[0] is read next, so a wrong number of lines has to end the test here.
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << run.err;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_EQ(run.out, "") << c.name;
    // Checked inside the loop, so a file that should not exist is reported under the case that
    // wrote it.
    EXPECT_TRUE(FolderEntries(out.path()).empty()) << c.name;
  }
  // Views of two sizes.
  const RunResult run = RunVoraCli(Runner::kInProcess, {"synthesize", Scene(0.0), SampleFile("right.raw").string(),
                                                        "--position", "0.5", "--out", out.path().string()});
  EXPECT_EQ(run.exitCode, kExitUsage);
  EXPECT_NE(run.err.find("is 320 x 240 pixels but " + SampleFile("right.raw").string() +
                         " is 256 x 256 pixels; both views need the same size"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(FolderEntries(out.path()).empty());
}

}  // namespace
}  // namespace vora::cli
