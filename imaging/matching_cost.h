// SPDX-License-Identifier: Apache-2.0
// Per-pixel matching costs: a byte for every pixel of the reference image and every shift searched.
//
// Each image is first turned into features (ComputeFeatures), then a row of costs compares the
// reference's features with the other image's, shifted:
// - kSad: the grey level; cost |a - b|.
// - kSobel: the horizontal Sobel response (top-right + 2 right + bottom-right) - (top-left + 2 left +
//   bottom-left), clipped to -cap..cap and stored plus cap (0..2 cap); cost |a - b| (at most 254).
// - kCensus (Zabih and Woodfill): one bit for every other pixel of the window (5 x 5 or 9 x 7, columns
//   x rows, centred), taken row by row from the top, left to right, set where that pixel is darker than
//   the centre; cost the number of bits that differ (at most 24 or 62).
// Reads outside the image repeat the nearest edge pixel, for the features' windows and for the shifted
// pixel alike: the shift d of reference column x compares with the other image's column
// clamp(x + d, 0, C - 1) (right reference) or clamp(x - d, 0, C - 1) (left reference).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.h"
#include "imaging/matching.h"

namespace vora {

struct CostFeatures {
  MatchCost cost = MatchCost::kSad;
  int rows = 0;
  int columns = 0;
  std::vector<std::uint8_t> bytes;  // kSad and kSobel: one a pixel, row-major
  std::vector<std::uint64_t> bits;  // kCensus: one a pixel, row-major
};

// The loops of the features and the costs for one instruction set: the baseline's ("scalar", the
// reference) and AVX2's (with the population count), one text compiled twice (matching_cost_loops.h).
struct CostKernel {
  const char* name;
  void (*censusFeatureRow)(const std::uint8_t* const* window, int halfWidth, int halfHeight, int columns,
                           std::uint64_t* out);
  void (*censusCosts)(const std::uint64_t* reference, const std::uint64_t* line, int origin, int step, int firstX,
                      int endX, int count, std::uint8_t* out, std::ptrdiff_t stride);
  void (*byteCosts)(const std::uint8_t* reference, const std::uint8_t* line, int origin, int step, int firstX,
                    int endX, int count, std::uint8_t* out, std::ptrdiff_t stride);
};
// The kernels this processor runs, the scalar one first, the preferred one last.
std::span<const CostKernel> SupportedCostKernels();
// The preferred one, or the one VORA_SEARCH_KERNEL names ("scalar", "avx2") when supported
// (RequestedKernel, imaging/kernel_choice.h).
const CostKernel& SelectedCostKernel();
#if defined(__x86_64__)
CostKernel Avx2CostKernel();
#endif

// Census rows are shared among up to `threads` threads (0: one per core) where the image is large.
CostFeatures ComputeFeatures(const GreyImage& image, MatchCost cost, int sobelCap, CensusWindow window,
                             const CostKernel& kernel, int threads);

// The shifts minDisparity .. minDisparity + count - 1 seen from `reference`.
struct ShiftWindow {
  int minDisparity = 0;
  int count = 1;
  ReferenceSide reference = ReferenceSide::kRight;
};

// The other image's values laid out for a run of pixels; reused between calls.
struct CostScratch {
  std::vector<std::uint64_t> bits;
  std::vector<std::uint8_t> bytes;
};

// Writes the costs of row r's pixels firstX..endX-1: pixel x's cost of shift minDisparity + k at
// out[x * stride + k], k < count; entries from count to stride - 1 are left alone. Preconditions: both
// features of one cost and one size, 0 <= r < rows, 0 <= firstX <= endX <= columns, stride >= count.
void CostRow(const CostFeatures& reference, const CostFeatures& other, int r, const ShiftWindow& window,
             std::uint8_t* out, int stride, int firstX, int endX, const CostKernel& kernel, CostScratch& scratch);

// The whole volume, R x C x count bytes, pixel (r, x)'s costs at (r * C + x) * count: CostRow row by row.
std::vector<std::uint8_t> CostVolume(const GreyImage& reference, const GreyImage& other, const StereoOptions& options,
                                     const CostKernel& kernel);

}  // namespace vora
