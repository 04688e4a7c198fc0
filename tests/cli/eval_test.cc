// SPDX-License-Identifier: Apache-2.0
// vora-cli eval: the measures of a disparity file against a ground truth, in both output forms, and
// every bad input with its message and exit status, nothing written.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cli/exit_code.h"
#include "imageio/write_image.h"
#include "tests/cli/test_support.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::ReadBytes;
using testing::Runner;
using testing::RunResult;
using testing::RunVoraCli;
using testing::TempDir;
using testing::WriteBytes;

// Both non-finite kinds stand for an unknown disparity: a pixel whose ground truth is NaN or
// infinite is not counted, and a counted pixel with such an estimate is a hole, reported under
// "invalid".
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The braces select the vector's iterator-range constructor, since iterators cannot become uint8_t
// elements. The result holds the characters alone, with no terminating zero, so sample bytes can
// follow a header directly.
std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// A grey PFM as the Middlebury tools write it: little-endian (scale -1), rows from the bottom up.
std::vector<std::uint8_t> Pfm(int rows, int columns, const std::vector<float>& values) {
  // Width comes before height in the header, the reverse of the parameter order: Pfm(2, 6, ...)
  // starts "Pf\n6 2\n-1\n", 10 bytes, and 12 floats of 4 bytes bring the file to 58.
  std::vector<std::uint8_t> bytes = Text("Pf\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n-1\n");
  // Callers list the values from the top row down, so the rows are walked backwards here. Walking
  // them forwards would flip each image vertically and pair its pixels with the wrong mask values.
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < columns; ++c) {
      const auto bits = std::bit_cast<std::uint32_t>(values[static_cast<std::size_t>(r * columns + c)]);
      // Shifting puts the lowest byte first whatever the byte order of the host, as the scale of
      // -1 promises: 1.0f is 0x3F800000 and goes out as 00 00 80 3F. Working on the bit pattern
      // also carries NaN and infinities through unchanged.
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
  }
  return bytes;
}

// A binary PGM needs no reordering: its rows run from the top down and maxval 255 gives one byte
// per sample. The caller must pass exactly rows x columns values, as nothing here checks the
// count.
std::vector<std::uint8_t> Pgm(int rows, int columns, const std::vector<std::uint8_t>& values) {
  std::vector<std::uint8_t> bytes = Text("P5\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n255\n");
  bytes.insert(bytes.end(), values.begin(), values.end());
  return bytes;
}

// The fixture of tests/imaging/evaluate_test.cc: every kind of unknown value, both sets.
const std::vector<float> kTruth = {1, 2, 3, 10, 0, 100, kNaN, kInf, 5, 6, -kInf, 7};
// Of the 9 pixels with a finite truth (0-5, 8, 9, 11), six have an estimate, with errors 0.5, 0,
// 3.5, 0.75, 4.5 and 4. Pixels 8, 9 and 11 are holes. The finite estimates at 6, 7 and 10 meet an
// unknown truth and do not count.
const std::vector<float> kEstimate = {1.5f, 2, 6.5f, 10.75f, 4.5f, 104, 7, 3, kNaN, -kInf, 1, kInf};
// The nonocc set takes the pixels of value 255 whose truth is known: 0, 1, 3, 5 and 8. Pixel 6 is
// 255 too, but its truth is NaN. Pixel 4 has mask 0 and a finite truth, so it counts in "all" and
// not in "nonocc".
const std::vector<std::uint8_t> kMask = {255, 255, 128, 255, 0, 255, 255, 128, 255, 128, 0, 128};

// The tests compare the whole output, so the column widths and spaces in this and the following
// rows are part of what is checked.
constexpr char kHeader[] =
    "set             n  bad0.5    bad1    bad2    bad4 invalid   avgerr      rms      A50      A90      A95      A99"
    "      D1\n";
// The bad columns divide by n and leave holes out: errors strictly above 0.5 are 4 of 9, 44.44 %,
// and above 4 only the 4.5, 11.11 %. The averages use the six estimated pixels: 13.25 / 6 = 2.208.
// A50 is the third of six sorted errors, 0.75. D1 counts the 3 holes plus errors above both 3 and
// 5 % of the truth: 3.5 and 4.5, but not 4 at truth 100, so 5 / 9.
constexpr char kAllRow[] =
    "all             9   44.44   33.33   33.33   11.11   33.33    2.208    2.867    0.750    4.500    4.500    4.500"
    "   55.56\n";
