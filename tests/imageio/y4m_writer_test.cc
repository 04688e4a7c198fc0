// SPDX-License-Identifier: Apache-2.0
// The Y4M writer against the format's rules, read back by a small reader written from them, and
// against ffmpeg's reading where ffmpeg is installed.
#include "imageio/y4m_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imageio/file_bytes.h"
#include "tests/common/temporary_folder.h"

namespace vora::imageio {
namespace {

struct Y4mFile {
  std::vector<std::string> parameters;  // the header's tokens after the signature
  std::vector<std::vector<std::uint8_t>> frames;
};

// The rules: the signature and space-separated parameters on one line ended by '\n'; each frame the
// word FRAME, optional parameters, '\n', then exactly the planes' bytes.
Y4mFile ReadY4m(const std::vector<std::uint8_t>& bytes, std::size_t frameBytes) {
  Y4mFile file;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find('\n');
  std::istringstream header(text.substr(0, end));
  std::string token;
  header >> token;
  EXPECT_EQ(token, "YUV4MPEG2");
  while (header >> token) file.parameters.push_back(token);
  std::size_t at = end + 1;
  while (at < bytes.size()) {
    const std::size_t line = text.find('\n', at);
    EXPECT_EQ(text.substr(at, line - at), "FRAME");
    at = line + 1;
    EXPECT_LE(at + frameBytes, bytes.size()) << "a truncated frame";
    file.frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + frameBytes, bytes.size())));
    at += frameBytes;
  }
  return file;
}

TEST(Y4mWriterTest, GreyFramesAreOneMonoPlaneEach) {
  GreyImage a(2, 3);
  a.values = {0, 1, 2, 3, 4, 255};
  GreyImage b(2, 3);
  b.values = {9, 8, 7, 6, 5, 4};
  const Encoded encoded = EncodeY4m(std::vector<GreyImage>{a, b});
  ASSERT_TRUE(encoded.ok()) << encoded.error().message;
  const std::string expectedHeader = "YUV4MPEG2 W3 H2 F25:1 Ip A1:1 Cmono\n";
  EXPECT_EQ(std::string(encoded->bytes.begin(), encoded->bytes.begin() + expectedHeader.size()), expectedHeader);
  EXPECT_EQ(encoded->bytes.size(), expectedHeader.size() + 2 * (6 + 6));
  const Y4mFile file = ReadY4m(encoded->bytes, 6);
  EXPECT_EQ(file.parameters, (std::vector<std::string>{"W3", "H2", "F25:1", "Ip", "A1:1", "Cmono"}));
  ASSERT_EQ(file.frames.size(), 2u);
  EXPECT_EQ(file.frames[0], a.values);
  EXPECT_EQ(file.frames[1], b.values);
}

TEST(Y4mWriterTest, ColourFramesAreBt601StudioRangePlanes) {
  RgbImage frame(1, 4);
  frame.values = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
  const Encoded encoded = EncodeY4m(std::vector<RgbImage>{frame}, 30);
  ASSERT_TRUE(encoded.ok()) << encoded.error().message;
  const Y4mFile file = ReadY4m(encoded->bytes, 12);
  EXPECT_EQ(file.parameters, (std::vector<std::string>{"W4", "H1", "F30:1", "Ip", "A1:1", "C444"}));
  ASSERT_EQ(file.frames.size(), 1u);
  // Y plane, Cb plane, Cr plane: black, white, red, blue.
  EXPECT_EQ(file.frames[0], (std::vector<std::uint8_t>{16, 235, 82, 41, 128, 128, 90, 240, 128, 128, 240, 110}));
}

TEST(Y4mWriterTest, RefusesWhatIsNoVideo) {
  EXPECT_EQ(EncodeY4m(std::vector<GreyImage>{}).error().message, "a video needs at least one frame");
  EXPECT_EQ(EncodeY4m(std::vector<GreyImage>{GreyImage(240, 320), GreyImage(240, 320), GreyImage(50, 100)}).error().message,
            "frame 2 is 100 x 50 pixels but frame 0 is 320 x 240 pixels; a video's frames have one size");
  EXPECT_EQ(EncodeY4m(std::vector<GreyImage>{GreyImage(2, 2)}, 0).error().message, "a video needs at least 1 frame a second");
  EXPECT_FALSE(EncodeY4m(std::vector<GreyImage>{GreyImage()}).ok());
}

// ffmpeg is not among the packages the tests install; where it happens to be, its reading is the proof.
TEST(Y4mWriterTest, FfmpegReadsTheFramesBack) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  test_support::TemporaryFolder folder;
  RgbImage frame(16, 16);
  for (std::size_t i = 0; i < frame.values.size(); ++i) frame.values[i] = static_cast<std::uint8_t>(i * 7);
  const Encoded encoded = EncodeY4m(std::vector<RgbImage>{frame, frame});
  ASSERT_TRUE(WriteWholeFile(folder.path() / "v.y4m", encoded->bytes));
  const std::string command = "ffmpeg -loglevel error -y -i '" + (folder.path() / "v.y4m").string() +
                              "' -f rawvideo -pix_fmt yuv444p '" + (folder.path() / "v.yuv").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::uint8_t> raw = test_support::FileBytes(folder.path() / "v.yuv");
  const Y4mFile file = ReadY4m(encoded->bytes, 3 * 256);
  ASSERT_EQ(raw.size(), 2u * 3 * 256);
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.begin() + 3 * 256), file.frames[0]);
}

}  // namespace
}  // namespace vora::imageio
