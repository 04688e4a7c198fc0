// SPDX-License-Identifier: Apache-2.0
// Block-matching disparity search.
//
// The right image is cut into square blocks of b x b pixels; for each block the search tries the
// horizontal shifts +range, +range-1, ..., 0, then -(range-1), ..., -1 (with range 32: 64 shifts,
// -31 to +32) and records the one at which the same-sized block of the left image has the least mean
// absolute difference. Ties keep the shift tried first. Both images come in as padded matrices made by
// ExtendBorder, so blocks that overhang the image edge, and shifted blocks, read replicated pixels.
//
// Geometry, with R x C the image, W the border and S the range: ceil(R/b) x ceil(C/b) blocks, block
// (p, q) covering image rows p*b.. and columns q*b..; a disparity d means that the left block starts d
// columns to the right of the right block. The padded matrices are (R + 2W) x (C + 2W).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/int_matrix.h"
#include "imaging/plane.h"

namespace vora {

class RunControl;

// The largest shift searched; shifts run from -(SEARCH_RANGE - 1) to +SEARCH_RANGE.
inline constexpr int SEARCH_RANGE = 32;
// The width of the replicated margin around each image.
inline constexpr int BORDER_WIDTH = 48;

// The sum of |a(i, j) - b(i, j)| over rows i < height and columns j < width, summed in double, then
// divided by width and then by height. Each difference is taken exactly (in 64 bits), so values anywhere
// in the 32-bit range give the true distance. Precondition: a and b have at least height rows and width
// columns, width and height >= 1. Example: a = {{0, 10}}, b = {{5, 5}}, width 2, height 1 gives 5.0.
// The search does not call it on copies of every block and shift: it forms the same mean from an exact
// integer sum read in place, or, for grey levels, ranks by the integer sums themselves (same order).
double MeanAbsDiff(const IntMatrix& a, const IntMatrix& b, int width, int height);

// Whether the search of an R x C image (rows, columns) padded by `border` can use blocks of blockSize
// without reading outside the padded matrices: b >= 1, the row overhang b * ceil(R/b) - R at most the
// border, range - 1 at most the border, the column overhang plus the range at most the border. Also
// false for rows or columns < 1, border < 0, range < 1, or padded sizes beyond int. With the fixed
// geometry the admissible sizes are those of AdmissibleBlockSizes(); 0, 21, 273 and negatives are not.
bool IsAdmissibleBlockSize(int blockSize, int rows = IMAGE_SIDE, int columns = IMAGE_SIDE,
                           int border = BORDER_WIDTH, int range = SEARCH_RANGE);

// The admissible block sizes of the fixed geometry (256 x 256, BORDER_WIDTH, SEARCH_RANGE), ascending:
// 1 to 20, 22, 24, ..., 256 to 272; 73 sizes.
std::vector<int> AdmissibleBlockSizes();

// AdmissibleBlockSizes() for a message, runs of three or more as "a-b":
// "1-20, 22, 24, 26, 27, 29, 30, 32-34, 37, 38, 43-45, 52-54, 64-68, 86-90, 128-136, 256-272".
std::string AdmissibleBlockSizesText();

// Writes disparity (p, q), block row first, for every block of the grid; other entries keep their
// content. paddedRight and paddedLeft are ExtendBorder results, (rows + 2 border) x (columns + 2 border).
// The result is exactly that of trying each shift in order on copies of the blocks with MeanAbsDiff and
// keeping a shift only when its cost is strictly below the best so far, starting from a best cost of
// 4161600.0 (255 * 255 * 64), so that a block whose every cost reaches 4161600.0 keeps its entry. Grey
// levels (0 to 255) are searched by SearchGreyDisparities, whose integer sums of absolute differences
// order the shifts exactly as MeanAbsDiff does; other values by the same definition read in place, from
// exact integer sums (equal to MeanAbsDiff's double sums below 2^53: blocks of fewer than 1448 pixels a
// side). Only the image inside the margins is read: the margins repeat its edges.
// Throws std::invalid_argument, writing nothing, when the block size is not admissible
// (IsAdmissibleBlockSize) or a matrix has the wrong size (disparity needs at least ceil(rows/b) rows and
// ceil(columns/b) columns). Example: two uniform images give every block +range, the first shift tried.
void SearchDisparities(const IntMatrix& paddedRight, const IntMatrix& paddedLeft, IntMatrix& disparity,
                       int rows, int columns, int blockSize, int border, int range);

// SearchDisparities on the images themselves, as ExtendBorder would pad them with `border`: the same
// entries, written and left alone alike, and no padded matrix is made. right and left need at least rows x columns elements. Throws std::invalid_argument,
// writing nothing, where SearchDisparities would, or for an image matrix smaller than rows x columns.
void SearchImageDisparities(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows,
                            int columns, int blockSize, int border, int range);

// The search of two grey images of any size, straight from their bytes: right and left are rows x
// columns bytes each, row-major (an ImageStore's planes). Writes entry (p, q) for every block of the
// ceil(rows / b) x ceil(columns / b) grid, exactly as SearchDisparities does on the images padded by
// ExtendBorder with any border that absorbs every read (the border changes no result: it only repeats
// edge pixels). Any block size from 1 and any range from 1 that the kernels take (detail::kMaxShifts
// shifts) can be searched; block rows are shared among up to `threads` threads of the shared pool (0:
// one per core), where the work pays for them, and the result is the same for any thread count.
// Throws std::invalid_argument, writing nothing, for rows, columns, blockSize or range below 1, threads
// below 0, a range beyond the kernels, an image smaller than rows x columns or a disparity matrix
// smaller than the grid.
// With minDisparity the shifts are the same order restricted to minDisparity..range (-(range - 1) to
// range; std::invalid_argument outside): for 0 that is +range down to 0, for 3 +range down to 3, for
// -2 +range down to 0 then -2, -1.
// With a control (imaging/run_control.h), each finished block row is a unit of ceil(rows / b) (a block of
// the grid, for the search without byte rows), and a stop request leaves the rows not yet begun
// unwritten.
void SearchGreyDisparities(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left, int rows,
                           int columns, int blockSize, int range, IntMatrix& disparity, int threads = 0,
                           std::optional<int> minDisparity = std::nullopt, RunControl* control = nullptr);

}  // namespace vora

namespace vora::detail {

// SearchGreyDisparities without byte rows, for blocks so much taller or wider than the image that the
// kernels' rows would not fit in memory: the same entries, from integer sums read straight from the
// planes, each row past the image or column past its edge counted once per repetition instead of
// copied. Far slower than the kernels on ordinary blocks; public for the tests, which prove it equal.
// Preconditions: those SearchGreyDisparities checks.
void SearchGreyDisparitiesInPlace(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left,
                                  int rows, int columns, int blockSize, int range, IntMatrix& disparity,
                                  int threads = 0, std::optional<int> minDisparity = std::nullopt,
                                  RunControl* control = nullptr);

}  // namespace vora::detail
