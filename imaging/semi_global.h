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
#include <functional>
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

// How many threads a sweep over an R x C image of `count` shifts takes, of up to `threads` (0: one per
// core): the same figure for the run and for its memory estimate.
int SweepParticipants(int rows, int columns, int count, int threads);

// The aggregation over batches of rows. With paths from below, in two passes: the paths from above
// alone top to bottom, keeping their L at the end of every batch, then every path bottom to top, each
// batch's paths from above started again where the first pass left them; otherwise in one pass, top
// to bottom. A pass goes a batch at a time: its rows are begun a row to a thread (costs, sums, the
// horizontal paths), its vertical and diagonal paths go in strips of columns, each strip remaking the
// columns of its neighbours that its diagonals read so that no strip waits on another, and its rows
// are finished a row to a thread. So every row's sums are the same at every thread count; only which
// thread makes which call varies.
class PathAggregator {
 public:
  PathAggregator(const GreyImage& reference, int count, PathPenalties penalties, std::span<const int> paths,
                 const PathKernel& kernel, int threads);

  // Row r's costs, written into C pixels of PaddedShifts(count) bytes (pixel x at x * PaddedShifts(count);
  // the padding past the count is 0 and may stay so). Row sums are C pixels of PaddedShifts(count)
  // 16-bit entries.
  using RowCosts = std::function<void(int r, std::uint8_t* costs)>;
  // Sets row r's sums before the paths add to them and says where they are: in `own`, the
  // aggregator's buffer for the row, or anywhere else the caller keeps them until the row's finish.
  using BeginRow = std::function<std::uint16_t*(int r, std::uint16_t* own)>;
  using FinishRow = std::function<void(int r, const std::uint16_t* sums)>;

  // Every path. costs(r, ...) is called for each row once a pass (twice with paths from below); in the
  // last pass, for each row in this order: its costs, begin(r, ...), the paths add their L into the
  // sums, finish(r, sums) with the sums of every path. The callbacks run on several threads at once,
  // each for its own row. With a control, a stop (looked at before each task) ends the aggregation
  // early and Aggregate returns false.
  bool Aggregate(const RowCosts& costs, const BeginRow& begin, const FinishRow& finish,
                 RunControl* control = nullptr) const;

  // Bytes an aggregation holds at most on `participants` threads for an image of a given size and
  // shift count, with or without paths from below.
  static std::uint64_t MemoryBytes(int rows, int columns, int count, int participants, bool fromBelow);

 private:
  // The vertical and diagonal paths of one direction over the rows of a batch, for one strip of columns.
  struct StripRun {
    int firstRow = 0;
    int count = 0;
    bool down = true;  // from above, the batch's rows top to bottom; else from below
    std::span<const int> paths;
    std::span<std::uint8_t* const> costs;  // the batch's rows, top to bottom
    std::span<std::uint16_t* const> sums;  // likewise, or none: the L is only carried on
    // L and minima of the row before the batch on the paths' way (each path's C pixels in turn, a slot
    // a pixel), or null for the image's first; and where the batch's last row's go, or null.
    const std::uint16_t* beforeL = nullptr;
    const std::uint16_t* beforeMin = nullptr;
    std::uint16_t* keptL = nullptr;
    std::uint16_t* keptMin = nullptr;
  };
  void Strip(const StripRun& run, int strip, int strips) const;
  void Horizontal(int r, const std::uint8_t* costs, std::uint16_t* sums, int step, std::uint16_t* line) const;
  int P2(const std::uint8_t* here, const std::uint8_t* before) const;

  const GreyImage& m_reference;
  int m_count;
  int m_stride;  // PaddedShifts(count) + the guard entries on either side
  PathPenalties m_penalties;
  std::array<bool, 8> m_paths{};
  PathStepKernel m_step;
  int m_threads;
  std::vector<std::uint16_t> m_start;  // L of a pixel before the path's first: 0, guards 0xFFFF
};

// Every path of `paths` over a whole volume: costs R x C x count bytes (pixel (r, x) at
// (r C + x) count), the result S the same layout in 16 bits, by Aggregate on up to `threads` threads.
// For the tests and the benchmarks.
std::vector<std::uint16_t> AggregateVolume(std::span<const std::uint8_t> costs, const GreyImage& reference,
                                           int count, PathPenalties penalties, std::span<const int> paths,
                                           const PathKernel& kernel, int threads);

}  // namespace vora
