// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: how the decoders hand on what they read, and the conversions to 8-bit grey.
//
// A decoder checks the header, tells the sink the image's layout (Begin), which may refuse it before
// anything is allocated, and then hands on each row's samples, top row first, as 16-bit values
// 0..maxValue. The sink builds the image it wants (grey for the engine, stored levels, KITTI
// disparities), so no decoder holds a whole image at its own depth unless its format needs it
// (interlaced PNG).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imageio/image_format.h"
#include "imaging/result.h"

namespace vora::imageio {

struct SampleLayout {
  int rows = 0;
  int columns = 0;
  int channels = 1;            // 1 grey, 2 grey and alpha, 3 red green blue, 4 red green blue alpha
  std::uint32_t maxValue = 255;  // the largest sample value: 2^depth - 1, or a PGM/PPM file's maxval
  int bitDepth = 8;            // as the file states it (a PGM/PPM file: 8, or 16 when maxval > 255)
  bool palette = false;        // a PNG palette image, handed on as its colours (8-bit RGB)
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Success to go on, or a refusal (kTooLarge beyond the pixel limit, kUnsupported for a layout the
  // sink does not take) whose message follows the file name and a colon ("9000 x 9000 pixels is
  // larger than ..."). Called once, before any Row.
  virtual Status Begin(const SampleLayout& layout) = 0;
  // Row r (0 the top row): columns x channels samples, pixel by pixel, each 0..maxValue.
  virtual void Row(int r, const std::uint16_t* samples) = 0;
  // Where the sink keeps row r when it stores 8-bit grey samples as they are (a grey layout of maxValue
  // 255), or nullptr. A decoder whose rows are such samples may write a row's columns bytes there in
  // place of calling Row, so that the pixels are not copied twice.
  virtual std::uint8_t* DirectGreyRow(int /*r*/) { return nullptr; }
};

// A sample of 0..maxValue as 8 bits, rounded: (v x 255 + m / 2) / m in integers.
inline std::uint8_t ScaleTo8Bits(std::uint32_t value, std::uint32_t maxValue) {
  return static_cast<std::uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

// The integer luma of an 8-bit colour: weights 0.299, 0.587, 0.114 in units of 2^-14, rounded.
inline std::uint8_t Luma(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return static_cast<std::uint8_t>((4899 * red + 9617 * green + 1868 * blue + 8192) >> 14);
}

// One row of samples of 0..maxValue to 8-bit grey, exactly as ScaleTo8Bits and Luma give it pixel by
// pixel (channels 1 to 4; the first of grey and alpha, the first three of RGB and RGBA): the fast form,
// which skips the scaling of 8-bit samples and which the compiler vectorises.
void GreyRow(const std::uint16_t* samples, int columns, int channels, std::uint32_t maxValue, std::uint8_t* out);

// Decodes a PNG, JPEG or PGM/PPM file into `sink` (png_codec.h, jpeg_codec.h, pnm_codec.h say how).
// Success, or an Error whose one-line message names `name`: kCorrupt for a file cut short or damaged,
// kUnsupported for one the read or the sink refuses, kTooLarge for a size beyond a limit or running
// out of memory.
Status DecodeSamples(ImageFormat format, std::span<const std::uint8_t> bytes, const std::string& name,
                     SampleSink& sink);

// Success when rows x columns is at most maxPixels, else an Error (kTooLarge): "2000 x 2000 pixels is more than the
// 1048576 pixels this read takes". Every sink checks it first in Begin, before it or the decoder allocates.
Status CheckPixelLimit(int rows, int columns, std::int64_t maxPixels);
// CheckImageSize (imaging/image.h) for the size a file states: a size too large is the refusal
// FileFault::kTooManyPixels, its columns x rows in Error::detail.
Status CheckStatedSize(std::int64_t rows, std::int64_t columns);

// "8-bit RGB", "16-bit grey", "1-bit grey and alpha", "grey, maxval 1023", "a palette image": for
// messages that say what a file holds.
std::string DescribeLayout(const SampleLayout& layout);

}  // namespace vora::imageio