// The errors are 0.5, 0, 0.75 and 4, with one hole among five pixels. The average is 5.25 / 4 =
// 1.3125, a tie at three decimals that prints as 1.312, the even digit; the JSON test shows it
// unrounded.
constexpr char kNonoccRow[] =
    "nonocc          5   40.00   20.00   20.00    0.00   20.00    1.312    2.050    0.500    4.000    4.000    4.000"
    "   20.00\n";
// The same sets with the estimate's holes filled from the background (tests/imaging/evaluate_test.cc):
// its second row reads 7, 3, 1, 1, 1, 1.
constexpr char kDenseLine[] = "dense: holes filled from the background, density 66.67 %\n";
// Filling gives pixels 8, 9 and 11 the value 1 against truths 5, 6 and 7, which adds errors 4, 5
// and 6: the average becomes 28.25 / 9 = 3.139 and invalid drops to 0. D1 stays at 5 of 9, because
// each former hole still counts, now as an error. The density of 66.67 % is 6 estimated pixels out
// of the 9 with a known truth.
constexpr char kDenseAllRow[] =
    "all             9   77.78   66.67   66.67   33.33    0.00    3.139    3.746    4.000    6.000    6.000    6.000"
    "   55.56\n";
// Only pixel 8 is filled in this set, with error 4 at truth 5, so the average is 9.25 / 5 = 1.85.
// D1 counts that pixel but not the equal error at truth 100, where 5 % is 5.
constexpr char kDenseNonoccRow[] =
    "nonocc          5   60.00   40.00   40.00    0.00    0.00    1.850    2.562    0.750    4.000    4.000    4.000"
    "   20.00\n";

// Each test gets its own folder with the three standard inputs and runs the CLI through the runner
// it is instantiated with, so both runners must give the same text and exit status. Tests add
// further inputs to m_dir; File turns a name there into the path that goes on the command line and
// is expected back in messages.
class EvalTest : public ::testing::TestWithParam<Runner> {
 protected:
  void SetUp() override {
    WriteBytes(m_dir / "gt.pfm", Pfm(2, 6, kTruth));
    WriteBytes(m_dir / "estimate.pfm", Pfm(2, 6, kEstimate));
    WriteBytes(m_dir / "mask.pgm", Pgm(2, 6, kMask));
  }
  RunResult Run(const std::vector<std::string>& args) { return RunVoraCli(GetParam(), args); }
  std::string File(const std::string& name) const { return (m_dir / name).string(); }

  TempDir m_dir;
};

// Without a mask the table has only the "all" rows; a mask adds a nonocc row after each of them
// and leaves the "all" rows as they were.
TEST_P(EvalTest, TableOfBothSets) {
  const RunResult all = Run({"eval", "--gt", File("gt.pfm"), File("estimate.pfm")});
  EXPECT_EQ(all.exitCode, kExitOk) << all.err;
  EXPECT_EQ(all.err, "");
  // The conversion to std::string is needed because two char arrays cannot be joined with +.
  EXPECT_EQ(all.out, std::string(kHeader) + kAllRow + kDenseLine + kDenseAllRow);

  const RunResult masked = Run({"eval", "--gt", File("gt.pfm"), File("estimate.pfm"), "--mask", File("mask.pgm")});
  EXPECT_EQ(masked.exitCode, kExitOk) << masked.err;
  EXPECT_EQ(masked.out, std::string(kHeader) + kAllRow + kNonoccRow + kDenseLine + kDenseAllRow + kDenseNonoccRow);
}

