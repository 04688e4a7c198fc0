// SPDX-License-Identifier: Apache-2.0
// The literal per-pixel matcher: each stage of imaging/matching.h written out as its definition, on
// plain vectors of int and float, slow on purpose. Volumes are R x C x D, pixel (r, c)'s shift index k
// at (r C + c) D + k; maps hold +infinity where a pixel has no disparity.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/int_matrix.h"
#include "imaging/matching.h"

namespace vora::test_support {

// The costs of every pixel and shift: each reference pixel's feature compared with the other image's
// pixel at the shifted column, every read outside an image clamped to its edge. Census is Zabih and
// Woodfill's: the number of window pixels whose order against the window's centre differs between the
// two windows. Takes options.cost, sobelCap, census, range, MinDisparity(options) and reference.
std::vector<int> LiteralCosts(const GreyImage& reference, const GreyImage& other, const StereoOptions& options);

// One path's L over the volume, by the recurrence of Hirschmuller (2008) in the path's own order: for
// the step (rows, columns) from the previous pixel q = (r - rows, c - columns) to p.
std::vector<int> LiteralPath(const std::vector<int>& costs, const GreyImage& reference, int count, int stepRows,
                             int stepColumns, int p1, int p2, bool adaptive);

// The sum of LiteralPath over the given paths (indices into kPathSteps).
std::vector<int> LiteralAggregate(const std::vector<int>& costs, const GreyImage& reference, int count,
                                  const std::vector<int>& paths, int p1, int p2, bool adaptive);

// The winner of every pixel, the uniqueness check and the sub-pixel parabola (imaging/refinement.h).
DisparityImage LiteralSelect(const std::vector<int>& sums, int rows, int columns, int minDisparity, int count,
                             int uniqueness, bool subPixel);

// The other view's winners from the same sums.
DisparityImage LiteralOther(const std::vector<int>& sums, int rows, int columns, int minDisparity, int count,
                            ReferenceSide side);

DisparityImage LiteralLeftRight(const DisparityImage& reference, const DisparityImage& other, ReferenceSide side,
                                int tolerance);
DisparityImage LiteralMedian(const DisparityImage& map);
DisparityImage LiteralSpeckles(const DisparityImage& map, int maxSize, float maxDifference);
// The background fill's literal version is LiteralFillBackground (tests/common/literal_fill.h).

// The block method's search of two grey images (rows x columns bytes) with a minimum disparity: for
// every b x b block, reading both images clamped to their edges, the shifts +range down to 0, then
// -(range - 1) up to -1, those below minDisparity left out, each costed by the mean absolute difference
// in double, a shift kept only when strictly below the best so far (starting above any grey cost).
IntMatrix LiteralWindowSearch(const std::vector<std::uint8_t>& right, const std::vector<std::uint8_t>& left, int rows,
                              int columns, int blockSize, int range, int minDisparity);

// The whole pipeline of MatchPixels from the stages above, with the options' defaults resolved.
PixelDisparities LiteralMatch(const GreyImage& right, const GreyImage& left, const StereoOptions& options);

}  // namespace vora::test_support
