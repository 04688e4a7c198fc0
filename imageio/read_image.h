// SPDX-License-Identifier: Apache-2.0
// Reading image files into the 8-bit grey images the engine takes, and ground truth as stored levels.
//
// Every reader has a memory form (Decode..., the bytes of a whole file and the name to give in messages
// and to take the format's claim from) and a path form (Read...), a thin wrapper that reads the file and
// calls the memory form. A result holds the image, or an Error: never a partial image.
// Each message is one line that names the file and says what is wrong, without a "error: " prefix:
//   "cannot read x.png: No such file or directory"
//   "x.png is not a PNG file"                     (the name claims a format the content is not in)
//   "x.png is a truncated PNG file"               (also: JPEG, PGM/PPM, PFM)
//   "x.png is a corrupt PNG file (IDAT: CRC error)" (the decoder's reason in brackets)
//   "x.jpg is a corrupt or unsupported JPEG file (Unsupported JPEG data precision 12)"
//   "x.png: 9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)"
//   "x.pfm holds disparities (a PFM file), not an image"
// Sizes are checked from the header, against the limits of imaging/image.h, before anything is allocated.
//
// Conversion to grey, exactly: each sample first to 8 bits, v' = (v x 255 + m / 2) / m in integers with
// m the largest sample value (2^depth - 1, or a PGM/PPM file's maxval; 8-bit samples stay as they are),
// then a colour pixel to grey by (4899 R + 9617 G + 1868 B + 8192) >> 14. Alpha is ignored; a palette
// image is its entries' colours. PNG: bit depths 1, 2, 4, 8, 16, grey, grey and alpha, RGB, RGBA,
// palette, interlaced or not. JPEG: grey, YCbCr and RGB (decoded by libjpeg-turbo). PGM/PPM: P2, P3, P5,
// P6, maxval 1 to 65535.
//
// Raw files (no signature, or a name ending .raw): R x C bytes, one grey level a pixel, row 0 first, as
// the raw road reads them. A short file fills the start of the image and the rest stays 0; a long one
// gives its first R x C bytes. Either way the image is read and one warning says so:
//   "x.raw is 100 bytes, not 65536; the remaining 65436 bytes of the image stay zero"
//   "x.raw is 70000 bytes, not 65536; only the first 65536 bytes are used"
//   (for a pipe or a device the length reads "more than 65536 bytes")
// Only raw files have a size from outside (ReadOptions); every other format states its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imageio/image_format.h"
#include "imaging/image.h"
#include "imaging/plane.h"
#include "imaging/result.h"

namespace vora::imageio {

// What a read gives besides the image. On failure the Error (imaging/result.h) names the file in
// Error::file and, once the content's format is known, gives it in Error::format (FormatOf,
// image_format.h).
template <typename Image>
struct Decoded {
  Image image;                        // empty only where a GreyTarget took the pixels
  std::vector<std::string> warnings;  // raw files only: the length warning; the image is still read
  ImageFormat format = ImageFormat::kRaw;  // what the file was found to be
};
template <typename Image>
using ReadResult = Result<Decoded<Image>>;

struct ReadOptions {
  // The size of a raw file (vora-cli's --size CxR); other formats ignore it.
  int rawRows = IMAGE_SIDE;
  int rawColumns = IMAGE_SIDE;
  // A lower limit on the pixels of a file that states its size, checked from the header like the
  // system's own: "x.png: 2000 x 2000 pixels is more than the 1048576 pixels this read takes".
  // For callers that want less than the system takes (a preview, a fuzz target). Raw files ignore it.
  std::int64_t maxPixels = kMaxImagePixels;
};

// Reads a raw size as the user writes it, columns x rows ("320x240", "1242X375"), into `options`.
// Success, or the Error to show: "320x is not a size: give columns x rows, as 320x240"
// (kInvalidArgument), or CheckImageSize's for a size outside the limits. `options` changes only on
// success.
Status ParseRawSize(std::string_view text, ReadOptions& options);

// Where a read may put its pixels instead of an image of its own: a plane of a pair's store, so that
// they are decoded where the engine reads them. Plane is asked once, from the reading thread, when the
// size is known; it returns rows x columns all-zero bytes to fill, or an empty span, and the read then
// makes its own image.
class GreyTarget {
 public:
  virtual ~GreyTarget() = default;
  virtual std::span<std::uint8_t> Plane(int rows, int columns) = 0;
};

// An input image for the engine, in any of the formats above, as 8-bit grey. A PFM file is refused.
// Example: a 2 x 1 RGB PNG of (255, 0, 0) and (0, 0, 255) gives the grey levels 76 and 29.
ReadResult<GreyImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                  const ReadOptions& options = {});
// A raw file is read up to R x C + 1 bytes only, so a source that never ends (a pipe, /dev/zero) returns.
ReadResult<GreyImage> ReadImage(const std::filesystem::path& path, const ReadOptions& options = {});
// ReadImage with the pixels put where `target` says; the result's image is then empty (read_pair.h).
ReadResult<GreyImage> ReadImage(const std::filesystem::path& path, const ReadOptions& options, GreyTarget& target);

// A view for synthesis, in the file's own colour: `colour` for a colour file (RGB, RGBA, palette PNG,
// colour JPEG, PPM), each sample to 8 bits as above and alpha dropped; `grey` for a grey one (and raw
// files, as DecodeImage reads them). Exactly one of them is not empty on success.
struct ViewImage {
  GreyImage grey;
  RgbImage colour;
  bool isColour() const { return !colour.empty(); }
  int rows() const { return isColour() ? colour.rows : grey.rows; }
  int columns() const { return isColour() ? colour.columns : grey.columns; }
  bool empty() const { return grey.empty() && colour.empty(); }
};
ReadResult<ViewImage> DecodeViewImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                      const ReadOptions& options = {});
ReadResult<ViewImage> ReadViewImage(const std::filesystem::path& path, const ReadOptions& options = {});

// The grey of a colour image by the integer luma above: what DecodeImage gives for the same file.
GreyImage GreyOf(const RgbImage& image);

// A ground truth of the older Middlebury kind: an 8-bit grey PNG (grey or grey and alpha, at most 8 bits)
// or a PGM file of maxval at most 255, its values as stored, not scaled (the caller divides by the
// file's scale). Anything else is refused: "x.png: a ground truth of grey levels is an 8-bit grey PNG or
// PGM file; this one is 16-bit grey".
ReadResult<GreyImage> DecodeGreyLevels(std::span<const std::uint8_t> bytes, std::string_view name,
                                       const ReadOptions& options = {});
ReadResult<GreyImage> ReadGreyLevels(const std::filesystem::path& path);

}  // namespace vora::imageio
