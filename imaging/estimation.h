// SPDX-License-Identifier: Apache-2.0
// The raw road's estimation run: border extension, block search, rendering and reconstruction.
//
// The raw road's entry points onto the engine's block run (RunBlockMatching, imaging/stereo.h) at the
// fixed geometry. Phases, each complete before the next: the border extension of both image matrices and
// the search into `disparity` (SearchImageDisparities: the images read clamped, as ExtendBorder pads them);
// RenderDisparity into store.disparity(); ReconstructView into store.ivr(). The right and left matrices
// and planes are only read. Rendering and reconstruction cover the n x n block grid with
// n = IMAGE_SIDE / blockSize. The result files of a run are imageio/'s (imageio/result_files.h): these
// forms write none, and callers that keep the planes (a sequence of frames) write their results later.
#pragma once

#include "imaging/int_matrix.h"
#include "imaging/plane.h"
#include "imaging/result.h"

namespace vora {

// The run, as above. `right` and `left` are the image matrices (the conversions of store.right() and
// store.left(), which the reconstruction reads), at least rows x columns; `disparity` needs at least
// ceil(rows / blockSize) x ceil(columns / blockSize) entries.
// Refused, before anything is read or written: rows or columns other than IMAGE_SIDE (the planes have
// that side), a block size that IsAdmissibleBlockSize rejects (0, negative, 21, 50, above 272 with the
// fixed geometry), border above IMAGE_SIDE, a matrix too small: an Error (kInvalidArgument) that says
// which, and nothing read or written. Example: two uniform images with block 16 give a disparity plane of
// 255 throughout.
Status EstimateDisparityInStore(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity,
                                           int rows, int columns, int blockSize, int border, int range,
                                           PlaneStore& store);

// Makes `matrix` the IMAGE_SIDE x IMAGE_SIDE matrix of the plane: element (r, c) is byte r * 256 + c,
// taken unsigned (0..255). A matrix of another size is replaced by one of the right size.
void PlaneToMatrix(ConstPlaneSpan plane, IntMatrix& matrix);

// The run as the desktop program starts it: EstimateDisparityInStore on the matrices of store.right()
// and store.left(), a new IMAGE_SIDE x IMAGE_SIDE disparity matrix, BORDER_WIDTH and SEARCH_RANGE. The
// planes are searched as they are, with no matrices made: the result is the same. Safe to call from
// several threads at once on different stores.
Status RunEstimationInStore(PlaneStore& store, int blockSize);

// The disparity matrix of one run, kept by a caller that makes many runs in a row (a worker of a
// sequence), so that the runs reuse it rather than each allocate and free a quarter of a megabyte. A new
// one is empty.
struct EstimationScratch {
  IntMatrix disparity;
};

// RunEstimationInStore in `scratch`'s matrix, sized on first use: the same planes byte for byte as a
// run on a new matrix, whatever runs used the scratch before. Afterwards scratch.disparity holds the
// block disparities. Use one scratch per thread.
Status RunEstimationInStore(PlaneStore& store, int blockSize, EstimationScratch& scratch);

}  // namespace vora
