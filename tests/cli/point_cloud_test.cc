// The point cloud's files and options: the PLY writer read back, calib.txt, and the option rules.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/calibration_file.h"
#include "cli/point_cloud_options.h"
#include "cli/ply_file.h"
#include "tests/cli/test_support.h"

namespace vora::cli {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr char kHeader[] =
    "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
    "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";

float LittleEndianFloat(const std::uint8_t* bytes) {
  const std::uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return std::bit_cast<float>(bits);
}

TEST(PlyFileTest, WrittenFileReadsBack) {
  const TempDir dir;
  const std::vector<CloudPoint> points = {{-2, -1, 4, 10}, {1.5f, 0.25f, 1e6f, 255}};
  ASSERT_FALSE(WritePly(dir / "cloud.ply", points));
  const std::vector<std::uint8_t> bytes = ReadBytes(dir / "cloud.ply");
  const std::size_t headerSize = std::strlen(kHeader);
  ASSERT_EQ(bytes.size(), headerSize + 2 * 15);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerSize)), kHeader);
  // The first float's bytes, least significant first: -2 is 0xC0000000.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + headerSize, bytes.begin() + headerSize + 4)),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xC0}));
  std::vector<CloudPoint> read;
  for (std::size_t at = headerSize; at < bytes.size(); at += 15) {
    const std::uint8_t* vertex = bytes.data() + at;
    EXPECT_EQ(vertex[13], vertex[12]);
    EXPECT_EQ(vertex[14], vertex[12]);
    read.push_back({LittleEndianFloat(vertex), LittleEndianFloat(vertex + 4), LittleEndianFloat(vertex + 8), vertex[12]});
  }
  EXPECT_EQ(read, points);
  EXPECT_EQ(testing::FolderEntries(dir.path()), std::vector<std::string>{"cloud.ply"});
}

TEST(PlyFileTest, AFailedWriteLeavesNothing) {
  const TempDir dir;
  EXPECT_TRUE(WritePly(dir / "missing" / "cloud.ply", std::vector<CloudPoint>{{1, 2, 3, 4}}));
  WriteBytes(dir / "old.ply", {1, 2, 3});
  std::filesystem::create_directory(dir / "folder.ply");
  EXPECT_TRUE(WritePly(dir / "folder.ply", std::vector<CloudPoint>{}));
  EXPECT_EQ(testing::FolderEntries(dir.path()), (std::vector<std::string>{"folder.ply", "old.ply"}));
}

constexpr char kCalibration[] =
    "cam0=[3997.684 0 1176.728; 0 3997.684 1011.728; 0 0 1]\n"
    "cam1=[3997.684 0 1307.839; 0 3997.684 1011.728; 0 0 1]\n"
    "doffs=131.111\n"
    "baseline=193.001\n"
    "width=2964\n"
    "height=1988\n"
    "ndisp=280\n";

TEST(CalibrationFileTest, ReadsCam0DoffsAndBaseline) {
  const CalibrationResult result = ParseCalibration(kCalibration, "calib.txt");
  ASSERT_TRUE(result.camera) << result.error;
  EXPECT_EQ(result.camera->focal, 3997.684);
  EXPECT_EQ(result.camera->cx, 1176.728);
  EXPECT_EQ(result.camera->cy, 1011.728);
  EXPECT_EQ(result.camera->doffs, 131.111);
  EXPECT_EQ(result.camera->baseline, 193.001);
  // Windows line ends, blank lines and spaces around the parts.
  const CalibrationResult spaced =
      ParseCalibration("\r\n cam0 = [ 2 0 3 ;0 2 4; 0 0 1 ]\r\n\r\ndoffs= 0\r\nbaseline =5\r\n", "c.txt");
  ASSERT_TRUE(spaced.camera) << spaced.error;
  EXPECT_EQ(spaced.camera->focal, 2);
  EXPECT_EQ(spaced.camera->cx, 3);
  EXPECT_EQ(spaced.camera->cy, 4);
  EXPECT_EQ(spaced.camera->baseline, 5);
}

