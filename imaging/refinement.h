// SPDX-License-Identifier: Apache-2.0
// The per-pixel stages after aggregation: the winner with its uniqueness and sub-pixel steps, the other
// view's winners, the left-right check, the 3 x 3 median, the speckle filter and the background fill.
// Maps hold +infinity where a pixel has no disparity.
#pragma once

#include <cstdint>

#include "imaging/image.h"
#include "imaging/matching_cost.h"

namespace vora {

// One row's reference disparities from its aggregated costs: pixel x's cost of shift
// window.minDisparity + k at sums[x * stride + k]. For each pixel:
// - the winner k*, the least cost, the smallest k among equal ones;
// - with uniqueness u > 0, +infinity unless every k with |k - k*| > 1 has S(k) (100 - u) >= S(k*) 100;
// - with subPixel and 0 < k* < count - 1, a = S(k* - 1), b = S(k*), c = S(k* + 1), and a + c - 2b > 0:
//   minDisparity + k* + (float)(a - c) / (float)(2 (a + c - 2b)); otherwise minDisparity + k*.
void SelectRow(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int uniqueness,
               bool subPixel, float* out);

// The disparity of a pixel whose winner is k* = best, from its costs s (the sub-pixel step of SelectRow).
float WinnerDisparity(const std::uint16_t* s, int best, const ShiftWindow& window, bool subPixel);

// One row's disparities of the other view from the reference view's costs: other pixel xo's shift d
// costs S(x, d) with x = xo - d (right reference) or xo + d (left reference), for the x inside the row;
// the least wins, the smallest d among equal ones; +infinity where no x is inside. Whole shifts, for the
// other pixels firstXo..endXo-1 (out[xo]); sums holds the whole row of `columns` pixels.
void SelectOtherRow(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int firstXo,
                    int endXo, float* out);

// std::lround(d) for a finite d of magnitude below 2^31, inline: the nearest whole number, halves away
// from zero. d + 0.5 is exact in double wherever it could reach a whole number, so the truncation is
// lround's result; the library's call costs more than the rest of a pass over a map.
inline long RoundedShift(float d) { return static_cast<long>(static_cast<double>(d) + (d < 0 ? -0.5 : 0.5)); }

// Invalidates each reference pixel x whose disparity d leads to the other pixel xo = x + round(d)
// (right reference) or x - round(d) (left), round to nearest with halves away from zero, that lies
// outside the image, has no disparity, or has one differing from d by more than `tolerance`. Rows are
// shared among up to `threads` threads (0: one per core) where the map is large.
void LeftRightCheck(DisparityImage& reference, const DisparityImage& other, ReferenceSide side, int tolerance,
                    int threads = 1);

// Each pixel with a disparity takes the median of the disparities in its 3 x 3 window (the part inside
// the image, pixels without one left out; of an even count, the lower middle); the others keep none.
// Rows are shared among up to `threads` threads (0: one per core) where the map is large.
DisparityImage Median3x3(const DisparityImage& map, int threads = 1);

// Invalidates every region of at most maxSize pixels: a region is a largest set of pixels with
// disparities joined by steps to the four nearest neighbours between disparities at most maxDifference
// apart. maxSize 0 changes nothing.
void FilterSpeckles(DisparityImage& map, int maxSize, float maxDifference);

// Each pixel without a disparity takes the smaller of the nearest disparities to its left and to its
// right in its row, or the one there is; a row without any keeps none. Rows are shared among up to
// `threads` threads (0: one per core) where the map is large.
void FillBackground(DisparityImage& map, int threads = 1);

}  // namespace vora
