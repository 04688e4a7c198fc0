// SPDX-License-Identifier: Apache-2.0
#include "imaging/estimation.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "imaging/block_search.h"
#include "imaging/reconstruction.h"
#include "imaging/stereo.h"

namespace vora {
namespace {

Error BlockSizeRefused(int blockSize) {
  return Error::Invalid("block size " + std::to_string(blockSize) + " is not admissible; the admissible sizes are " +
                        AdmissibleBlockSizesText());
}

bool CoversImage(const IntMatrix& m, int rows, int columns) {
  return m.rows() >= rows && m.columns() >= columns;
}

// Everything the phases would otherwise throw on, or read outside their matrices for, is refused here,
// before the first write. The side is fixed because the reconstruction reads the store's planes, which
// have that side, and renders entries the search must have written.
Status Admissible(const IntMatrix& right, const IntMatrix& left, const IntMatrix& disparity, int rows,
                  int columns, int blockSize, int border, int range) {
  if (rows != IMAGE_SIDE || columns != IMAGE_SIDE) {
    return Error::Invalid("the raw road's run takes 256 x 256 pixels, not " + std::to_string(columns) + " x " +
                          std::to_string(rows));
  }
  // A margin wider than the image would only repeat its corners; the bound also keeps the range, which
  // the border must hold, small enough for the reconstruction's reads to stay in the neighbouring planes.
  if (border > IMAGE_SIDE) return Error::Invalid("border " + std::to_string(border) + " is wider than the image");
  if (!IsAdmissibleBlockSize(blockSize, rows, columns, border, range)) return BlockSizeRefused(blockSize);
  const int gridSide = (IMAGE_SIDE + blockSize - 1) / blockSize;
  if (!CoversImage(right, rows, columns) || !CoversImage(left, rows, columns) ||
      !CoversImage(disparity, gridSide, gridSide)) {
    return Error::Invalid("an image matrix or the disparity matrix is smaller than the run needs");
  }
  return {};
}

// Every phase but the files. The border extension and the search are one step: the search reads the
// images clamped to their edges, as ExtendBorder pads them. The rendering and the reconstruction are the
// engine's, on this store's bytes.
void RunPhases(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows, int columns,
               int blockSize, int border, int range, PlaneStore& store) {
  SearchImageDisparities(right, left, disparity, rows, columns, blockSize, border, range);
  RenderBlockDisparities(disparity, blockSize, range, store.disparity(), IMAGE_SIDE, IMAGE_SIDE);
  ReconstructFromBlocks(disparity, blockSize, store.bytes(), IMAGE_SIDE, IMAGE_SIDE);
}

}  // namespace

Status EstimateDisparityInStore(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows,
                                int columns, int blockSize, int border, int range, PlaneStore& store) {
  if (Status admissible = Admissible(right, left, disparity, rows, columns, blockSize, border, range); !admissible) {
    return admissible;
  }
  RunPhases(right, left, disparity, rows, columns, blockSize, border, range, store);
  return {};
}

void PlaneToMatrix(ConstPlaneSpan plane, IntMatrix& matrix) {
  if (matrix.rows() != IMAGE_SIDE || matrix.columns() != IMAGE_SIDE)
    matrix = IntMatrix(IMAGE_SIDE, IMAGE_SIDE);
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    const std::uint8_t* from = plane.data() + r * IMAGE_SIDE;
    std::int32_t* to = matrix[r];
    for (int c = 0; c < IMAGE_SIDE; ++c) to[c] = from[c];
  }
}

Status RunEstimationInStore(PlaneStore& store, int blockSize, EstimationScratch& scratch) {
  // With the fixed geometry the block size is all that EstimateDisparityInStore's checks could refuse;
  // refusing here spares the allocations.
  if (!IsAdmissibleBlockSize(blockSize)) return BlockSizeRefused(blockSize);
  // Cleared, so that a reused matrix is exactly the new one of a single run.
  if (scratch.disparity.rows() == IMAGE_SIDE && scratch.disparity.columns() == IMAGE_SIDE) {
    std::fill_n(scratch.disparity[0], IMAGE_SIDE * IMAGE_SIDE, 0);
  } else {
    scratch.disparity = IntMatrix(IMAGE_SIDE, IMAGE_SIDE);
  }
  // The planes are grey levels, so the matrices of EstimateDisparity would only be narrowed back to them:
  // the engine's block run reads the store itself.
  RunBlockMatching(store.bytes(), IMAGE_SIDE, IMAGE_SIDE, blockSize, SEARCH_RANGE, scratch.disparity);
  return {};
}

Status RunEstimationInStore(PlaneStore& store, int blockSize) {
  EstimationScratch scratch;
  return RunEstimationInStore(store, blockSize, scratch);
}

}  // namespace vora
