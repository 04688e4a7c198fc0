// SPDX-License-Identifier: Apache-2.0
// Writing images and disparities: 8-bit grey PNG and PGM, RGB PNG, PFM and KITTI 16-bit PNG.
//
// Each writer has a memory form (Encode...: the file's bytes) and a path form (Write...) that writes the
// file beside its target under a hidden name and renames it into place: the target is replaced whole or
// left as it was, and no temporary file stays behind (imageio/pending_file.h). Each returns a Result
// (imaging/result.h) whose Error is one line without an "error: " prefix: "cannot write out/x.png: No
// such file or directory" (kSystem); an image that is empty or over the limits is refused ("cannot write
// out/x.png: 0 x 0 pixels is not an image size: ...", kInvalidArgument or kTooLarge), as is a format
// that cannot hold the image (kUnsupported). A path form's Error names the file in Error::file.
//
//   grey PNG   8-bit grey, not interlaced, no ancillary chunks
//   RGB PNG    8-bit RGB, likewise (colour maps)
//   PGM        P5, maxval 255: "P5\n<columns> <rows>\n255\n" and the grey levels, row 0 first
//   PPM        P6, maxval 255: "P6\n<columns> <rows>\n255\n" and red, green, blue a pixel, row 0 first
//   PFM        "Pf\n<columns> <rows>\n-1\n", float32 little-endian, the bottom row first, every value as
//              it is (NaN and infinities included): what the Middlebury tools read
//   KITTI PNG  16-bit grey: a disparity d with 0 <= d < 256 is stored as d x 256 rounded to the nearest
//              whole number (halves away from zero), at least 1 and at most 65535, so that d = 0 stays
//              a value; anything else (negative, 256 or more, NaN, an infinity) is written 0, "no value";
//              the finite ones among them (values lost) are counted in unstoredPixels for the caller's
//              warning, while NaN and infinities, which mean "no value" already, are not.
// PNG files are written for speed: the Up row filter and zlib's run-length strategy at level 1, deflated
// in strips on every core and joined into one stream (png_encoder.h; the measurements are in
// docs/performance.md, "Writing PNG files").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imageio/image_format.h"
#include "imaging/image.h"
#include "imaging/result.h"

namespace vora::imageio {

// A memory form's file; its errors name no file: "0 x 0 pixels is not an image size: ...".
struct EncodedFile {
  std::vector<std::uint8_t> bytes;   // the whole file
  std::uint64_t unstoredPixels = 0;  // KITTI PNG only: disparities written as "no value"
};
using Encoded = Result<EncodedFile>;

// What a path form wrote.
struct WrittenFile {
  std::uint64_t unstoredPixels = 0;  // KITTI PNG only, as above; the file is written all the same
};
using WriteResult = Result<WrittenFile>;

Encoded EncodeGreyPng(const GreyImage& image);
Encoded EncodeRgbPng(const RgbImage& image);
Encoded EncodeGreyPgm(const GreyImage& image);
Encoded EncodePfm(const DisparityImage& image);
Encoded EncodeKittiPng(const DisparityImage& image);

WriteResult WriteGreyPng(const std::filesystem::path& path, const GreyImage& image);
WriteResult WriteRgbPng(const std::filesystem::path& path, const RgbImage& image);
WriteResult WriteGreyPgm(const std::filesystem::path& path, const GreyImage& image);
WriteResult WritePfm(const std::filesystem::path& path, const DisparityImage& image);
WriteResult WriteKittiPng(const std::filesystem::path& path, const DisparityImage& image);

// Grey levels in place, rows x columns without gaps (a plane of an ImageStore), for writing without a
// copy into an image of their own.
struct GreyPixels {
  const std::uint8_t* data = nullptr;
  int rows = 0;
  int columns = 0;
};

// A grey image in the given format: kRaw (the grey levels alone, row 0 first), kPng or kPnm (PGM).
// JPEG and PFM are refused: "cannot write out/x.jpg: Vora writes no JPEG files" (a lossy result would
// change the pixels that were computed), "... PFM files hold disparities, not grey images".
Encoded EncodeGreyImage(const GreyImage& image, ImageFormat format);
Encoded EncodeGreyImage(GreyPixels pixels, ImageFormat format);

// A colour image in the given format: kPng (RGB) or kPnm (PPM). Raw files are grey: "cannot write
// out/x.raw: raw files hold grey images, not colour ones"; JPEG and PFM are refused as above.
Encoded EncodeRgbPpm(const RgbImage& image);
Encoded EncodeRgbImage(const RgbImage& image, ImageFormat format);
WriteResult WriteGreyImage(const std::filesystem::path& path, const GreyImage& image, ImageFormat format);

}  // namespace vora::imageio
