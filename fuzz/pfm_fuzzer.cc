// SPDX-License-Identifier: Apache-2.0
// Fuzz target: PFM files through DecodeDisparities, and through DecodeImage, which must refuse them.
//
// The input is the file. Besides the checks of image_reader_checks.h: a file with the PFM signature is
// never taken as an input image (its message says it holds disparities); the disparities written back
// as PFM read back bit for bit, NaN payloads included.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/image_reader_checks.h"

using vora::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto disparities = vora::imageio::DecodeDisparities(bytes, "x.pfm", vora::fuzz::kFuzzOptions);
  vora::fuzz::CheckResult(disparities, "x.pfm");

  const auto image = vora::imageio::DecodeImage(bytes, "x.pfm", vora::fuzz::kFuzzOptions);
  Check(!image.ok(), "a PFM file was read as an image");
  if (vora::imageio::FormatOf(image.error()) == vora::imageio::ImageFormat::kPfm) {
    Check(image.error().message == "x.pfm holds disparities (a PFM file), not an image",
          "a PFM file refused for another reason");
  }
  if (!disparities.ok()) return 0;
  const vora::imageio::Encoded pfm = vora::imageio::EncodePfm(disparities->image);
  Check(pfm.ok(), "disparities that were read cannot be written");
  const auto back = vora::imageio::DecodeDisparities(pfm->bytes, "back.pfm");
  Check(back.ok() && vora::fuzz::SameDisparities(back->image, disparities->image),
        "PFM disparities do not read back bit for bit");
  return 0;
}