// Compares the complete object, so key order, indentation and number format are all fixed:
// fractions appear unrounded and whole values keep a decimal, as in 40.0, while counts such as n
// do not. The paths are inserted as they are, so the match relies on a folder name that needs no
// JSON escapes.
TEST_P(EvalTest, JsonObject) {
  const RunResult result =
      Run({"eval", "--gt", File("gt.pfm"), File("estimate.pfm"), "--mask", File("mask.pgm"), "--json"});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, "{\n"
                        "  \"estimate\": \"" + File("estimate.pfm") + "\",\n"
                        "  \"ground_truth\": \"" + File("gt.pfm") + "\",\n"
                        "  \"mask\": \"" + File("mask.pgm") + "\",\n"
                        "  \"enlargement\": 1,\n"
                        "  \"files\": {},\n"
                        "  \"measures\": {\n"
                        "    \"all\": {\n"
                        "      \"n\": 9,\n"
                        "      \"bad0.5\": 44.44444444444444,\n"
                        "      \"bad1\": 33.333333333333336,\n"
                        "      \"bad2\": 33.333333333333336,\n"
                        "      \"bad4\": 11.11111111111111,\n"
                        "      \"invalid\": 33.333333333333336,\n"
                        "      \"avgerr\": 2.2083333333333335,\n"
                        "      \"rms\": 2.8668362352949286,\n"
                        "      \"A50\": 0.75,\n"
                        "      \"A90\": 4.5,\n"
                        "      \"A95\": 4.5,\n"
                        "      \"A99\": 4.5,\n"
                        "      \"D1\": 55.55555555555556\n"
                        "    },\n"
                        "    \"nonocc\": {\n"
                        "      \"n\": 5,\n"
                        "      \"bad0.5\": 40.0,\n"
                        "      \"bad1\": 20.0,\n"
                        "      \"bad2\": 20.0,\n"
                        "      \"bad4\": 0.0,\n"
                        "      \"invalid\": 20.0,\n"
                        "      \"avgerr\": 1.3125,\n"
                        "      \"rms\": 2.050152433357091,\n"
                        "      \"A50\": 0.5,\n"
                        "      \"A90\": 4.0,\n"
                        "      \"A95\": 4.0,\n"
                        "      \"A99\": 4.0,\n"
                        "      \"D1\": 20.0\n"
                        "    },\n"
                        "    \"dense\": {\n"
                        "      \"density\": 66.66666666666667,\n"
                        "      \"all\": {\n"
                        "        \"n\": 9,\n"
                        "        \"bad0.5\": 77.77777777777777,\n"
                        "        \"bad1\": 66.66666666666667,\n"
                        "        \"bad2\": 66.66666666666667,\n"
                        "        \"bad4\": 33.333333333333336,\n"
                        "        \"invalid\": 0.0,\n"
                        "        \"avgerr\": 3.138888888888889,\n"
                        "        \"rms\": 3.7462944654981705,\n"
                        "        \"A50\": 4.0,\n"
                        "        \"A90\": 6.0,\n"
                        "        \"A95\": 6.0,\n"
                        "        \"A99\": 6.0,\n"
                        "        \"D1\": 55.55555555555556\n"
                        "      },\n"
                        "      \"nonocc\": {\n"
                        "        \"n\": 5,\n"
                        "        \"bad0.5\": 60.0,\n"
                        "        \"bad1\": 40.0,\n"
                        "        \"bad2\": 40.0,\n"
                        "        \"bad4\": 0.0,\n"
                        "        \"invalid\": 0.0,\n"
                        "        \"avgerr\": 1.85,\n"
                        "        \"rms\": 2.5617376914898995,\n"
                        "        \"A50\": 0.75,\n"
                        "        \"A90\": 4.0,\n"
                        "        \"A95\": 4.0,\n"
                        "        \"A99\": 4.0,\n"
                        "        \"D1\": 20.0\n"
                        "      }\n"
                        "    }\n"
                        "  }\n"
                        "}\n");
}

TEST_P(EvalTest, EightBitGroundTruthWithItsScaleAndAnEnlargedEstimate) {
  // The estimate is 1 x 2 and the ground truth 2 x 4: the estimate is doubled in size and value.
  // Ground truth levels / 4: 0 (unknown), 8 -> 2, 10 -> 2.5, 4 -> 1; the estimate [1, 2] becomes
  // [2 2 4 4; 2 2 4 4]: errors 0, 0.5, 3, 3 and (unknown), 2, 3, 3.
  WriteBytes(m_dir / "gt8.pgm", Pgm(2, 4, {8, 10, 4, 4, 0, 16, 4, 4}));
  WriteBytes(m_dir / "small.pfm", Pfm(1, 2, {1, 2}));
  const RunResult result = Run({"eval", "--gt", File("gt8.pgm"), "--gt-scale", "4", File("small.pfm"), "--json"});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  // The comma closes the number, so that 2 cannot match the start of a longer value such as 20;
  // the same holds for the searches below.
  EXPECT_NE(result.out.find("\"enlargement\": 2,"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"n\": 7,"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"avgerr\": 2.0714285714285716,"), std::string::npos) << result.out;  // 14.5 / 7
}

