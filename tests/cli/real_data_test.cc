// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate on the real-data road: images of any size and format, the search range, the
// reference side, raw files of another size, the thread count, the disparity files and --json; and the
// refusals, each with its exit status, one error line and nothing written.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/exit_code.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/result_files.h"
#include "imageio/write_image.h"
#include "imaging/estimation.h"
#include "imaging/image.h"
#include "imaging/plane.h"
#include "tests/cli/test_support.h"
#include "tests/imageio/fixtures.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::Lines;
using testing::ReadBytes;
using testing::RunProgram;
using testing::Runner;
using testing::RunResult;
using testing::RunVoraCli;
using testing::SampleFile;
using testing::TempDir;
using testing::WriteBytes;

// A textured scene of one depth: left(r, c) = right(r, c - shift), the columns that come in from the
// left edge textured too. The texture is noise, so every block has one best match.
struct Pair {
  GreyImage right;
  GreyImage left;
};
Pair ShiftedPair(int rows, int columns, int shift, unsigned seed = 7) {
  std::mt19937 random(seed);
  GreyImage wide(rows, columns + shift);
  for (std::uint8_t& value : wide.values) value = static_cast<std::uint8_t>(random() & 0xFF);
  Pair pair{GreyImage(rows, columns), GreyImage(rows, columns)};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      pair.right.at(r, c) = wide.at(r, c + shift);
      pair.left.at(r, c) = wide.at(r, c);
    }
  }
  return pair;
}

GreyImage RawSample(const char* name) {
  GreyImage image(IMAGE_SIDE, IMAGE_SIDE);
  image.values = ReadBytes(SampleFile(name));
  return image;
}

std::vector<std::uint8_t> Png(const GreyImage& image) { return imageio::EncodeGreyPng(image)->bytes; }
std::vector<std::uint8_t> Pgm(const GreyImage& image) { return imageio::EncodeGreyPgm(image)->bytes; }

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  ASSERT_FALSE(bytes.empty()) << path;
  WriteBytes(path, bytes);
}

GreyImage ReadBack(const std::filesystem::path& path, imageio::ReadOptions options = {}) {
  const imageio::ReadResult<GreyImage> read = imageio::ReadImage(path, options);
  EXPECT_TRUE(read) << read.error().message;
  return read->image;
}

DisparityImage ReadDisparitiesBack(const std::filesystem::path& path) {
  const imageio::ReadResult<DisparityImage> read = imageio::ReadDisparities(path);
  EXPECT_TRUE(read) << read.error().message;
  return read->image;
}

// vora-cli in process on `args` and then `extra`: a test's run with a few options more.
RunResult RunWith(std::vector<std::string> args, const std::vector<std::string>& extra) {
  args.insert(args.end(), extra.begin(), extra.end());
  return RunVoraCli(Runner::kInProcess, args);
}

