// SPDX-License-Identifier: Apache-2.0
// The literal reference: the estimation exactly as the design words it, slow on purpose.
//
// The shipped search and run are proven equal to these functions, element for element and byte for
// byte; the benchmarks measure them side by side. Nothing here is tuned: every block and every shift
// is copied into b x b matrices and costed with MeanAbsDiff in double, with the shifts in trial order
// and a strict-improvement rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "imaging/int_matrix.h"
#include "imaging/plane.h"

namespace vora::test_support {

// Allocates the two padded matrices, extends both borders and runs LiteralSearchPadded.
void LiteralSearch(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows, int columns,
                   int blockSize, int border, int range);

// The search proper, on padded matrices: for every block, column of blocks by column, the shifts
// +range down to 0, then -(range - 1) up to 0, each block and its shifted twin copied into b x b
// matrices and costed with MeanAbsDiff; the best cost starts at 4161600.0 and is replaced only when
// strictly greater than the new cost, and the entry ((y - border) / b, (x - border) / b) takes the
// shift at each improvement. Same preconditions as SearchDisparities (unchecked here).
void LiteralSearchPadded(const IntMatrix& paddedRight, const IntMatrix& paddedLeft, IntMatrix& disparity,
                         int rows, int columns, int blockSize, int border, int range);

// LiteralSearch, then the rendering and the flat-read reconstruction over the n = 256 / b grid, then
// "result.raw" (ivr) and "disparity_result.raw" (disparity) in outputDir with fopen "wb", fwrite, fclose.
void LiteralEstimate(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows,
                     int columns, int blockSize, int border, int range, PlaneStore& store,
                     const std::filesystem::path& outputDir);

struct LiteralStereoResult {
  IntMatrix blocks;  // ceil(R/b) x ceil(C/b), as the user sees them
  std::optional<float> psnr;
};

// The run of any size, range and reference as worded in imaging/stereo.h, on `store`: the four planes
// of rows x columns bytes, right, left, disparity, ivr, one after the other (4 R C bytes).
// The right reference: both planes made into matrices, LiteralSearch with `border`, the rendering and
// the flat-read reconstruction pixel by pixel over the floor(R/b) x floor(C/b) blocks, the PSNR of the
// right plane against the ivr plane from the sum over rows 0..R-2 and columns 0..C-2.
// The left reference: a new store of the four planes mirrored left to right with right and left
// swapped, the right reference's run on it, its disparity and ivr planes mirrored back into `store`,
// the block columns reversed, and the PSNR of the left plane against the ivr plane.
LiteralStereoResult LiteralStereo(std::span<std::uint8_t> store, int rows, int columns, int blockSize,
                                  int border, int range, bool leftReference);

}  // namespace vora::test_support
