// SPDX-License-Identifier: Apache-2.0
// Reading disparity files: PFM and KITTI 16-bit PNG, into per-pixel disparities.
//
// The format comes from the content (PFM and PNG signatures), checked against the name's claim as for
// images (image_format.h). Both forms and the messages follow read_image.h.
//   PFM: pfm_codec.h gives the layout. Values are taken as stored: an infinity or NaN, "no value" in
//        the Middlebury files, stays one. A colour "PF" file is taken when its three values agree at
//        every pixel, and refused otherwise.
//   KITTI: a 16-bit grey PNG; a stored 0 is "no value" (NaN), any other value v the disparity v / 256.
//        Any other PNG is refused: "x.png: a KITTI disparity PNG is 16-bit grey; this one is 8-bit RGB".
// Anything else: "x.raw is not a disparity file: give a PFM file or a KITTI 16-bit PNG".
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "imageio/read_image.h"
#include "imaging/image.h"

namespace vora::imageio {

// Of `options`, only maxPixels applies.
ReadResult<DisparityImage> DecodeDisparities(std::span<const std::uint8_t> bytes, std::string_view name,
                                             const ReadOptions& options = {});
ReadResult<DisparityImage> ReadDisparities(const std::filesystem::path& path);

}  // namespace vora::imageio
