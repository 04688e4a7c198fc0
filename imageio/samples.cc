// SPDX-License-Identifier: Apache-2.0
#include "imageio/samples.h"

#include <new>

#include "imageio/jpeg_codec.h"
#include "imageio/png_codec.h"
#include "imageio/pnm_codec.h"

namespace vora::imageio {

// Sends a file's bytes to the decoder for their format and holds the arithmetic and checks that
// decoders and sinks share. The decoder drives the sink, so control returns here only when the
// image is delivered or refused. Rows pass through GreyRow to become 8-bit grey, and the two size
// checks turn an oversized image into an error that also carries its dimensions.
Status DecodeSamples(ImageFormat format, std::span<const std::uint8_t> bytes, const std::string& name,
                     SampleSink& sink) {
  // The sink runs inside the decoder's call, so this also catches a failed allocation in Begin or
  // Row.
  try {
    switch (format) {
      case ImageFormat::kPng: return DecodePng(bytes, name, sink);
      case ImageFormat::kJpeg: return DecodeJpeg(bytes, name, sink);
      case ImageFormat::kPnm: return DecodePnm(bytes, name, sink);
      // These formats leave the switch and end in the refusal below.
      case ImageFormat::kRaw:
      case ImageFormat::kPfm: break;
    }
  } catch (const std::bad_alloc&) {
    return Error::TooLarge(name + ": not enough memory to read it").Fault(FileFault::kOutOfMemory);
  }
  return Error::Unsupported(name + " is not a PNG, JPEG, PGM or PPM file");
}

namespace {

// The loops are kept apart by their channel count, a constant in each, so that the compiler vectorises
// them; 8-bit samples need no scaling, and the division by a maxValue known only at run time is what
// would keep the other loops scalar.
template <int Channels>
void LumaRow8(const std::uint16_t* samples, int columns, std::uint8_t* out) {
  for (int c = 0; c < columns; ++c) {
    const std::uint16_t* pixel = samples + c * Channels;
    out[c] = Luma(pixel[0], pixel[1], pixel[2]);
  }
}

template <int Channels>
void GreyRow8(const std::uint16_t* samples, int columns, std::uint8_t* out) {
  // The stride steps over alpha when Channels is 2, and the cast loses nothing because the caller
  // has checked that samples stop at 255.
  for (int c = 0; c < columns; ++c) out[c] = static_cast<std::uint8_t>(samples[c * Channels]);
}

}  // namespace

void GreyRow(const std::uint16_t* samples, int columns, int channels, std::uint32_t maxValue, std::uint8_t* out) {
  // With maxValue 255 scaling changes nothing: 200 gives (51000 + 127) / 255 = 200, so the fast
  // loops match the general ones.
  if (maxValue == 255) {
    switch (channels) {
      case 1: return GreyRow8<1>(samples, columns, out);
      case 2: return GreyRow8<2>(samples, columns, out);
      case 3: return LumaRow8<3>(samples, columns, out);
      case 4: return LumaRow8<4>(samples, columns, out);
      default: break;
    }
  }
  if (channels <= 2) {
    for (int c = 0; c < columns; ++c) out[c] = ScaleTo8Bits(samples[c * channels], maxValue);
  } else {
    for (int c = 0; c < columns; ++c) {
      const std::uint16_t* pixel = samples + c * channels;
      // Each colour is scaled before weighting because Luma expects 8-bit input. Its weights add
      // up to 16384, so white stays 255.
      out[c] = Luma(ScaleTo8Bits(pixel[0], maxValue), ScaleTo8Bits(pixel[1], maxValue), ScaleTo8Bits(pixel[2], maxValue));
    }
  }
}

Status CheckPixelLimit(int rows, int columns, std::int64_t maxPixels) {
  // Widened before multiplying: 70000 x 70000 is 4.9 billion, which overflows a 32-bit int.
  if (static_cast<std::int64_t>(rows) * columns <= maxPixels) return {};
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
  return Error::TooLarge(size + " pixels is more than the " + std::to_string(maxPixels) + " pixels this read takes")
      .Fault(FileFault::kTooManyPixels, size);
}

Status CheckStatedSize(std::int64_t rows, std::int64_t columns) {
  Status check = CheckImageSize(rows, columns);
  // Success and errors other than kTooLarge pass through unchanged.
  if (check || check.error().code != ErrorCode::kTooLarge) return check;
  return Error(check.error()).Fault(FileFault::kTooManyPixels, std::to_string(columns) + " x " + std::to_string(rows));
}

std::string DescribeLayout(const SampleLayout& layout) {
  if (layout.palette) return "a palette image";
  static constexpr const char* kChannels[] = {"grey", "grey and alpha", "RGB", "RGBA"};
  // The mask keeps the index within the four names whatever the count: 1 gives 0, 4 gives 3.
  const std::string channels = kChannels[(layout.channels - 1) & 3];
  // A full range is named by its depth. Maxval 1023 is stated as 16 bits, and since 65535 differs
  // from 1023 it is named by its maxval.
  if (layout.maxValue == (1u << layout.bitDepth) - 1) return std::to_string(layout.bitDepth) + "-bit " + channels;
  return channels + ", maxval " + std::to_string(layout.maxValue);
}

}  // namespace vora::imageio