TEST(CalibrationFileTest, RefusesMalformedFiles) {
  const std::string good = "cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=5\n";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=abc\nbaseline=5\n", "c.txt line 2: doffs is not a number: 'abc'"},
      {"cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=\n", "c.txt line 3: baseline is not a number: ''"},
      {"cam0=[2 0 3; 0 2 4]\ndoffs=1\nbaseline=5\n",
       "c.txt line 1: cam0 is not a 3 x 3 matrix of numbers [f 0 cx; 0 f cy; 0 0 1]: '[2 0 3; 0 2 4]'"},
      {"cam0=[2 0 3 0; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=5\n",
       "c.txt line 1: cam0 is not a 3 x 3 matrix of numbers [f 0 cx; 0 f cy; 0 0 1]: '[2 0 3 0; 0 2 4; 0 0 1]'"},
      {"cam0=2 0 3; 0 2 4; 0 0 1\ndoffs=1\nbaseline=5\n",
       "c.txt line 1: cam0 is not a 3 x 3 matrix of numbers [f 0 cx; 0 f cy; 0 0 1]: '2 0 3; 0 2 4; 0 0 1'"},
      {"cam0=[2 0 x; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=5\n",
       "c.txt line 1: cam0 is not a 3 x 3 matrix of numbers [f 0 cx; 0 f cy; 0 0 1]: '[2 0 x; 0 2 4; 0 0 1]'"},
      {good + "doffs=2\n", "c.txt line 4: doffs is given a second time"},
      {"cam0=[2 0 3; 0 2 4; 0 0 1]\nbaseline 5\ndoffs=1\n", "c.txt line 2: 'baseline 5' is not of the form key=value"},
      {"cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=1\n",
       "c.txt has no baseline line; a calibration file needs cam0, doffs and baseline"},
      {"", "c.txt has no cam0 line; a calibration file needs cam0, doffs and baseline"},
      {"cam0=[-2 0 3; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=5\n",
       "c.txt: the focal length is -2; it must be a positive number"},
      {"cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=0\n", "c.txt: the baseline is 0; it must be a positive number"},
      {"cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=inf\nbaseline=5\n",
       "c.txt: the disparity offset (doffs) must be a finite number"},
  };
  ASSERT_TRUE(ParseCalibration(good, "c.txt").camera);
  for (const Case& c : cases) {
    const CalibrationResult result = ParseCalibration(c.text, "c.txt");
    EXPECT_FALSE(result.camera) << c.text;
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(CalibrationFileTest, FilesThatCannotBeRead) {
  const TempDir dir;
  EXPECT_EQ(ReadCalibrationFile(dir / "none.txt").error,
            "cannot read " + (dir / "none.txt").string() + ": No such file or directory");
  EXPECT_EQ(ReadCalibrationFile(dir.path()).error, "cannot read " + dir.path().string() + ": Is a directory");
  WriteBytes(dir / "big.txt", std::vector<std::uint8_t>(64 * 1024 + 1, 'x'));
  EXPECT_EQ(ReadCalibrationFile(dir / "big.txt").error,
            (dir / "big.txt").string() + " is longer than 65536 bytes; a calibration file is a few short lines");
  const std::string text = kCalibration;
  WriteBytes(dir / "calib.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(ReadCalibrationFile(dir / "calib.txt").camera->baseline, 193.001);
}

// The options on a command of their own, parsed as vora-cli parses its commands.
struct Parsed {
  bool ok = false;
  std::string error;
  PointCloudOptions options;
};

Parsed Parse(std::vector<std::string> args) {
  Parsed parsed;
  CLI::App app;
  CLI::App* command = app.add_subcommand("cloud");
  AddPointCloudOptions(*command, parsed.options);
  command->callback([&] { CheckPointCloudOptions(parsed.options); });
  args.insert(args.begin(), "cloud");
  std::vector<char*> argv = {const_cast<char*>("vora-cli")};
  for (std::string& arg : args) argv.push_back(arg.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    parsed.ok = true;
  } catch (const CLI::ParseError& e) {
    parsed.error = e.what();
  }
  return parsed;
}

TEST(PointCloudOptionsTest, ValidForms) {
  const Parsed calib = Parse({"--ply", "c.ply", "--calib", "calib.txt"});
  ASSERT_TRUE(calib.ok) << calib.error;
  EXPECT_EQ(calib.options.calib, "calib.txt");
  const Parsed numbers = Parse({"--ply", "c.ply", "--focal", "2", "--baseline", "10", "--doffs", "-1.5", "--cx",
                                "3", "--cy", "4"});
  ASSERT_TRUE(numbers.ok) << numbers.error;
  EXPECT_EQ(numbers.options.focal, 2);
  EXPECT_EQ(numbers.options.doffs, -1.5);
  EXPECT_EQ(numbers.options.cy, 4);
  EXPECT_TRUE(Parse({}).ok);
}

TEST(PointCloudOptionsTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--ply", "c.ply", "--focal", "-5", "--baseline", "10"},
       "--focal: -5 is not a focal length: give a positive number of pixels"},
      {{"--ply", "c.ply", "--focal", "0", "--baseline", "10"},
       "--focal: 0 is not a focal length: give a positive number of pixels"},
      {{"--ply", "c.ply", "--focal", "2", "--baseline", "-1"}, "--baseline: -1 is not a baseline: give a positive number"},
      {{"--ply", "c.ply", "--focal", "abc", "--baseline", "1"}, "--focal: 'abc' is not a number"},
      {{"--ply", "c.ply", "--focal", "inf", "--baseline", "1"}, "--focal: 'inf' is not a number"},
      {{"--ply", "c.ply", "--focal", "2"}, "--focal requires --baseline"},
      {{"--ply", "c.ply", "--focal", "2", "--baseline", "1", "--cx", "3"}, "--cx requires --cy"},
      {{"--ply", "c.ply", "--calib", "calib.txt", "--doffs", "1"}, "--calib excludes --doffs"},
      {{"--ply", "c.ply"}, "--ply needs the camera: give --calib FILE, or --focal F and --baseline B"},
      {{"--calib", "calib.txt"}, "--calib is for the point cloud: give --ply FILE too"},
      {{"--focal", "2", "--baseline", "1"}, "--focal is for the point cloud: give --ply FILE too"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_FALSE(parsed.ok) << c.error;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error << "\nwanted: " << c.error;
  }
}

TEST(PointCloudOptionsTest, CameraAndCloudFromTheOptions) {
  const TempDir dir;
  std::ostringstream err;
  // Without --cx/--cy the principal point is the centre of a 3 x 5 image: (2, 1).
  PointCloudOptions options = Parse({"--ply", (dir / "c.ply").string(), "--focal", "2", "--baseline", "10"}).options;
  const CameraReading reading = ReadPointCloudCamera(options, 3, 5, err);
  ASSERT_TRUE(reading.ok);
  EXPECT_EQ(reading.camera->cx, 2);
  EXPECT_EQ(reading.camera->cy, 1);
  EXPECT_EQ(reading.camera->doffs, 0);

  DisparityImage disparity(1, 1);
  disparity.values = {0};  // d + doffs = 0: no point
  EXPECT_EQ(EncodePointCloud(options, *reading.camera, disparity, GreyImage(1, 1), err).size(), std::strlen(kHeader));
  EXPECT_EQ(err.str(), "warning: the point cloud " + (dir / "c.ply").string() +
                           " has no point: no pixel has a disparity d with d + doffs > 0\n");

  err.str("");
  options = Parse({"--ply", (dir / "c.ply").string(), "--calib", (dir / "none.txt").string()}).options;
  const CameraReading missing = ReadPointCloudCamera(options, 3, 5, err);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(err.str(), "error: cannot read " + (dir / "none.txt").string() + ": No such file or directory\n");
  EXPECT_FALSE(ReadPointCloudCamera(PointCloudOptions{}, 3, 5, err).camera);
}

}  // namespace
}  // namespace vora::cli
