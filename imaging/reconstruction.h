// Disparity rendering and view reconstruction over the rendered grid.
//
// The rendered grid is n x n blocks with n = IMAGE_SIDE / blockSize (integer division): image rows and
// columns 0 to n * blockSize - 1. Only that square of the output plane is written; the rest keeps its
// bytes (for blocks above IMAGE_SIDE n is 0 and nothing is written). Disparity entry (p, q) belongs to
// block row p, block column q.
#pragma once

#include <cstdint>

#include "imaging/int_matrix.h"
#include "imaging/plane.h"

namespace vora {

// The grey level of disparity d: d * 255 / (2 * range) + 128 with truncating integer division, low 8
// bits kept. With range 32: -31 -> 5, -1 -> 125, 0 -> 128, 1 -> 131, 32 -> 255. Precondition: range >= 1.
std::uint8_t DisparityGrey(int disparity, int range);

// Sets every pixel of block (p, q) of the rendered grid in `out` to DisparityGrey(entry (p, q), range).
// Throws std::invalid_argument, writing nothing, for blockSize or range < 1 or a disparity matrix
// smaller than n x n.
void RenderDisparity(const IntMatrix& disparity, int blockSize, int range, PlaneSpan out);

// Sets store.ivr() at (r, c) of the rendered grid to the store byte at flat offset r * 256 + c + d from
// the start of the left plane, d being the entry of the pixel's block. The read is not clamped to the
// row: it runs on into the next or previous row of the left plane, before row 0 into the end of the
// right plane and past row 255 into the start of the disparity plane. Example: r = 0, c = 2, d = -5
// reads the right plane at row 255, column 253. Throws std::invalid_argument, writing nothing, for
// blockSize < 1, a matrix smaller than n x n, or an entry of the grid beyond +-PLANE_BYTES (which could
// leave the store).
void ReconstructView(const IntMatrix& disparity, int blockSize, PlaneStore& store);

}  // namespace vora
