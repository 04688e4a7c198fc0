// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: PFM files, ours (no light library reads them).
//
// Layout: "Pf" (one value a pixel) or "PF" (three), whitespace, the width, whitespace, the height,
// whitespace, the scale as a decimal number, one whitespace byte, then float32 values, rows from the
// bottom row of the image to the top one, pixels left to right. A negative scale means little-endian
// values, a positive one big-endian; its magnitude is not applied (the Middlebury files all hold -1 or
// 1), and 0 or a scale that is not a number is an error. Bytes after the last value are ignored.
// A "PF" file is taken only when each pixel's three values are the same (bit for bit); that value is the
// disparity. A colour PFM whose channels differ is not a disparity map and is refused.
// Write: "Pf\n<columns> <rows>\n-1\n", little-endian, rows bottom to top.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/result.h"

namespace vora::imageio {

// The disparities, or an Error whose one-line message names `name`: "x.pfm is a truncated PFM file",
// "x.pfm is a corrupt PFM file (its scale 0 gives no byte order)" (kCorrupt), "x.pfm: " + a refusal
// (the size limit: CheckImageSize's and CheckPixelLimit's codes; differing channels: kUnsupported).
// maxPixels: as ReadOptions::maxPixels (imageio/read_image.h).
Result<DisparityImage> DecodePfm(std::span<const std::uint8_t> bytes, const std::string& name, std::int64_t maxPixels);

// The "Pf" file of the image.
std::vector<std::uint8_t> PfmFileBytes(const DisparityImage& image);

}  // namespace vora::imageio
