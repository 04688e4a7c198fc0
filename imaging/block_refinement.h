// SPDX-License-Identifier: Apache-2.0
// The block method's per-pixel refinement: each pixel takes, among the disparities of its own block and
// of the eight blocks around it, the one whose small window matches best. The block search puts one
// disparity on a whole block, so a block that straddles an object's edge gives the object's disparity to
// background pixels (or the reverse); the neighbouring blocks nearly always hold the right one.
//
// On two feature planes of rows x columns bytes, row-major (grey levels or the clipped Sobel responses of
// imaging/matching_cost.h), with `reference(x)` matching `other(x + d)` (the right reference's
// convention; the left reference's run mirrors both planes first, as the block run does), and the block
// grid of the search: blocks (p, q) of b x b pixels, ceil(R/b) x ceil(C/b) of them, block (p, q) holding
// disparity blocks[p][q]. For pixel (r, c) of block (p, q):
// - the candidates are the distinct disparities of the blocks (i, j) with |i - p| <= 1, |j - q| <= 1
//   inside the grid;
// - candidate d costs the sum over the 5 x 5 window around (r, c) of |reference(r', c') - other(r', c' + d)|,
//   every read outside an image repeating its nearest edge pixel (rows and columns clamped);
// - the least cost wins, the smallest d among equal costs.
// The result is whole disparities, every pixel with one. Rows of blocks are shared among up to `threads`
// threads (0: one per core) where the image is large; the result is the same for any count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/image.h"
#include "imaging/int_matrix.h"

namespace vora {

// The half width of the refinement's window: 5 x 5 pixels.
inline constexpr int kBlockRefineRadius = 2;

// The bytes RefineBlockDisparities allocates at most, beside the map it returns.
std::uint64_t BlockRefinementBytes(int rows, int columns, int blockSize, int range, int minDisparity);

// The loops the refinement runs: plain ones for the baseline instruction set, and the same text
// compiled for AVX2. Both give the same maps (the tests compare each with the literal version).
enum class RefineLoops { kBaseline, kAvx2 };
bool RefineLoopsSupported(RefineLoops loops);
// AVX2 where the processor has it, unless VORA_SEARCH_KERNEL is "scalar".
RefineLoops PreferredRefineLoops();

// The refinement above. `minDisparity` and `range` bound the grid's disparities (minDisparity <= d <=
// range). Throws std::invalid_argument when a plane is smaller than rows x columns, the grid smaller than
// ceil(R/b) x ceil(C/b), a disparity outside minDisparity..range, or loops this processor lacks.
DisparityImage RefineBlockDisparities(std::span<const std::uint8_t> reference, std::span<const std::uint8_t> other,
                                      int rows, int columns, int blockSize, const IntMatrix& blocks, int minDisparity,
                                      int range, int threads = 0, std::optional<RefineLoops> loops = std::nullopt);

}  // namespace vora
