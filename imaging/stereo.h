// SPDX-License-Identifier: Apache-2.0
// The estimation of the real-data road: a stereo pair of any size, any search range, either reference.
//
// The run on an ImageStore of R rows x C columns (imaging/image_store.h), block size b, range S:
// - Search: the reference image is cut into ceil(R/b) x ceil(C/b) blocks of b x b pixels; blocks that
//   overhang the image's bottom or right edge, and shifted blocks, read the image clamped to its edges
//   (each pixel outside repeats the nearest edge pixel). For each block the shifts +S down to 0, then
//   -(S-1) up to -1, are tried, and the one of least mean absolute difference against the other image
//   wins, the first tried among equal costs. Exactly SearchDisparities (imaging/block_search.h) with
//   the border StereoBorder; the border width changes no result.
// - Rendering: over the floor(R/b) x floor(C/b) blocks, every pixel of block (p, q) in the disparity
//   plane becomes DisparityGrey(d, S) = d x 255 / (2S) + 128, truncating toward zero (1..255 for every S).
// - Reconstruction: over the same blocks, ivr pixel (r, c) becomes the store byte at flat offset
//   P + r x C + c + d, P = R x C (the left plane's first byte), d the pixel's block disparity. The read
//   is not clamped to the row: it may run into the previous or next row, before row 0 into the end of
//   the right plane and past the last row into the start of the disparity plane (S <= C keeps it inside
//   the store).
// - Pixels of the disparity and ivr planes outside the rendered blocks keep their content.
// - PSNR of the reference image against the ivr plane over rows 0..R-2 and columns 0..C-2: integer mse =
//   sum of squared differences / ((R-1)(C-1)), remainder dropped, then PsnrOfMeanSquaredError
//   (imaging/psnr.h); none when R or C is below 2.
// With the right image as reference (the default) that is the raw road's run at any size: a disparity d
// means right(x) matches left(x + d). With the left image as reference the run is exactly the run above
// on the store with both images mirrored left to right and swapped (mirror(left) as the reference,
// mirror(right) searched), with the disparity and ivr planes mirrored back. So d means left(x) matches
// right(x - d) (the benchmarks' convention), the ivr plane rebuilds the left view, the PSNR compares the
// left image with it, and the block grid starts at the right edge of the images: block column q of the
// result covers columns C - (Q - q) x b .. C - (Q - q - 1) x b - 1 with Q = ceil(C/b), so the overhang
// blocks are those of column 0, at the left edge, and the rendered blocks are the rightmost
// floor(C/b) block columns (the top floor(R/b) block rows, as with the right reference).
//
// Per-pixel runs. With a method other than kBlock, or kBlock with a per-pixel stage (cost sobel, the
// left-right check, the median, the speckle filter, the fill: the block's disparity given to each of
// its pixels first, the other view's blocks searched for the check), the result is a per-pixel map
// (result.pixels, imaging/matching.h, +infinity where invalid) and the planes are made from it, pixel
// by pixel over the whole image: the disparity plane DisparityGrey's formula on the fractional value,
// 128 + trunc(d x 255 / (2S)); the ivr plane the flat read above at the nearest whole shift
// (round(d), halves away from zero); both 0 where a pixel is invalid. The PSNR is taken over the
// window above without the invalid pixels (psnrExcludedPixels of them), the integer sum divided by the
// count of the others; none when no pixel is left. With the left reference the same mirroring as above.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "imaging/block_search.h"
#include "imaging/image.h"
#include "imaging/image_store.h"
#include "imaging/int_matrix.h"
#include "imaging/matching.h"
#include "imaging/result.h"

