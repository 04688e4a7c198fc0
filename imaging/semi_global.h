// SPDX-License-Identifier: Apache-2.0
// Semi-global aggregation of per-pixel costs (Hirschmuller, 2008).
//
// Along a path r, pixel p's cost of shift k is
//   L(p, k) = C(p, k) + min(L(q, k), L(q, k - 1) + P1, L(q, k + 1) + P1, min_i L(q, i) + P2) - min_i L(q, i)
// with q the previous pixel on the path; where q lies outside the image, L(p, k) = C(p, k). Terms of
// k - 1 and k + 1 outside 0..D-1 take no part. The aggregated cost is S(p, k) = the sum of L over the
// paths. With the adaptive P2 the P2 of pixel p is max(P1, P2 / |I(p) - I(q)|) (integer division) and
// P2 where I(p) = I(q), I the reference grey image. Every L is at most 255 + P2 and S at most
// 8 (255 + P2), so with P2 <= kMaxPenalty the 16-bit arithmetic never saturates.
//
// The paths, as the step from q to p (rows, columns): the first five are those one top-to-bottom sweep
// follows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.h"

namespace vora {

class RunControl;

struct PathStep {
  int rows;
  int columns;
};

inline constexpr std::array<PathStep, 8> kPathSteps = {{
    {0, 1},    // from the left
    {0, -1},   // from the right
    {1, 1},    // from the upper left
    {1, 0},    // from above
    {1, -1},   // from the upper right
    {-1, -1},  // from the lower right
    {-1, 0},   // from below
    {-1, 1},   // from the lower left
}};

// Costs rounded up to whole vectors: the aggregation's rows hold count costs of a pixel in
// PaddedShifts(count) entries.
int PaddedShifts(int count);

struct PathPenalties {
  int p1 = 0;
  int p2 = 0;
  bool adaptive = false;
};

// One pixel's step along a path, over its D costs: out[k] = L(p, k) from cost[k] = C(p, k) and
// previous[k] = L(q, k), k < D, with previousMin the least of previous[0..D-1]; sum[k] += out[k] for
// k < D; returns the least out[k]. previous[-1] and previous[D .. PaddedShifts(D)] read as 0xFFFF, and
// the kernel writes out[D .. PaddedShifts(D) - 1] as 0xFFFF so that out can be the next previous.
// cost and sum hold PaddedShifts(D) entries.
using PathStepKernel = std::uint16_t (*)(const std::uint8_t* cost, const std::uint16_t* previous,
                                         std::uint16_t previousMin, std::uint16_t* out, std::uint16_t* sum,
                                         int count, int p1, int p2);
std::uint16_t PathStepScalar(const std::uint8_t* cost, const std::uint16_t* previous, std::uint16_t previousMin,
                             std::uint16_t* out, std::uint16_t* sum, int count, int p1, int p2);
#if defined(__x86_64__)
std::uint16_t PathStepAvx2(const std::uint8_t* cost, const std::uint16_t* previous, std::uint16_t previousMin,
                           std::uint16_t* out, std::uint16_t* sum, int count, int p1, int p2);
#endif

struct PathKernel {
  const char* name;
  PathStepKernel step;
};
// The kernels this processor runs, the scalar one first, the preferred one last.
std::span<const PathKernel> SupportedPathKernels();
// The preferred one, or the one VORA_SEARCH_KERNEL names ("scalar", "avx2") when supported
// (RequestedKernel, imaging/kernel_choice.h).
const PathKernel& SelectedPathKernel();

// The aggregation a row at a time, top to bottom for the first five paths (Forward), then, for the
// other three, bottom to top (Backward). Each call adds the row's L of its paths into sums (C pixels of
// PaddedShifts(count) entries, pixel x at x * PaddedShifts(count)). `costs` is the row's costs in the
// same layout. Rows go in order: Forward for 0, 1, ..., R-1, then Backward for R-1, ..., 0, on the
// calling thread; a path left out of `paths` is skipped.
class PathAggregator {
 public:
  PathAggregator(const GreyImage& reference, int count, PathPenalties penalties, std::span<const int> paths,
                 const PathKernel& kernel, int threads);
  void Forward(int r, const std::uint8_t* costs, std::uint16_t* sums);
  void Backward(int r, const std::uint8_t* costs, std::uint16_t* sums);

  // Every path over the whole image at once: costs and sums hold R rows of the layout above, one after
  // the other. The horizontal paths go a row to a thread; the others a path at a time, in bands of
  // whole paths. An aggregator does one of this or the rows above.
  // With a control, each of the (up to) seven steps (the horizontal paths, then each other path) is a
  // unit of `units`, and a stop between steps returns false, the sums unfinished.
  bool AggregateAll(const std::uint8_t* costs, std::uint16_t* sums, RunControl* control = nullptr,
                    std::int64_t units = 0);

  // Bytes the aggregator holds for a given width and shift count.
  static std::uint64_t MemoryBytes(int columns, int count);

 private:
  void Row(int r, const std::uint8_t* costs, std::uint16_t* sums, bool forward);
  void Horizontal(int r, const std::uint8_t* costs, std::uint16_t* sums, int step, std::uint16_t* line) const;
  void Vertical(int r, std::span<const int> paths, const std::uint8_t* costs, std::uint16_t* sums, int firstColumn,
                int endColumn);
  void PathInBands(int path, const std::uint8_t* costs, std::uint16_t* sums) const;
  int P2(const std::uint8_t* here, const std::uint8_t* before) const;

  const GreyImage& m_reference;
  int m_count;
  int m_stride;  // PaddedShifts(count) + the guard entries on either side
  PathPenalties m_penalties;
  std::array<bool, 8> m_paths{};
  PathStepKernel m_step;
  int m_threads;
  // Per vertical or diagonal path, two rows of L and of their minima: row r in slot r & 1, so the row
  // before it on the path (r - 1 or r + 1) is in the other.
  std::array<std::array<std::vector<std::uint16_t>, 2>, 8> m_rowL;
  std::array<std::array<std::vector<std::uint16_t>, 2>, 8> m_rowMin;
  std::vector<std::uint16_t> m_start;  // L of a pixel before the path's first: 0, guards 0xFFFF
  // Two steps' L of a horizontal path: the previous and the current pixel.
  std::vector<std::uint16_t> m_line;
};

// Every path of `paths` over a whole volume: costs R x C x count bytes (pixel (r, x) at
// (r C + x) count), the result S the same layout in 16 bits, by AggregateAll (wholeImage) or by the
// rows one at a time. For the tests and the benchmarks.
std::vector<std::uint16_t> AggregateVolume(std::span<const std::uint8_t> costs, const GreyImage& reference,
                                           int count, PathPenalties penalties, std::span<const int> paths,
                                           const PathKernel& kernel, int threads, bool wholeImage);

}  // namespace vora
