// SPDX-License-Identifier: Apache-2.0
#include "imageio/read_disparities.h"

#include <algorithm>
#include <limits>

#include "imageio/file_bytes.h"
#include "imageio/pfm_codec.h"
#include "imageio/samples.h"

namespace vora::imageio {
namespace {

// Turns a PFM file or a 16-bit grey PNG into an image of float disparities. The path form loads
// the file through a predicate that admits just these two formats, then hands the bytes to the
// memory form, which resolves the format itself and so can be called alone. PFM has its own
// decoder; PNG samples arrive through the sink, whose Begin must accept the layout and size the
// image before Row writes into it.
class KittiSink : public SampleSink {
 public:
  explicit KittiSink(std::int64_t maxPixels) : m_maxPixels(maxPixels) {}

  DisparityImage image;

  Status Begin(const SampleLayout& layout) override {
    if (Status check = CheckPixelLimit(layout.rows, layout.columns, m_maxPixels); !check) return check;
    if (layout.palette || layout.channels != 1 || layout.bitDepth != 16) {
      return Error::Unsupported("a KITTI disparity PNG is 16-bit grey; this one is " + DescribeLayout(layout));
    }
    image = DisparityImage(layout.rows, layout.columns);
    return {};
  }

  void Row(int r, const std::uint16_t* samples) override {
    float* out = image.row(r);
    for (int c = 0; c < image.columns; ++c) {
      // Zero is tested before the division, or a missing value would pass as a real disparity of
      // 0. The quotients are exact in a float: 256 gives 1.0, 65535 gives 255.99609375.
      out[c] = samples[c] == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(samples[c]) / 256.0f;
    }
  }

 private:
  std::int64_t m_maxPixels;
};

}  // namespace

ReadResult<DisparityImage> DecodeDisparities(std::span<const std::uint8_t> bytes, std::string_view name,
                                             const ReadOptions& options) {
  const std::string fileName(name);
  // The min matters for files shorter than a signature: first() requires a count within the span.
  const std::span<const std::uint8_t> head = bytes.first(std::min(bytes.size(), kSignatureBytes));
  const Result<ImageFormat> format = ResolveFormat(name, head);
  if (!format) return AboutFile(format.error(), name);
  Decoded<DisparityImage> result;
  result.format = *format;
  if (*format == ImageFormat::kPfm) {
    // An allocation that fails while decoding becomes an error result naming the file, not an
    // exception to the caller.
    try {
      Result<DisparityImage> decoded = DecodePfm(bytes, fileName, options.maxPixels);
      if (!decoded) return AboutFile(decoded.error(), name, *format);
      result.image = std::move(*decoded);
    } catch (const std::bad_alloc&) {
      return AboutFile(Error::TooLarge(fileName + ": not enough memory to read it").Fault(FileFault::kOutOfMemory), name,
                       *format);
    }
  } else if (*format == ImageFormat::kPng) {
    KittiSink sink(options.maxPixels);
    if (const Status decoded = DecodeSamples(*format, bytes, fileName, sink); !decoded) {
      return AboutFile(decoded.error(), name, *format);
    }
    result.image = std::move(sink.image);
  } else {
    return AboutFile(Error::Unsupported(fileName + " is not a disparity file: give a PFM file or a KITTI 16-bit PNG")
                         .Fault(FileFault::kNotDisparities),
                     name, *format);
  }
  return result;
}

ReadResult<DisparityImage> ReadDisparities(const std::filesystem::path& path) {
  // Only PFM and PNG hold disparities: anything else is refused from its first bytes.
  const Result<HeadedFile> file = ReadHeadedFile(path, [](ImageFormat format) {
    return format == ImageFormat::kPfm || format == ImageFormat::kPng;
  });
  if (!file) return AboutFile(file.error(), path.string());
  return DecodeDisparities(file->bytes, path.string());
}

}  // namespace vora::imageio