class RealDataTest : public ::testing::Test {
 protected:
  RealDataTest() { std::filesystem::create_directory(Out()); }
  std::filesystem::path Out() const { return m_dir / "out"; }
  std::string In(const std::string& name) const { return (m_dir / name).string(); }
  // Runs python3 on `script` with one argument, a file that holds `json`: a --json object as a real JSON
  // parser reads it. Its stdout is the result.
  RunResult PythonOnJson(const std::string& json, const std::string& script) const {
    WriteBytes(m_dir / "run.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    return RunProgram("/usr/bin/python3", {"-c", script, (m_dir / "run.json").string()});
  }

  TempDir m_dir;
};

// The raw road's run, on the committed pair: what the other formats must give too.
struct RawRun {
  std::string out;
  std::vector<std::uint8_t> result;
  std::vector<std::uint8_t> disparityResult;
};

TEST_F(RealDataTest, A256x256PngOrPgmPairGivesTheRawRoadsResults) {
  const std::filesystem::path rawOut = m_dir / "raw";
  std::filesystem::create_directory(rawOut);
  for (const int block : {16, 3, 257}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const RunResult raw = RunVoraCli(Runner::kInProcess, {"estimate", "--block", std::to_string(block),
                                                          SampleFile("right.raw").string(),
                                                          SampleFile("left.raw").string(), "--out", rawOut.string()});
    ASSERT_EQ(raw.exitCode, kExitOk) << raw.err;
    const std::vector<std::uint8_t> result = ReadBytes(rawOut / RESULT_FILE);
    const std::vector<std::uint8_t> disparityResult = ReadBytes(rawOut / DISPARITY_RESULT_FILE);

    struct Case {
      const char* extension;
      std::vector<std::uint8_t> (*encode)(const GreyImage&);
      std::vector<std::string> extra;
    };
    const Case cases[] = {
        {".png", &Png, {}},
        {".pgm", &Pgm, {}},
        // The same run spelled out, on more threads: the raw files take the real-data road then.
        {".raw", [](const GreyImage& image) { return image.values; }, {"--range", "32", "--threads", "3"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.extension);
      const std::string right = In(std::string("right") + c.extension);
      const std::string left = In(std::string("left") + c.extension);
      WriteFile(right, c.encode(RawSample("right.raw")));
      WriteFile(left, c.encode(RawSample("left.raw")));
      std::vector<std::string> args{"estimate", "--block", std::to_string(block), right, left, "--out", Out().string()};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      const RunResult run = RunVoraCli(Runner::kBinary, args);
      EXPECT_EQ(run.exitCode, kExitOk) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, raw.out);
      const std::string resultName = std::string("result") + c.extension;
      const std::string disparityName = std::string("disparity_result") + c.extension;
      EXPECT_EQ(FolderEntries(Out()), (std::vector<std::string>{disparityName, resultName}));
      EXPECT_TRUE(ReadBack(Out() / resultName).values == result);
      EXPECT_TRUE(ReadBack(Out() / disparityName).values == disparityResult);
      for (const std::string& name : FolderEntries(Out())) std::filesystem::remove(Out() / name);
    }
  }
}

// A non-square PNG pair of known disparity, end to end: the files are written and read back, the PSNR
// is printed, and the --json object reads as JSON with the run's facts. Both reference sides: with the
// left image as reference a disparity still counts d >= 0 (left(x) matches right(x - d)), and the
// reconstruction rebuilds the left view.
TEST_F(RealDataTest, ANonSquarePngPairEndToEnd) {
  constexpr int kRows = 75;
  constexpr int kColumns = 130;
  constexpr int kShift = 5;
  const Pair pair = ShiftedPair(kRows, kColumns, kShift);
  WriteFile(In("right.png"), Png(pair.right));
  WriteFile(In("left.png"), Png(pair.left));
  for (const char* reference : {"right", "left"}) {
    SCOPED_TRACE(reference);
    const bool leftReference = std::string(reference) == "left";
    const std::filesystem::path pfm = Out() / "d.pfm";
    const std::filesystem::path kitti = Out() / "d.png";
    const std::vector<std::string> args{"estimate", "--block", "8", In("right.png"), In("left.png"), "--out",
                                        Out().string(), "--range", "16", "--reference", reference,
                                        "--disparity-pfm", pfm.string(), "--disparity-kitti", kitti.string()};
    const RunResult line = RunVoraCli(Runner::kBinary, args);
    ASSERT_EQ(line.exitCode, kExitOk) << line.err;
    // The blocks at the edge where the match leaves the image find negative shifts, which a KITTI PNG
    // cannot hold: one warning counts them.
    EXPECT_EQ(Lines(line.err).size(), 1u);
    EXPECT_EQ(line.err.rfind("vora-cli: warning: " + kitti.string() + ": ", 0), 0u) << line.err;
    EXPECT_NE(line.err.find(" pixels have a disparity outside 0 to 255"), std::string::npos) << line.err;
    ASSERT_EQ(Lines(line.out).size(), 1u) << line.out;
    EXPECT_EQ(FolderEntries(Out()), (std::vector<std::string>{"d.pfm", "d.png", "disparity_result.png", "result.png"}));

    // Every pixel whose block lies inside the image and finds its match inside it has the shift; with
    // block 8 the overhang blocks (the last 3 rows, 2 columns) search too.
    const DisparityImage disparities = ReadDisparitiesBack(pfm);
    ASSERT_EQ(disparities.rows, kRows);
    ASSERT_EQ(disparities.columns, kColumns);
    const int firstColumn = leftReference ? 8 : 0;  // the left view's first kShift columns have no match
    const int lastColumn = leftReference ? kColumns : kColumns - 8;
    for (int r = 0; r < kRows; ++r) {
      for (int c = firstColumn; c < lastColumn; ++c) ASSERT_EQ(disparities.at(r, c), kShift) << r << ", " << c;
    }
    const DisparityImage fromKitti = ReadDisparitiesBack(kitti);
    ASSERT_EQ(fromKitti.values.size(), disparities.values.size());
    for (std::size_t i = 0; i < disparities.values.size(); ++i) {
      const float d = disparities.values[i];
      if (d >= 0 && d < 256) {
        ASSERT_EQ(fromKitti.values[i], d == 0 ? 1.0f / 256 : d) << i;  // 0 is stored as 1, a value
      } else {
        ASSERT_TRUE(std::isnan(fromKitti.values[i])) << i;
      }
    }

    // The reconstruction is the reference view over the matched blocks, and so is the PSNR's reference.
    const GreyImage result = ReadBack(Out() / "result.png");
    const GreyImage& view = leftReference ? pair.left : pair.right;
    ASSERT_EQ(result.rows, kRows);
    ASSERT_EQ(result.columns, kColumns);
    for (int r = 0; r < 72; ++r) {
      for (int c = firstColumn + 2; c < lastColumn - 2; ++c) ASSERT_EQ(result.at(r, c), view.at(r, c)) << r << ", " << c;
    }
    const GreyImage rendered = ReadBack(Out() / "disparity_result.png");
    EXPECT_EQ(rendered.at(10, 40), 5 * 255 / 32 + 128);

    std::vector<std::string> jsonArgs = args;
    jsonArgs.push_back("--json");
    const RunResult json = RunVoraCli(Runner::kInProcess, jsonArgs);
    ASSERT_EQ(json.exitCode, kExitOk) << json.err;
    const RunResult parsed = PythonOnJson(
        json.out,
        "import json, sys\n"
        "o = json.load(open(sys.argv[1]))\n"
        "print(o['inputs']['right'], o['inputs']['left'], o['inputs']['format'])\n"
        "print(o['size']['columns'], o['size']['rows'], o['block'], o['range'], o['reference'])\n"
        "print('%.5f' % o['psnr'])\n"
        "print(' '.join(k + '=' + v for k, v in o['files'].items()))\n");
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << json.out;
    EXPECT_EQ(parsed.out, In("right.png") + " " + In("left.png") + " png\n130 75 8 16 " + reference + "\n" +
                              line.out + "result=" + (Out() / "result.png").string() +
                              " disparity_result=" + (Out() / "disparity_result.png").string() +
                              " disparity_pfm=" + pfm.string() + " disparity_kitti=" + kitti.string() + "\n");
    for (const std::string& name : FolderEntries(Out())) std::filesystem::remove(Out() / name);
  }
}

// Raw files of another size, --size CxR, keep the raw road's rules: the bare planes out, a short file
// read with a warning. An image of one row has no PSNR: "n/a", and a warning that says why.
TEST_F(RealDataTest, RawFilesOfAnotherSize) {
  const Pair pair = ShiftedPair(20, 30, 2);
  WriteFile(In("r.raw"), pair.right.values);
  std::vector<std::uint8_t> shortLeft = pair.left.values;
  shortLeft.resize(500);
  WriteFile(In("l.raw"), shortLeft);
  const RunResult run = RunVoraCli(Runner::kInProcess, {"estimate", "--block", "5", In("r.raw"), In("l.raw"),
                                                        "--size", "30x20", "--range", "4", "--out", Out().string()});
  EXPECT_EQ(run.exitCode, kExitOk);
  EXPECT_EQ(run.err, "vora-cli: warning: " + In("l.raw") + " is 500 bytes, not 600; the remaining 100 bytes of the image stay zero\n");
  EXPECT_EQ(Lines(run.out).size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(Out() / RESULT_FILE), 600u);
  EXPECT_EQ(std::filesystem::file_size(Out() / DISPARITY_RESULT_FILE), 600u);

  WriteFile(In("row.raw"), std::vector<std::uint8_t>(300, 9));
  const RunResult row = RunVoraCli(Runner::kInProcess, {"estimate", "--block", "1", In("row.raw"), In("row.raw"),
                                                        "--size", "300x1", "--out", Out().string(), "--json"});
  EXPECT_EQ(row.exitCode, kExitOk);
  EXPECT_NE(row.err.find("vora-cli: warning: "), std::string::npos);
  EXPECT_NE(row.err.find("no PSNR"), std::string::npos) << row.err;
  EXPECT_NE(row.out.find("\"psnr\": null"), std::string::npos) << row.out;
  const RunResult rowLine = RunVoraCli(Runner::kInProcess, {"estimate", "--block", "1", In("row.raw"), In("row.raw"),
                                                            "--size", "300x1", "--out", Out().string()});
  EXPECT_EQ(rowLine.out, "n/a\n");

  // Uniform images match everywhere: "inf" on the line, the string "inf" in JSON, which has no infinity.
  WriteFile(In("grey.raw"), std::vector<std::uint8_t>(600, 77));
  const std::vector<std::string> uniform{"estimate", "--block", "5", In("grey.raw"), In("grey.raw"),
                                         "--size", "30x20", "--range", "4", "--out", Out().string()};
  EXPECT_EQ(RunVoraCli(Runner::kInProcess, uniform).out, "inf\n");
  std::vector<std::string> uniformJson = uniform;
  uniformJson.push_back("--json");
  EXPECT_NE(RunVoraCli(Runner::kInProcess, uniformJson).out.find("\"psnr\": \"inf\""), std::string::npos);
}

// Every row: the exit status, one "vora-cli: error: " line that says what is wrong, nothing on stdout, and the
// output folder as it was (empty).
TEST_F(RealDataTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  const Pair pair = ShiftedPair(40, 60, 3);
  WriteFile(In("r.png"), Png(pair.right));
  WriteFile(In("l.png"), Png(pair.left));
  WriteFile(In("small.png"), Png(ShiftedPair(40, 59, 3).left));
  WriteFile(In("narrow.png"), Png(ShiftedPair(5, 6, 1).left));
  WriteFile(In("fake.png"), std::vector<std::uint8_t>(65536, 7));
  std::vector<std::uint8_t> truncated = Png(pair.left);
  truncated.resize(truncated.size() / 2);
  WriteFile(In("cut.png"), truncated);
  DisparityImage disparities(40, 60);
  WriteFile(In("d.pfm"), imageio::EncodePfm(disparities)->bytes);
  const std::string out = Out().string();
  const std::string r = In("r.png");
  const std::string l = In("l.png");
  struct Case {
    const char* reason;
    std::vector<std::string> args;  // after "estimate --block 8"
    int exitCode;
    std::string mentions;
  };
  const Case cases[] = {
      {"sizes differ", {r, In("small.png"), "--out", out}, kExitUsage,
       r + " is 60 x 40 pixels but " + In("small.png") + " is 59 x 40 pixels"},
      {"a raw file beside a PNG of another size", {r, SampleFile("left.raw").string(), "--out", out}, kExitUsage,
       "is 256 x 256 pixels"},
      {"named PNG, not a PNG", {r, In("fake.png"), "--out", out}, kExitFileError, "fake.png is not a PNG file"},
      {"a truncated PNG", {In("cut.png"), l, "--out", out}, kExitFileError, "cut.png"},
      // Read at the same time as the right one, which is whole: still nothing written.
      {"a truncated left PNG", {r, In("cut.png"), "--out", out}, kExitFileError, "cut.png is a truncated PNG file"},
      {"a PFM as an image", {In("d.pfm"), l, "--out", out}, kExitFileError, "d.pfm"},
      {"a missing image", {r, In("missing.png"), "--out", out}, kExitFileError, "missing.png"},
      {"range 0", {r, l, "--range", "0", "--out", out}, kExitUsage, "0 is not a search range"},
      {"range 1025", {r, l, "--range", "1025", "--out", out}, kExitUsage, "from 1 to 1024"},
      {"range in letters", {r, l, "--range", "wide", "--out", out}, kExitUsage, "'wide' is not a whole number"},
      {"range wider than the image", {r, l, "--range", "61", "--out", out}, kExitUsage, "61"},
      {"block larger than the image", {In("narrow.png"), In("narrow.png"), "--out", out, "--range", "2"}, kExitUsage,
       "block size"},
      {"reference up", {r, l, "--reference", "up", "--out", out}, kExitUsage, "--reference"},
      {"size without rows", {r, l, "--size", "256", "--out", out}, kExitUsage, "256 is not a size: give columns x rows"},
      {"size of zero rows", {r, l, "--size", "30x0", "--out", out}, kExitUsage, "30 x 0 pixels is not an image size"},
      {"size above the limit", {r, l, "--size", "9000x9000", "--out", out}, kExitUsage, "limit of 67108864 pixels"},
      {"size in hexadecimal", {r, l, "--size", "0x10x5", "--out", out}, kExitUsage, "0x10x5 is not a size"},
      {"threads 0", {r, l, "--threads", "0", "--out", out}, kExitUsage, "0 is not a thread count"},
      {"the KITTI map is a result file", {r, l, "--out", out, "--disparity-kitti", (Out() / "result.png").string()},
       kExitUsage, "named for two outputs"},
      // A name that claims another format than the file written: the readers would refuse that file.
      {"a PFM named .png", {r, l, "--out", out, "--disparity-pfm", In("d.png")}, kExitUsage,
       "--disparity-pfm: " + In("d.png") +
           " names a PNG file, but the disparity map is written as PFM; give a name ending in .pfm"},
      {"a KITTI map named .PFM", {r, l, "--out", out, "--disparity-kitti", In("d.PFM")}, kExitUsage,
       In("d.PFM") + " names a PFM file, but the KITTI map is written as PNG; give a name ending in .png"},
      {"a colour map named .jpg", {r, l, "--out", out, "--disparity-colour", In("c.jpg")}, kExitUsage,
       In("c.jpg") + " names a JPEG file, but the colour map is written as PNG; give a name ending in .png"},
      {"a point cloud named .png", {r, l, "--out", out, "--ply", In("c.png"), "--focal", "5", "--baseline", "1"},
       kExitUsage, In("c.png") + " names a PNG file, but the point cloud is written as PLY; give a name ending in .ply"},
      {"a disparity file in a missing folder", {r, l, "--out", out, "--disparity-kitti", In("nowhere/d.png")},
       kExitFileError, "cannot write " + In("nowhere/d.png")},
      {"a missing output folder", {r, l, "--out", In("nowhere")}, kExitFileError, "cannot write " + In("nowhere/result.png")},
      {"real-data options on a sequence", {"--frames", "1", SampleFile("right.raw").string(),
                                           SampleFile("left.raw").string(), "--range", "16", "--out", out},
       kExitUsage, "--range is for single pairs"},
      {"--csv on a PNG pair", {r, l, "--csv", In("f.csv"), "--out", out}, kExitUsage, "--csv is for sequences"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const RunResult run = RunWith({"estimate", "--block", "8"}, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), 1u);
    // "a missing output folder" names both result files; every other row has one line.
    if (std::string(c.reason) != "a missing output folder") {
      EXPECT_EQ(lines.size(), 1u) << run.err;
    }
    EXPECT_EQ(lines[0].rfind("vora-cli: error: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    EXPECT_TRUE(FolderEntries(Out()).empty());
  }
}

// Outputs named relative to the working folder, before any of them exists: "d.png" and "./d.png" are one
// file, and so are a result file of --out . and the bare name of another output.
TEST_F(RealDataTest, OneFileNamedTwiceByRelativePathsIsRefused) {
  const Pair pair = ShiftedPair(24, 40, 3);
  WriteFile(In("r.png"), Png(pair.right));
  WriteFile(In("l.png"), Png(pair.left));
  struct Case {
    const char* reason;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"the colour map is the result of --out .",
       {"estimate", "--block", "8", In("r.png"), In("l.png"), "--out", ".", "--disparity-colour", "result.png"},
       "vora-cli: error: result.png is named for two outputs, result and disparity_colour (see vora-cli --help)\n"},
      {"one name with and without ./",
       {"estimate", "--block", "8", In("r.png"), In("l.png"), "--disparity-kitti", "./d.png", "--disparity-colour",
        "d.png"},
       "vora-cli: error: d.png is named for two outputs, disparity_kitti and disparity_colour (see vora-cli --help)\n"},
      {"the hole mask is the view",
       {"synthesize", In("r.png"), In("l.png"), "--position", "0.5", "--range", "8", "--holes", "view_t0.50.png"},
       "vora-cli: error: view_t0.50.png is named for two outputs, view and holes (see vora-cli synthesize --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const RunResult run = RunProgram(VORA_CLI_PATH, c.args, Out());
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(FolderEntries(Out()).empty());
  }
}

// The colour map and the point cloud, written beside the results and read back. The grey map is the
// rendering itself, so its luma is the disparity map over the rendered blocks; kitti with a range of
// its own is KittiColour of (d - lo) / (hi - lo). The cloud holds a point for every pixel of d > 0,
// Z = B f / d, coloured with the reference image.
TEST_F(RealDataTest, ColourMapsAndThePointCloud) {
  constexpr int kRows = 24;
  constexpr int kColumns = 40;
  const Pair pair = ShiftedPair(kRows, kColumns, 3);
  WriteFile(In("r.pgm"), Pgm(pair.right));
  WriteFile(In("l.pgm"), Pgm(pair.left));
  const std::vector<std::string> run{"estimate", "--block", "8", In("r.pgm"), In("l.pgm"), "--out", Out().string(),
                                     "--range", "8", "--disparity-pfm", In("d.pfm")};
  auto with = [&](const std::vector<std::string>& extra) { return RunWith(run, extra); };

  const RunResult grey = with({"--disparity-colour", In("grey.png"), "--colour-map", "grey"});
  ASSERT_EQ(grey.exitCode, kExitOk) << grey.err;
  const GreyImage rendered = ReadBack(Out() / "disparity_result.pgm");
  const GreyImage greyMap = ReadBack(In("grey.png"));
  ASSERT_EQ(greyMap.rows, kRows);
  ASSERT_EQ(greyMap.columns, kColumns);
  EXPECT_TRUE(greyMap.values == rendered.values);  // 40 x 24 is a whole number of 8 x 8 blocks

  const RunResult kitti = with({"--disparity-colour", In("kitti.png"), "--colour-range", "0:10"});
  ASSERT_EQ(kitti.exitCode, kExitOk) << kitti.err;
  const DisparityImage disparities = ReadDisparitiesBack(In("d.pfm"));
  EXPECT_EQ(disparities.at(0, 0), 3);
  // d = 3 of 0:10 is v = 0.3, just into the third bin (red to magenta, from 0.299 over 0.114):
  // blue 0.001 / 0.114 x 255 truncated, (255, 0, 2); its luma is 76.
  EXPECT_EQ(ReadBack(In("kitti.png")).at(0, 0), 76);

  const RunResult cloud = with({"--ply", In("cloud.ply"), "--focal", "100", "--baseline", "0.5"});
  ASSERT_EQ(cloud.exitCode, kExitOk) << cloud.err;
  const std::vector<std::uint8_t> ply = ReadBytes(In("cloud.ply"));
  const std::string text(ply.begin(), ply.end());
  std::size_t points = 0;
  for (const float d : disparities.values) points += d > 0 ? 1 : 0;
  EXPECT_EQ(text.rfind("ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(points) + "\n", 0), 0u);
  const std::size_t body = text.find("end_header\n") + std::string("end_header\n").size();
  ASSERT_EQ(ply.size(), body + points * 15);
  // The first point is pixel (0, 0): Z = 0.5 x 100 / 3, grey as the right image's.
  float z = 0;
  std::memcpy(&z, ply.data() + body + 8, sizeof z);
  EXPECT_FLOAT_EQ(z, 50.0f / 3);
  EXPECT_EQ(ply[body + 12], pair.right.at(0, 0));

  struct Bad {
    const char* reason;
    std::vector<std::string> extra;
    int exitCode;
    std::string mentions;
  };
  const Bad bad[] = {
      {"a colour map of no name", {"--disparity-colour", In("c.png"), "--colour-map", "rainbow"}, kExitUsage, "rainbow"},
      {"a colour range upside down", {"--disparity-colour", In("c.png"), "--colour-range", "5:1"}, kExitUsage,
       "LO must be below HI"},
      {"a colour range of one number", {"--disparity-colour", In("c.png"), "--colour-range", "5"}, kExitUsage,
       "'5' is not a range"},
      {"--colour-map without the file", {"--colour-map", "jet"}, kExitUsage, "--disparity-colour"},
      {"a negative focal length", {"--ply", In("p.ply"), "--focal", "-5", "--baseline", "1"}, kExitUsage,
       "-5 is not a focal length"},
      {"--ply without a camera", {"--ply", In("p.ply")}, kExitUsage, "--ply needs the camera"},
      {"a missing calib.txt", {"--ply", In("p.ply"), "--calib", In("calib.txt")}, kExitFileError, "calib.txt"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.reason);
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
    std::filesystem::remove(In("d.pfm"));
    const RunResult failed = with(c.extra);
    EXPECT_EQ(failed.exitCode, c.exitCode);
    EXPECT_EQ(failed.out, "");
    ASSERT_EQ(Lines(failed.err).size(), 1u) << failed.err;
    EXPECT_NE(failed.err.find(c.mentions), std::string::npos) << failed.err;
    EXPECT_TRUE(FolderEntries(Out()).empty());
    EXPECT_FALSE(std::filesystem::exists(In("d.pfm")));
  }
}

// JPEG input is decoded by libjpeg and estimated like any other; the results are PNG, never lossy.
TEST_F(RealDataTest, AJpegPairGivesPngResults) {
  const Pair pair = ShiftedPair(32, 48, 4);
  WriteFile(In("r.jpg"), imageio::test::MakeJpeg(32, 48, 1, pair.right.values, 95));
  WriteFile(In("l.jpg"), imageio::test::MakeJpeg(32, 48, 1, pair.left.values, 95));
  const RunResult run = RunVoraCli(Runner::kInProcess, {"estimate", "--block", "8", In("r.jpg"), In("l.jpg"),
                                                        "--out", Out().string(), "--range", "8", "--json"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(FolderEntries(Out()), (std::vector<std::string>{"disparity_result.png", "result.png"}));
  EXPECT_NE(run.out.find("\"format\": \"jpeg\""), std::string::npos) << run.out;
  const GreyImage result = ReadBack(Out() / "result.png");
  EXPECT_EQ(result.rows, 32);
  EXPECT_EQ(result.columns, 48);
}

// --gt: the PSNR line, then the measures table; in --json under "measures". A ground truth equal to the
// estimate's own disparities has no error anywhere it is known; a third of it unknown and a mask make
// both sets. The error map has the ground truth's size, every known pixel in the first bin's colour.
TEST_F(RealDataTest, MeasuresAgainstAGroundTruth) {
  constexpr int kRows = 16;
  constexpr int kColumns = 30;
  const Pair pair = ShiftedPair(kRows, kColumns, 2);
  WriteFile(In("r.png"), Png(pair.right));
  WriteFile(In("l.png"), Png(pair.left));
  const std::vector<std::string> run{"estimate", "--block", "4", In("r.png"), In("l.png"), "--out", Out().string(),
                                     "--range", "4"};
  ASSERT_EQ(RunWith(run, {"--disparity-pfm", In("own.pfm")}).exitCode, kExitOk);
  DisparityImage truth = ReadDisparitiesBack(In("own.pfm"));
  GreyImage mask(kRows, kColumns);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (c < 10) truth.at(r, c) = std::numeric_limits<float>::quiet_NaN();  // 160 pixels unknown
      mask.at(r, c) = c < 10 ? 0 : c < 20 ? 128 : 255;                        // 160 occluded, 160 not
    }
  }
  WriteFile(In("gt.pfm"), imageio::EncodePfm(truth)->bytes);
  WriteFile(In("mask.png"), Png(mask));
  auto with = [&](const std::vector<std::string>& extra) { return RunWith(run, extra); };

  const RunResult line = with({});
  const RunResult table = with({"--gt", In("gt.pfm"), "--mask", In("mask.png"), "--error-map", In("errors.png")});
  ASSERT_EQ(table.exitCode, kExitOk) << table.err;
  EXPECT_EQ(table.err, "");
  const std::vector<std::string> lines = Lines(table.out);
  ASSERT_EQ(lines.size(), 4u) << table.out;  // a block map has no holes: no dense rows
  EXPECT_EQ(lines[0] + "\n", line.out);
  EXPECT_EQ(lines[1].rfind("set ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2],
            "all           320    0.00    0.00    0.00    0.00    0.00    0.000    0.000    0.000    0.000    0.000    0.000    0.00");
  EXPECT_EQ(lines[3].rfind("nonocc        160    0.00", 0), 0u) << lines[3];
  const GreyImage errors = ReadBack(In("errors.png"));
  ASSERT_EQ(errors.rows, kRows);
  ASSERT_EQ(errors.columns, kColumns);
  EXPECT_EQ(errors.at(0, 0), 0);    // unknown: black
  EXPECT_EQ(errors.at(0, 15), 31);  // occluded, no error: (49, 54, 149) halved is (24, 27, 74), luma 31
  EXPECT_EQ(errors.at(0, 25), 63);  // no error: (49, 54, 149), luma 63

  const RunResult json = with({"--gt", In("gt.pfm"), "--mask", In("mask.png"), "--json"});
  ASSERT_EQ(json.exitCode, kExitOk) << json.err;
  const RunResult parsed = PythonOnJson(
      json.out,
      "import json, sys\n"
      "m = json.load(open(sys.argv[1]))['measures']\n"
      "print(list(m), list(m['all']))\n"
      "print(m['all']['n'], m['all']['bad1'], m['nonocc']['n'], m['nonocc']['avgerr'], m['all']['D1'])\n");
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err << json.out;
  EXPECT_EQ(parsed.out,
            "['all', 'nonocc', 'dense'] ['n', 'bad0.5', 'bad1', 'bad2', 'bad4', 'invalid', 'avgerr', 'rms', 'A50', 'A90', "
            "'A95', 'A99', 'D1']\n320 0.0 160 0.0 0.0\n");

  // The refusals: exit status, one line, nothing written.
  WriteFile(In("small.pfm"), imageio::EncodePfm(DisparityImage(kRows, kColumns - 1))->bytes);
  WriteFile(In("grey.png"), Png(GreyImage(kRows, kColumns)));
  WriteFile(In("small-mask.png"), Png(GreyImage(kRows, 3)));
  struct Bad {
    const char* reason;
    std::vector<std::string> extra;
    int exitCode;
    std::string mentions;
  };
  const Bad bad[] = {
      {"a missing ground truth", {"--gt", In("none.pfm")}, kExitFileError, "none.pfm"},
      {"a ground truth of another size", {"--gt", In("small.pfm")}, kExitUsage, "29 x 16 pixels"},
      {"an 8-bit ground truth without a scale", {"--gt", In("grey.png")}, kExitUsage, "--gt-scale"},
      {"a scale of 0", {"--gt", In("grey.png"), "--gt-scale", "0"}, kExitUsage, "0 is not a scale"},
      {"a mask without a ground truth", {"--mask", In("mask.png")}, kExitUsage, "--gt"},
      {"an error map without a ground truth", {"--error-map", In("e.png")}, kExitUsage, "--gt"},
      {"a mask of another size", {"--gt", In("gt.pfm"), "--mask", In("small-mask.png")}, kExitUsage,
       "3 x 16 pixels"},
      {"the error map over the mask", {"--gt", In("gt.pfm"), "--mask", In("mask.png"), "--error-map", In("mask.png")},
       kExitUsage, "is an input of the run"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.reason);
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
    const RunResult failed = with(c.extra);
    EXPECT_EQ(failed.exitCode, c.exitCode);
    EXPECT_EQ(failed.out, "");
    ASSERT_EQ(Lines(failed.err).size(), 1u) << failed.err;
    EXPECT_EQ(failed.err.rfind("vora-cli: error: ", 0), 0u) << failed.err;
    EXPECT_NE(failed.err.find(c.mentions), std::string::npos) << failed.err;
    EXPECT_TRUE(FolderEntries(Out()).empty());
  }
}

// The committed PNG pair (data/README.md) against its true disparities, for both references: the
// background finds 6 and the foreground 20, the measures cover all 76800 pixels, none without an
// estimate.
TEST_F(RealDataTest, TheSamplePngPairAgainstItsTrueDisparities) {
  struct Case {
    const char* reference;
    const char* truth;
  };
  for (const Case c : {Case{"right", "disparity_right_320x240.pfm"}, Case{"left", "disparity_left_320x240.pfm"}}) {
    SCOPED_TRACE(c.reference);
    const RunResult run = RunVoraCli(
        Runner::kBinary, {"estimate", "--block", "16", SampleFile("right_320x240.png").string(),
                          SampleFile("left_320x240.png").string(), "--out", Out().string(), "--reference",
                          c.reference, "--gt", SampleFile(c.truth).string(), "--disparity-pfm", In("d.pfm")});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[2].rfind("all         76800 ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("    0.00    "), std::string::npos) << lines[2];  // invalid
    const DisparityImage disparities = ReadDisparitiesBack(In("d.pfm"));
    EXPECT_EQ(disparities.at(20, 40), 6);     // background
    EXPECT_EQ(disparities.at(120, 160), 20);  // foreground
    EXPECT_EQ(ReadBack(Out() / "result.png").columns, 320);
  }
}

// Every output of a run is the same file, byte for byte, whether the process may use one core or all of
// them: the pair read at once or one file after the other, the PNG strips deflated on one thread or on
// many, the files written together or in turn. The affinity, which the child inherits, sizes its pool.
TEST_F(RealDataTest, EveryOutputIsTheSameOnOneCoreAsOnAll) {
  // Large enough for several strips a PNG file and for the pair to be read on two threads.
  const Pair pair = ShiftedPair(600, 900, 7);
  WriteFile(In("right.png"), Png(pair.right));
  WriteFile(In("left.png"), Png(pair.left));
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  const char* outputs[] = {"result.png", "disparity_result.png", "d.pfm", "kitti.png", "colour.png"};
  std::map<std::string, std::vector<std::uint8_t>> first;
  for (const cpu_set_t* cores : {&one, &all}) {
    SCOPED_TRACE(cores == &one ? "one core" : "every core");
    const std::filesystem::path out = Out() / (cores == &one ? "one" : "all");
    std::filesystem::create_directory(out);
    ASSERT_EQ(sched_setaffinity(0, sizeof *cores, cores), 0);
    const RunResult run = RunVoraCli(Runner::kBinary,
                                     {"estimate", "--block", "8", "--range", "16", In("right.png"), In("left.png"),
                                      "--out", out.string(), "--disparity-pfm", (out / "d.pfm").string(),
                                      "--disparity-kitti", (out / "kitti.png").string(), "--disparity-colour",
                                      (out / "colour.png").string()});
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    for (const char* name : outputs) {
      const std::vector<std::uint8_t> bytes = ReadBytes(out / name);
      ASSERT_FALSE(bytes.empty()) << name;
      if (cores == &one) {
        first[name] = bytes;
      } else {
        EXPECT_EQ(bytes, first[name]) << name;
      }
    }
  }
}

}  // namespace
}  // namespace vora::cli
