// SPDX-License-Identifier: Apache-2.0
// The point cloud's files: the PLY writer, read back, and the Middlebury calib.txt.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "imageio/calibration_file.h"
#include "imageio/ply_file.h"
#include "tests/common/temporary_folder.h"

namespace vora::imageio {
namespace {

// The temporary stream is flushed and closed at the end of the statement, so the bytes are in the
// file when the function returns. An existing file is truncated first. A failed write is not
// reported here and shows up only in the checks of the calling test.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The exact header for a cloud of two points; the vertex count is part of the text, so it fits no
// other count. Three 4-byte floats and three single bytes make 15 bytes per vertex, with no
// padding between vertices.
constexpr char kHeader[] =
    "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
    "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";

// Builds the value by shifts, so the result does not depend on the byte order of the machine that
// runs the test. The last byte is widened to unsigned before its shift, because as an int a value
// of 0x80 or more would run into the sign bit. Bytes 00 00 C0 3F give 0x3FC00000, which is 1.5.
float LittleEndianFloat(const std::uint8_t* bytes) {
  const std::uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return std::bit_cast<float>(bits);
}

TEST(PlyFileTest, WrittenFileReadsBack) {
  const test_support::TemporaryFolder dir;
  // Each coordinate has an exact float representation, so the points can be compared for equality
  // after the round trip.
  const std::vector<CloudPoint> points = {{-2, -1, 4, 10}, {1.5f, 0.25f, 1e6f, 255}};
  ASSERT_TRUE(WritePly(dir / "cloud.ply", points));
  const std::vector<std::uint8_t> bytes = test_support::FileBytes(dir / "cloud.ply");
  const std::size_t headerSize = std::strlen(kHeader);
  // Stops the test here if the size is off, since the slices and the loop below index into the
  // bytes on the strength of it. 2 * 15 is two vertices of 12 coordinate bytes and 3 colour bytes.
  ASSERT_EQ(bytes.size(), headerSize + 2 * 15);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerSize)), kHeader);
  // The first float's bytes, least significant first: -2 is 0xC0000000.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + headerSize, bytes.begin() + headerSize + 4)),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xC0}));
  std::vector<CloudPoint> read;
  for (std::size_t at = headerSize; at < bytes.size(); at += 15) {
    const std::uint8_t* vertex = bytes.data() + at;
    // The single grey level of a point is written three times, as red, green and blue, so byte 12
    // alone is enough to rebuild it.
    EXPECT_EQ(vertex[13], vertex[12]);
    EXPECT_EQ(vertex[14], vertex[12]);
    read.push_back({LittleEndianFloat(vertex), LittleEndianFloat(vertex + 4), LittleEndianFloat(vertex + 8), vertex[12]});
  }
  EXPECT_EQ(read, points);
  // The target is the folder's only entry, so no temporary file stays behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::filesystem::path>{"cloud.ply"});
}

TEST(PlyFileTest, AFailedWriteLeavesNothing) {
  const test_support::TemporaryFolder dir;
  // The parent folder does not exist, and the write is expected to fail rather than create it.
  const Status missing = WritePly(dir / "missing" / "cloud.ply", std::vector<CloudPoint>{{1, 2, 3, 4}});
  EXPECT_EQ(missing.error().message,
            "cannot write " + (dir / "missing" / "cloud.ply").string() + ": No such file or directory");
  EXPECT_EQ(missing.error().code, ErrorCode::kSystem);
  EXPECT_EQ(missing.error().system, std::errc::no_such_file_or_directory);
  // A neighbouring file that must still be listed after the failure.
  WriteFile(dir / "old.ply", {1, 2, 3});
  // A directory occupies the target's name, so the write cannot put a file there even though the
  // cloud itself is empty and valid.
  std::filesystem::create_directory(dir / "folder.ply");
  EXPECT_FALSE(WritePly(dir / "folder.ply", std::vector<CloudPoint>{}));
  EXPECT_EQ(dir.Entries(), (std::vector<std::filesystem::path>{"folder.ply", "old.ply"}));
}

// Only cam0, doffs and baseline are checked; the other lines show that further keys are accepted.
// The two cx values differ by doffs: 1307.839 - 1176.728 = 131.111.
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
  ASSERT_TRUE(result) << result.error().message;
  // The comparison is exact, so parsing must round the digits as the compiler rounds the same
  // literal.
  EXPECT_EQ(result->focal, 3997.684);
  EXPECT_EQ(result->cx, 1176.728);
  EXPECT_EQ(result->cy, 1011.728);
  EXPECT_EQ(result->doffs, 131.111);
  EXPECT_EQ(result->baseline, 193.001);
  // Windows line ends, blank lines and spaces around the parts.
  const CalibrationResult spaced =
      ParseCalibration("\r\n cam0 = [ 2 0 3 ;0 2 4; 0 0 1 ]\r\n\r\ndoffs= 0\r\nbaseline =5\r\n", "c.txt");
  ASSERT_TRUE(spaced) << spaced.error().message;
  // The focal length and cx come from the first row, 2 0 3, and cy from the end of the second, 0 2
  // 4. The doffs of 0 is accepted, while a baseline of 0 is refused in the next test.
  EXPECT_EQ(spaced->focal, 2);
  EXPECT_EQ(spaced->cx, 3);
  EXPECT_EQ(spaced->cy, 4);
  EXPECT_EQ(spaced->baseline, 5);
}

TEST(CalibrationFileTest, RefusesMalformedFiles) {
  const std::string good = "cam0=[2 0 3; 0 2 4; 0 0 1]\ndoffs=1\nbaseline=5\n";
  struct Case {
    std::string text;
    const char* error;
  };
  // Errors tied to one line carry its number, counted from 1; a missing key or a value out of
  // range is reported for the file as a whole. With several keys missing, as in the empty text,
  // cam0 is the one named.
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
  // The unchanged text must parse, so that each refusal below comes from the one thing its case
  // alters.
  ASSERT_TRUE(ParseCalibration(good, "c.txt"));
  for (const Case& c : cases) {
    const CalibrationResult result = ParseCalibration(c.text, "c.txt");
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().message, c.error);
  }
}

TEST(CalibrationFileTest, FilesThatCannotBeRead) {
  const test_support::TemporaryFolder dir;
  const CalibrationResult none = ReadCalibrationFile(dir / "none.txt");
  EXPECT_EQ(none.error().message, "cannot read " + (dir / "none.txt").string() + ": No such file or directory");
  EXPECT_EQ(none.error().system, std::errc::no_such_file_or_directory);
  // The path exists but is a folder, which has to give a different system text from a missing
  // file.
  EXPECT_EQ(ReadCalibrationFile(dir.path()).error().message, "cannot read " + dir.path().string() + ": Is a directory");
  // One byte over the limit, 65537 in all. The content is no key=value line either, so the
  // expected message also shows that the length is judged before the text is parsed.
  WriteFile(dir / "big.txt", std::vector<std::uint8_t>(64 * 1024 + 1, 'x'));
  EXPECT_EQ(ReadCalibrationFile(dir / "big.txt").error().message,
            (dir / "big.txt").string() + " is longer than 65536 bytes; a calibration file is a few short lines");
  // Going through a string leaves out the terminating zero of the array, which would otherwise end
  // up in the file.
  const std::string text = kCalibration;
  WriteFile(dir / "calib.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(ReadCalibrationFile(dir / "calib.txt")->baseline, 193.001);
}

}  // namespace
}  // namespace vora::imageio