namespace vora {

static_assert(kDefaultSearchRange == SEARCH_RANGE, "the real-data road's default range is the raw road's");

// Success when an R x C pair can be estimated with these options, otherwise an Error (kInvalidArgument
// or kTooLarge for the size) with one sentence saying what is
// wrong, checked in this order:
// - the size: CheckImageSize(rows, columns);
// - the range, from 1 to 1024 and at most C: "range 2000 is not admissible; the range goes from 1 to
//   1024" or "range 300 is not admissible for an image 256 columns wide; the range goes from 1 to 256";
// - the block size, one of StereoBlockSizesText: "block size 21 is not admissible; the admissible sizes
//   are 1-20, 22, 24, ..." (256 x 256 at range 32, its 73 sizes), "block size 5000 is not
//   admissible; the admissible sizes are 1-1242" (any other geometry);
// - the threads: "threads -1 is not admissible; give 0 (one per core) or more";
// - then CheckMatchingOptions (imaging/matching.h): the minimum disparity, the cost, the penalties,
//   the checks. The block size is checked for the block method only.
Status CheckStereoOptions(int rows, int columns, const StereoOptions& options);

// The admissible block sizes of an R x C pair at range S, for messages and help: for 256 x 256 at range
// 32, AdmissibleBlockSizesText() (border 48); for any other geometry "1-M" with M = max(R, C), or "1"
// when M is 1. Precondition: the size and the range are admissible.
std::string StereoBlockSizesText(int rows, int columns, int range);

// The border that absorbs every read of the search: 48 for 256 x 256 at range 32, otherwise
// max(48, S - 1, row overhang, column overhang + S), the overhangs being b x ceil(R/b) - R and
// b x ceil(C/b) - C. The search reads the images clamped, so no result depends on it; it is the border
// of the padded matrices of SearchDisparities and of the literal definition.
int StereoBorder(int rows, int columns, int blockSize, int range);

struct StereoResult {
  // Block disparities, ceil(R/b) x ceil(C/b), block (p, q) as the user sees it: row p from the top,
  // column q from the left (with the left reference, column 0 is the overhang column; see above).
  IntMatrix blocks;
  // The PSNR of the reference image against the reconstruction; none below 2 rows or 2 columns.
  std::optional<float> psnr;
  // Every method but kBlock: the per-pixel map and the other view's (imaging/matching.h), and the
  // seconds of each stage, the rendering and reconstruction as "render"; empty for kBlock, whose
  // blocks are above.
  PixelDisparities pixels{};
  // The pixels without a disparity, and those of them inside the PSNR's window (left out of it).
  std::int64_t invalidPixels = 0;
  std::int64_t psnrExcludedPixels = 0;
  // The run was stopped through options.control: blocks and psnr mean nothing, and the store's
  // disparity and ivr planes are as they were before the run (its images too).
  bool cancelled = false;
};

// The block run itself, the one both roads take: the search, the rendering and the reconstruction above
// (right reference) on four planes of rows x columns bytes laid out as an ImageStore's (right, left,
// disparity, ivr, one after the other: an ImageStore's bytes(), or a PlaneStore's at 256 x 256). Writes
// `blocks` over the ceil(R/b) x ceil(C/b) grid (other entries keep their content), then the disparity
// and ivr planes. Preconditions: CheckStereoOptions would accept the geometry (any border-bounded
// block size of SearchGreyDisparities is searched), `store` holds 4 R C bytes, `blocks` covers the grid.
// Example: the raw road's run is RunBlockMatching(planeStore.bytes(), 256, 256, b, SEARCH_RANGE, ...).
// With minDisparity the search's order is restricted to minDisparity..range (SearchGreyDisparities).
// With a control (imaging/run_control.h) the search reports its block rows, and a stop request ends it
// early: then the disparity and ivr planes are not touched and the result is false (true otherwise).
bool RunBlockMatching(std::span<std::uint8_t> store, int rows, int columns, int blockSize, int range,
                      IntMatrix& blocks, int threads = 0, std::optional<int> minDisparity = std::nullopt,
                      RunControl* control = nullptr);

// The run above. Reads store.right() and store.left() and writes store.disparity() and store.ivr()
// (with the left reference the planes are mirrored in place during the run and restored: the store is
// the run's alone until it returns). Throws std::invalid_argument with CheckStereoOptions's sentence,
// touching nothing, when that is not empty. Block rows, rendering and reconstruction are shared among
// options.threads threads where the image is large enough for that to pay; the result is the same for
// any thread count. Example: two uniform images give every block +S, the first shift tried.
StereoResult EstimateStereo(ImageStore& store, const StereoOptions& options);

// Every pixel's block disparity, rows x columns, the overhang blocks included, in the images' own
// orientation (with the left reference the grid starts at the right edge). Precondition: result comes
// from EstimateStereo on an R x C store with these options.
DisparityImage PerPixelDisparity(const StereoResult& result, int rows, int columns, const StereoOptions& options);

}  // namespace vora
