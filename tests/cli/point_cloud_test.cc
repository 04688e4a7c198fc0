// SPDX-License-Identifier: Apache-2.0
// The point cloud's options: the rules between them, the camera they give, the cloud's bytes.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/point_cloud_options.h"
#include "tests/cli/test_support.h"

namespace vora::cli {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Checks the point cloud's options from the command line to the encoded bytes. Parse runs a small
// command with just these options and returns either the filled options or the error text; the
// first two tests use it for accepted and refused combinations. The last test carries parsed
// options on to the camera and then to the cloud, and watches the stream for the warning and the
// error those steps write.
constexpr char kHeader[] =
    "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
    "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";

// The options on a command of their own, parsed as vora-cli parses its commands.
struct Parsed {
  bool ok = false;
  std::string error;
  // The parser writes into this object while it runs, so after a failed parse it may be partly
  // filled; look at ok first.
  PointCloudOptions options;
};

// Builds a fresh parser for each call, so no option value carries over from one case to the next.
Parsed Parse(std::vector<std::string> args) {
  Parsed parsed;
  CLI::App app;
  CLI::App* command = app.add_subcommand("cloud");
  AddPointCloudOptions(*command, parsed.options);
  // CLI11 runs the callback once the command's arguments are parsed, so the check sees final
  // values, and a parse error thrown in it reaches the same catch as the parser's own.
  command->callback([&] { CheckPointCloudOptions(parsed.options); });
  args.insert(args.begin(), "cloud");
  std::vector<char*> argv = {const_cast<char*>("vora-cli")};
  // The pointers refer to the strings in args, so the command name has to be inserted before this
  // loop: a later insertion could move the strings and leave the pointers dangling.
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
  // A negative number after an option is taken as its value, not as another option.
  EXPECT_EQ(numbers.options.doffs, -1.5);
  EXPECT_EQ(numbers.options.cy, 4);
  // The cloud is optional, so giving none of its options is valid.
  EXPECT_TRUE(Parse({}).ok);
}

TEST(PointCloudOptionsTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The rows move from single values, where infinity counts as no number, to pairs that need or
  // exclude each other, and last to options that make no sense without their partner.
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
    // Looks for the text anywhere in the error, so wording around it is left open.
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
  // For 3 rows and 5 columns the centre is ((5 - 1) / 2, (3 - 1) / 2), with the column first.
  EXPECT_EQ(reading.camera->cx, 2);
  EXPECT_EQ(reading.camera->cy, 1);
  EXPECT_EQ(reading.camera->doffs, 0);

  DisparityImage disparity(1, 1);
  disparity.values = {0};  // d + doffs = 0: no point
  // Only the header's length is used. It announces 2 vertices where this cloud has 0, but both are
  // one digit, so the lengths agree; a single point would add 15 bytes, three floats and three
  // colour bytes.
  EXPECT_EQ(EncodePointCloud(options, *reading.camera, disparity, GreyImage(1, 1), err).size(), std::strlen(kHeader));
  EXPECT_EQ(err.str(), "vora-cli: warning: the point cloud " + (dir / "c.ply").string() +
                           " has no point: no pixel has a disparity d with d + doffs > 0\n");

  // Empties the stream, so the next comparison sees the error alone and not the warning before it.
  err.str("");
  options = Parse({"--ply", (dir / "c.ply").string(), "--calib", (dir / "none.txt").string()}).options;
  const CameraReading missing = ReadPointCloudCamera(options, 3, 5, err);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(err.str(), "vora-cli: error: cannot read " + (dir / "none.txt").string() + ": No such file or directory\n");
  // Without any of the options there is no camera to read, and the result holds none.
  EXPECT_FALSE(ReadPointCloudCamera(PointCloudOptions{}, 3, 5, err).camera);
}

}  // namespace
}  // namespace vora::cli
