// SPDX-License-Identifier: Apache-2.0
// Small image files made in memory with libpng and libjpeg themselves, independent of imageio/'s
// writers, so that a reader is tested against files it did not make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vora::imageio::test {

using Bytes = std::vector<std::uint8_t>;

struct PngContent {  // what a fixture PNG holds
  int rows = 1;
  int columns = 1;
  int colourType = 0;   // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::uint16_t> samples;  // rows x columns x channels, each 0..2^depth - 1 (palette: indexes)
  std::vector<std::uint8_t> palette;   // red, green, blue per entry, for palette images
  std::vector<std::uint8_t> transparency;  // a tRNS chunk's alpha values for palette images, if any
};

// The PNG file that `content` describes, made by libpng.
Bytes MakePng(const PngContent& content);

// A JPEG file made by libjpeg from 8-bit samples (1 channel grey, 3 RGB, 4 CMYK), at the quality given.
Bytes MakeJpeg(int rows, int columns, int channels, const std::vector<std::uint8_t>& samples, int quality,
               bool progressive = false);

// The file's pixels as libjpeg's own RGB output gives them (its defaults).
std::vector<std::uint8_t> DecodeJpegRgb(const Bytes& file);

// The bytes of a string, for text headers.
Bytes Text(const std::string& text);
Bytes Concat(Bytes a, const Bytes& b);

// A PNG of only a signature and an IHDR chunk (with its right CRC): the header of an image that is never
// there, for the size limits.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height);

// An 8-bit grey PNG of width x height whose one IDAT chunk holds `imageData` deflated as it is (the
// filtered rows: a filter byte, then the row; and whatever more or less a test wants there), followed
// in the same stream by `zeroMebibytes` MiB of zeros, made in a few milliseconds (1 GiB takes 1 MB).
Bytes PngOfImageData(std::uint32_t width, std::uint32_t height, const Bytes& imageData, int zeroMebibytes = 0);

}  // namespace vora::imageio::test
