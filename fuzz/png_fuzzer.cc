// SPDX-License-Identifier: Apache-2.0
// Fuzz target: PNG files, through every reader that takes them: the engine's grey (DecodeImage), the
// ground truth's stored levels (DecodeGreyLevels) and KITTI disparities (DecodeDisparities).
//
// The input is the file. Besides the checks of image_reader_checks.h: the three readers agree on
// whether the file decodes, up to the kinds each refuses (levels only 8-bit grey, KITTI only 16-bit
// grey), and on its size; grey levels of an 8-bit file are its grey image; KITTI disparities are NaN or
// v / 256 for v in 1..65535, and written back as a KITTI PNG they read back bit for bit, only the
// missing values counted as not stored.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/image_reader_checks.h"

using vora::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto image = vora::fuzz::CheckImage(bytes, "x.png");

  const auto levels = vora::imageio::DecodeGreyLevels(bytes, "x.png", vora::fuzz::kFuzzOptions);
  vora::fuzz::CheckResult(levels, "x.png");
  if (levels.ok()) {
    Check(image.ok() && image->image.rows == levels->image.rows && image->image.columns == levels->image.columns,
          "grey levels were read where the image was not, or at another size");
  }

  const auto disparities = vora::imageio::DecodeDisparities(bytes, "x.png", vora::fuzz::kFuzzOptions);
  vora::fuzz::CheckResult(disparities, "x.png");
  if (!disparities.ok()) return 0;
  Check(image.ok() && image->image.rows == disparities->image.rows &&
            image->image.columns == disparities->image.columns,
        "disparities were read where the image was not, or at another size");
  Check(!levels.ok(), "a file read both as 8-bit levels and as 16-bit disparities");
  for (const float d : disparities->image.values) {
    Check(std::isnan(d) || (d >= 1.0f / 256 && d <= 65535.0f / 256 && d * 256 == std::floor(d * 256)),
          "a KITTI disparity that is no stored value / 256");
  }
  // Missing values are written back as missing, and lose nothing.
  const vora::imageio::Encoded kitti = vora::imageio::EncodeKittiPng(disparities->image);
  Check(kitti.ok() && kitti->unstoredPixels == 0, "disparities read from a KITTI PNG cannot be stored again");
  const auto back = vora::imageio::DecodeDisparities(kitti->bytes, "back.png");
  Check(back.ok() && vora::fuzz::SameDisparities(back->image, disparities->image),
        "KITTI disparities do not read back bit for bit");
  return 0;
}
