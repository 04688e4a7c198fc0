// SPDX-License-Identifier: Apache-2.0
#include "imageio/image_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vora::imageio {
namespace {

// Covers two independent answers to what format an image has, one from its leading bytes and one
// from its file name. They differ when nothing matches: DetectFormat falls back to kRaw, while
// FormatClaimedByName returns nullopt and gives kRaw only for a raw extension.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ImageFormatTest, TheFirstBytesNameTheFormat) {
  const struct {
    std::vector<std::uint8_t> head;
    ImageFormat format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ImageFormat::kPng},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, ImageFormat::kRaw},  // one byte short
      {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::kJpeg},
      {{0xFF, 0xD8}, ImageFormat::kRaw},
      {Bytes("P2 "), ImageFormat::kPnm},  {Bytes("P3\n"), ImageFormat::kPnm}, {Bytes("P5\t"), ImageFormat::kPnm},
      {Bytes("P6\r"), ImageFormat::kPnm}, {Bytes("Pf\n"), ImageFormat::kPfm}, {Bytes("PF "), ImageFormat::kPfm},
      {Bytes("P5x"), ImageFormat::kRaw},  {Bytes("P5"), ImageFormat::kRaw},  {Bytes("P4 "), ImageFormat::kRaw},
      {Bytes("P1 "), ImageFormat::kRaw},  {Bytes("P7 "), ImageFormat::kRaw},  {{}, ImageFormat::kRaw},
  };
  // A Netpbm or PFM mark counts only with whitespace after it, so "P5" and "P5x" are both raw.
  // JPEG needs its third byte, 0xFF.
  for (const auto& c : cases) EXPECT_EQ(DetectFormat(c.head), c.format) << std::string(c.head.begin(), c.head.end());
}

TEST(ImageFormatTest, NamesClaimFormatsByTheirExtensionInAnyCase) {
  const struct {
    const char* name;
    std::optional<ImageFormat> format;
  } cases[] = {
      {"a.png", ImageFormat::kPng},  {"a.PNG", ImageFormat::kPng},   {"a.jpg", ImageFormat::kJpeg},
      {"a.JPeG", ImageFormat::kJpeg}, {"a.pgm", ImageFormat::kPnm},  {"a.ppm", ImageFormat::kPnm},
      {"a.pfm", ImageFormat::kPfm},  {"a.raw", ImageFormat::kRaw},   {"dir/a.RAW", ImageFormat::kRaw},
      {"a", std::nullopt},           {"a.png.bak", std::nullopt},    {"dir.png/a", std::nullopt},
      {".png", ImageFormat::kPng},   {"a.tif", std::nullopt},
  };
  // Only the last extension of the last path component counts, so "a.png.bak" and "dir.png/a"
  // claim nothing. The bare name ".png" does claim PNG, although std::filesystem's extension()
  // would be empty for it.
  for (const auto& c : cases) EXPECT_EQ(FormatClaimedByName(c.name), c.format) << c.name;
}

}  // namespace
}  // namespace vora::imageio