TEST_P(EvalTest, KittiPngsAndAnEightBitPng) {
  // The fixture's values as KITTI stores them: NaN and infinities become 0, "no value"; a ground truth of
  // 0 is stored as 1, so it reads back as 1/256 and pixel 4's error is 4.5 - 1/256 = 4.49609375.
  DisparityImage truth(2, 6);
  truth.values = kTruth;
  DisparityImage estimate(2, 6);
  estimate.values = kEstimate;
  // Writing must succeed before the CLI runs, otherwise a failure here would show up as a
  // misleading difference in the table.
  ASSERT_TRUE(imageio::WriteKittiPng(m_dir / "gt.png", truth));
  ASSERT_TRUE(imageio::WriteKittiPng(m_dir / "estimate.png", estimate));
  const RunResult kitti = Run({"eval", "--gt", File("gt.png"), File("estimate.png")});
  EXPECT_EQ(kitti.exitCode, kExitOk) << kitti.err;
  // Only pixel 4 moves against the PFM table: its error of 4.496 replaces 4.5 in A90 to A99, and
  // rms falls from 2.867 to 2.866. The average, 13.24609375 / 6, still prints as 2.208.
  EXPECT_EQ(kitti.out, std::string(kHeader) +
                           "all             9   44.44   33.33   33.33   11.11   33.33    2.208    2.866    0.750"
                           "    4.496    4.496    4.496   55.56\n" +
                           kDenseLine +
                           "all             9   77.78   66.67   66.67   33.33    0.00    3.138    3.746    4.000"
                           "    6.000    6.000    6.000   55.56\n");

  // An 8-bit grey PNG of levels 2 x disparity, 0 unknown, with --gt-scale 2, against the PFM estimate:
  // n = 8 (pixels 0-3, 5, 8, 9, 11), 3 without an estimate, errors 0.5, 0, 3.5, 0.75, 4.
  GreyImage levels(2, 6);
  // Level 0 at pixel 4 means unknown here, whereas the PFM holds a true disparity of 0 there. That
  // pixel drops out, which is why n is 8 and the error of 4.5 is missing.
  levels.values = {2, 4, 6, 20, 0, 200, 0, 0, 10, 12, 0, 14};
  const imageio::Encoded png = imageio::EncodeGreyPng(levels);
  ASSERT_TRUE(png);
  WriteBytes(m_dir / "gt8.png", png->bytes);
  const RunResult scaled = Run({"eval", "--gt", File("gt8.png"), "--gt-scale", "2", File("estimate.pfm")});
  EXPECT_EQ(scaled.exitCode, kExitOk) << scaled.err;
  // The average is 8.75 / 5 = 1.75, and D1 is the 3 holes plus the error of 3.5, 4 of 8. The
  // density is 5 / 8 = 62.50 %; filling adds errors 4, 5 and 6, giving 23.75 / 8 = 2.969.
  EXPECT_EQ(scaled.out, std::string(kHeader) +
                            "all             8   37.50   25.00   25.00    0.00   37.50    1.750    2.411    0.750"
                            "    4.000    4.000    4.000   50.00\n"
                            "dense: holes filled from the background, density 62.50 %\n"
                            "all             8   75.00   62.50   62.50   25.00    0.00    2.969    3.641    3.500"
                            "    6.000    6.000    6.000   50.00\n");
}

