#include "imageio/samples.h"

#include <new>

#include "imageio/jpeg_codec.h"
#include "imageio/png_codec.h"
#include "imageio/pnm_codec.h"

namespace vora::imageio {

std::string DecodeSamples(ImageFormat format, std::span<const std::uint8_t> bytes, const std::string& name,
                          SampleSink& sink) {
  try {
    switch (format) {
      case ImageFormat::kPng: return DecodePng(bytes, name, sink);
      case ImageFormat::kJpeg: return DecodeJpeg(bytes, name, sink);
      case ImageFormat::kPnm: return DecodePnm(bytes, name, sink);
      case ImageFormat::kRaw:
      case ImageFormat::kPfm: break;
    }
  } catch (const std::bad_alloc&) {
    return name + ": not enough memory to read it";
  }
  return name + " is not a PNG, JPEG, PGM or PPM file";
}

std::string PixelLimitProblem(int rows, int columns, std::int64_t maxPixels) {
  if (static_cast<std::int64_t>(rows) * columns <= maxPixels) return {};
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels is more than the " +
         std::to_string(maxPixels) + " pixels this read takes";
}

std::string DescribeLayout(const SampleLayout& layout) {
  if (layout.palette) return "a palette image";
  static constexpr const char* kChannels[] = {"grey", "grey and alpha", "RGB", "RGBA"};
  const std::string channels = kChannels[(layout.channels - 1) & 3];
  if (layout.maxValue == (1u << layout.bitDepth) - 1) return std::to_string(layout.bitDepth) + "-bit " + channels;
  return channels + ", maxval " + std::to_string(layout.maxValue);
}

}  // namespace vora::imageio
