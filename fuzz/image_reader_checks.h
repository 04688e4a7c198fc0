// SPDX-License-Identifier: Apache-2.0
// What the image-reader fuzz targets (png, jpeg, pnm, pfm) check for every input, whatever the format.
//
// A reader either succeeds, with an image of the size it states, within the limits and no warnings, or
// fails with one line that names the file, and the file in Error::file: never a partial image. Where a file is
// written back in a lossless format of ours and read again, the pixels come back unchanged.
// Reads take at most kFuzzPixels pixels (256 x 256; ReadOptions::maxPixels), checked from the header
// like the system's own limit: a header that states 8192 x 8192 would otherwise cost each run a 64 MiB
// image, and large images spend the run in pixel loops that have nothing to find (the jpeg target ran
// 300 inputs a second at 1 Mpx, 50 000 at this limit).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"

namespace vora::fuzz {

inline constexpr std::int64_t kFuzzPixels = std::int64_t{1} << 16;
inline const imageio::ReadOptions kFuzzOptions = [] {
  imageio::ReadOptions options;
  options.maxPixels = kFuzzPixels;
  return options;
}();

template <typename Image>
void CheckResult(const imageio::ReadResult<Image>& result, const std::string& name) {
  if (!result.ok()) {
    const std::string& error = result.error().message;
    Check(error.find('\n') == std::string::npos, "the error is more than one line");
    Check(error.compare(0, name.size(), name) == 0, "the error does not start with the file name");
    Check(result.error().file == name, "the error does not name the file");
    return;
  }
  const Image& image = result->image;
  Check(result->warnings.empty(), "a file that is not raw gave a warning");
  Check(CheckImageSize(image.rows, image.columns).ok(), "an image outside the limits");
  Check(image.values.size() == image.pixelCount(), "the image's values do not fill its size");
  Check(image.pixelCount() <= static_cast<std::size_t>(kFuzzPixels), "an image above the read's limit");
}

// Reads `bytes` as an image under `name` and checks the result; writes it as a grey PNG and a PGM and
// reads both back.
inline imageio::ReadResult<GreyImage> CheckImage(std::span<const std::uint8_t> bytes, const std::string& name) {
  imageio::ReadResult<GreyImage> result = imageio::DecodeImage(bytes, name, kFuzzOptions);
  CheckResult(result, name);
  if (!result.ok()) return result;
  for (const imageio::ImageFormat format : {imageio::ImageFormat::kPng, imageio::ImageFormat::kPnm}) {
    const imageio::Encoded encoded = imageio::EncodeGreyImage(result->image, format);
    Check(encoded.ok(), "an image that was read could not be written");
    const imageio::ReadResult<GreyImage> back = imageio::DecodeImage(encoded->bytes, "back");
    Check(back.ok() && back->format == format, "a written image does not read back");
    Check(back->image == result->image, "a written image reads back different");
  }
  return result;
}

// The same pixels, NaN for NaN: PFM and KITTI PNG keep every value they can store.
inline bool SameDisparities(const DisparityImage& a, const DisparityImage& b) {
  return a.rows == b.rows && a.columns == b.columns &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

}  // namespace vora::fuzz