// The scaled error e' is the smaller of err / 3 and err / (5 % of G): at truth 100 an error of 4
// gives min(4/3, 4/5) = 4/5. The table must be the same as without --error-map.
TEST_P(EvalTest, ErrorMap) {
  const RunResult result = Run({"eval", "--gt", File("gt.pfm"), File("estimate.pfm"), "--mask", File("mask.pgm"),
                                "--error-map", File("errors.png")});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, std::string(kHeader) + kAllRow + kNonoccRow + kDenseLine + kDenseAllRow + kDenseNonoccRow);
  // Pixel by pixel (err, G -> e'): 0.5, 1 -> 1/6; 0, 2 -> 0; 3.5, 3 -> 7/6, occluded; 0.75, 10 -> 1/4;
  // 4.5, 0 -> 3/2 (G = 0: err / 3); 4, 100 -> 4/5; then unknown G, unknown G, no estimate, no
  // estimate (occluded), unknown G, no estimate: black.
  RgbImage expected(2, 6);
  // Occlusion halves the colour: 7/6 at pixel 2 falls in the same colour step as 3/2 at pixel 4,
  // so 254, 224, 144 becomes 127, 112, 72. Pixel 4, whose mask value is 0, keeps the full colour.
  const std::vector<std::vector<std::uint8_t>> colours = {
      {116, 173, 209}, {49, 54, 149}, {127, 112, 72}, {171, 217, 233}, {254, 224, 144}, {224, 243, 248},
      {0, 0, 0},       {0, 0, 0},     {0, 0, 0},      {0, 0, 0},       {0, 0, 0},       {0, 0, 0}};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // RgbImage stores its channels interleaved, so pixel i starts at 3 * i.
    for (int channel = 0; channel < 3; ++channel) expected.values[3 * i + channel] = colours[i][channel];
  }
  // Comparing encoded bytes ties the CLI to the output of EncodeRgbPng: a change of encoder
  // settings in only one of the two paths fails here even if the pixels agree.
  EXPECT_EQ(ReadBytes(m_dir / "errors.png"), imageio::EncodeRgbPng(expected)->bytes);

  // This run writes to the same name again, so an existing error map must not stop it. The "files"
  // object, empty in the JSON test above, now names the map.
  const RunResult json = Run({"eval", "--gt", File("gt.pfm"), File("estimate.pfm"), "--error-map",
                              File("errors.png"), "--json"});
  EXPECT_NE(json.out.find("  \"files\": {\n    \"error_map\": \"" + File("errors.png") + "\"\n  },\n"),
            std::string::npos)
      << json.out;
}

