// SPDX-License-Identifier: Apache-2.0
// Disparity rendering and view reconstruction over the rendered grid: the one rendering and the one
// reconstruction of both roads.
//
// A store here is four planes of rows x columns bytes one after the other, right, left, disparity, ivr
// (an ImageStore's bytes, or a PlaneStore's at 256 x 256). The rendered grid is floor(rows / b) x
// floor(columns / b) blocks: image rows 0 to floor(rows / b) * b - 1 and the same for the columns. Only
// that part of the output plane is written; the rest keeps its bytes (for blocks above the image's side
// nothing is written). Disparity entry (p, q) belongs to block row p, block column q.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/int_matrix.h"
#include "imaging/plane.h"

namespace vora {

// The grey level of disparity d: d * 255 / (2 * range) + 128 with truncating integer division, low 8
// bits kept. With range 32: -31 -> 5, -1 -> 125, 0 -> 128, 1 -> 131, 32 -> 255. Precondition: range >= 1.
std::uint8_t DisparityGrey(int disparity, int range);

// Sets every pixel of block (p, q) of the rendered grid of the rows x columns plane to
// DisparityGrey(entry (p, q), range). Block rows are shared among up to `threads` threads of the shared
// pool (0: one per core) where the plane is large; the result is the same for any count.
// Preconditions: blockSize and range >= 1, `blocks` covers the grid, `plane` holds rows x columns bytes.
void RenderBlockDisparities(const IntMatrix& blocks, int blockSize, int range, std::span<std::uint8_t> plane,
                            int rows, int columns, int threads = 1);

// Sets the ivr plane of `store` at (r, c) of the rendered grid to the store byte at flat offset
// r * columns + c + d from the start of the left plane, d being the entry of the pixel's block. The read
// is not clamped to the row: it runs on into the next or previous row of the left plane, before row 0
// into the end of the right plane and past the last row into the start of the disparity plane (write
// that first). Threads as above. Preconditions: blockSize >= 1, `blocks` covers the grid, `store` holds
// 4 x rows x columns bytes, every entry of the grid within +-rows x columns (so every read stays between
// the start of the right plane and the end of the disparity plane).
void ReconstructFromBlocks(const IntMatrix& blocks, int blockSize, std::span<std::uint8_t> store, int rows,
                           int columns, int threads = 1);

// RenderBlockDisparities on a 256 x 256 plane, checked: throws std::invalid_argument, writing nothing,
// for blockSize or range < 1 or a disparity matrix smaller than the n x n grid, n = IMAGE_SIDE / blockSize.
void RenderDisparity(const IntMatrix& disparity, int blockSize, int range, PlaneSpan out);

// ReconstructFromBlocks on the raw road's store, checked. Example: r = 0, c = 2, d = -5 reads the right
// plane at row 255, column 253. Throws std::invalid_argument, writing nothing, for blockSize < 1, a
// matrix smaller than n x n, or an entry of the grid beyond +-PLANE_BYTES (which could leave the store).
void ReconstructView(const IntMatrix& disparity, int blockSize, PlaneStore& store);

}  // namespace vora