// Each case must give its exact message, its status and nothing on standard output. Arguments that
// are wrong or do not fit together, including images of mismatched sizes, end in kExitUsage; files
// that cannot be read, written or accepted for their content end in kExitFileError.
TEST_P(EvalTest, BadInputs) {
  WriteBytes(m_dir / "gt8.pgm", Pgm(2, 6, std::vector<std::uint8_t>(12, 8)));
  // 6 x 18 is three times the 2 x 6 estimate in both directions: a whole factor, yet not one of
  // the admissible 1, 2 and 4.
  WriteBytes(m_dir / "big.pfm", Pfm(6, 18, std::vector<float>(108, 1)));
  WriteBytes(m_dir / "mask_small.pgm", Pgm(1, 6, std::vector<std::uint8_t>(6, 255)));
  std::vector<std::uint8_t> badMask = kMask;
  // Index 11 is 1 * 6 + 5, which the message reports as row 1, column 5, both counted from 0.
  badMask[11] = 7;
  WriteBytes(m_dir / "mask_bad.pgm", Pgm(2, 6, badMask));
  WriteBytes(m_dir / "grey.pgm", Pgm(2, 6, std::vector<std::uint8_t>(12, 1)));
  WriteBytes(m_dir / "rgb.png", imageio::EncodeRgbPng(RgbImage(2, 6))->bytes);
  std::vector<std::uint8_t> truncated = Pfm(2, 6, kTruth);
  // Dropping one byte leaves 47 of the 48 sample bytes behind an intact header, so only a check of
  // the data length can notice it.
  truncated.resize(truncated.size() - 1);
  WriteBytes(m_dir / "short.pfm", truncated);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  };
  const std::string gt = File("gt.pfm");
  const std::string estimate = File("estimate.pfm");
  const std::vector<Case> cases = {
      {"a ground truth of three times the size", {"eval", "--gt", File("big.pfm"), estimate}, kExitUsage,
       "vora-cli: error: the ground truth is 18 x 6 pixels but the estimate is 6 x 2 pixels; the ground truth must be the "
       "estimate's size or exactly 2 or 4 times it\n"},
      {"an 8-bit ground truth without --gt-scale", {"eval", "--gt", File("gt8.pgm"), estimate}, kExitUsage,
       "vora-cli: error: " + File("gt8.pgm") + " holds 8-bit grey levels: give --gt-scale K, the factor its values hold the "
       "disparities by (value / K; 0 is unknown)\n"},
      {"--gt-scale with a PFM", {"eval", "--gt", gt, "--gt-scale", "4", estimate}, kExitUsage,
       "vora-cli: error: --gt-scale is for 8-bit ground truths, and " + gt + " is a PFM file, which holds the disparities as they are\n"},
      {"a scale of 0", {"eval", "--gt", File("gt8.pgm"), "--gt-scale", "0", estimate}, kExitUsage,
       "vora-cli: error: --gt-scale: 0 is not a scale: give a positive number (see vora-cli --help)\n"},
      {"a negative scale", {"eval", "--gt", File("gt8.pgm"), "--gt-scale", "-2", estimate}, kExitUsage,
       "vora-cli: error: --gt-scale: -2 is not a scale: give a positive number (see vora-cli --help)\n"},
      {"a mask of another size", {"eval", "--gt", gt, estimate, "--mask", File("mask_small.pgm")}, kExitUsage,
       "vora-cli: error: the mask " + File("mask_small.pgm") + " is 6 x 1 pixels but the ground truth " + gt +
           " is 6 x 2 pixels; they must be the same size\n"},
      {"a mask value outside the convention", {"eval", "--gt", gt, estimate, "--mask", File("mask_bad.pgm")},
       kExitFileError,
       "vora-cli: error: " + File("mask_bad.pgm") + ": the mask has the value 7 at row 1, column 5; a mask holds only 255 (not "
       "occluded), 128 (occluded) and 0 (no ground truth)\n"},
      {"an 8-bit estimate", {"eval", "--gt", gt, File("grey.pgm")}, kExitFileError,
       "vora-cli: error: " + File("grey.pgm") + " is not a disparity file: give a PFM file or a KITTI 16-bit PNG\n"},
      {"an RGB PNG as the estimate", {"eval", "--gt", gt, File("rgb.png")}, kExitFileError,
       "vora-cli: error: " + File("rgb.png") + ": a KITTI disparity PNG is 16-bit grey; this one is 8-bit RGB\n"},
      {"an RGB PNG as the ground truth", {"eval", "--gt", File("rgb.png"), "--gt-scale", "1", estimate},
       kExitFileError,
       "vora-cli: error: " + File("rgb.png") +
           ": a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is 8-bit RGB\n"},
      {"an RGB PNG as the mask", {"eval", "--gt", gt, estimate, "--mask", File("rgb.png")}, kExitFileError,
       "vora-cli: error: " + File("rgb.png") +
           ": a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is 8-bit RGB\n"},
      {"no --gt", {"eval", estimate}, kExitUsage, "vora-cli: error: --gt is required (see vora-cli --help)\n"},
      {"a missing estimate", {"eval", "--gt", gt, File("none.pfm")}, kExitFileError,
       "vora-cli: error: cannot read " + File("none.pfm") + ": No such file or directory\n"},
      {"a missing ground truth", {"eval", "--gt", File("none.pfm"), estimate}, kExitFileError,
       "vora-cli: error: cannot read " + File("none.pfm") + ": No such file or directory\n"},
      {"a missing mask", {"eval", "--gt", gt, estimate, "--mask", File("none.png")}, kExitFileError,
       "vora-cli: error: cannot read " + File("none.png") + ": No such file or directory\n"},
      {"a truncated ground truth", {"eval", "--gt", File("short.pfm"), estimate}, kExitFileError,
       "vora-cli: error: " + File("short.pfm") + " is a truncated PFM file\n"},
      {"--error-map not a PNG", {"eval", "--gt", gt, estimate, "--error-map", File("errors.jpg")}, kExitUsage,
       "vora-cli: error: --error-map: " + File("errors.jpg") +
           ": the error map is written as PNG; give a name ending in .png (see vora-cli --help)\n"},
      {"an error map into a missing folder", {"eval", "--gt", gt, estimate, "--error-map", File("none/e.png")},
       kExitFileError, "vora-cli: error: cannot write " + File("none/e.png") + ": No such file or directory\n"},
  };
  // Taken after all the inputs are written, so that the comparison after the loop sees only what
  // the runs themselves leave behind, such as a partial error map or a temporary file.
  const std::vector<std::string> before = FolderEntries(m_dir.path());
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    // The case name is streamed into each check because the loop carries on after a failure and
    // would otherwise not tell which case it was.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.err, c.error) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
  }
  EXPECT_EQ(FolderEntries(m_dir.path()), before);
}

// The generator's result becomes part of each test's name, where GoogleTest accepts only letters,
// digits and underscores and requires unique names. A new Runner value must be listed here to be
// covered.
INSTANTIATE_TEST_SUITE_P(Runners, EvalTest, ::testing::Values(Runner::kInProcess, Runner::kBinary),
                         [](const auto& info) { return std::string(testing::RunnerName(info.param)); });

}  // namespace
}  // namespace vora::cli
