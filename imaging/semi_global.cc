// SPDX-License-Identifier: Apache-2.0
#include "imaging/semi_global.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <thread>

#include "imaging/kernel_choice.h"
#include "imaging/run_control.h"
#include "imaging/thread_pool.h"

namespace vora {
namespace {

constexpr std::uint16_t kGuard = 0xFFFF;
// Entries before a pixel's costs in a path buffer: previous[-1] is read, and a whole vector load of
// previous[k - 1] starts there.
constexpr int kLead = 16;
// Paths a thread takes at a time on a vertical or diagonal path over the whole image.
constexpr int kBandWidth = 32;
// Path steps (pixels times shifts) below which another thread costs more than it saves: a few tens of
// microseconds of work, what waking a worker costs.
constexpr std::int64_t kWorkPerThread = std::int64_t{1} << 15;

int Slot(int count) { return kLead + PaddedShifts(count) + kLead; }

std::uint16_t SaturatingAdd(std::uint16_t a, int b) {
  const int sum = a + b;
  return static_cast<std::uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

bool IsVertical(int path) { return kPathSteps[static_cast<std::size_t>(path)].rows != 0; }
bool IsForward(int path) { return kPathSteps[static_cast<std::size_t>(path)].rows >= 0; }

}  // namespace

int PaddedShifts(int count) { return (count + 15) / 16 * 16; }

std::uint16_t PathStepScalar(const std::uint8_t* cost, const std::uint16_t* previous, std::uint16_t previousMin,
                             std::uint16_t* out, std::uint16_t* sum, int count, int p1, int p2) {
  const std::uint16_t jump = SaturatingAdd(previousMin, p2);
  std::uint16_t least = kGuard;
  for (int k = 0; k < count; ++k) {
    const std::uint16_t step =
        std::min({previous[k], SaturatingAdd(previous[k - 1], p1), SaturatingAdd(previous[k + 1], p1), jump});
    const std::uint16_t value = SaturatingAdd(static_cast<std::uint16_t>(step - previousMin), cost[k]);
    out[k] = value;
    sum[k] = SaturatingAdd(sum[k], value);
    least = std::min(least, value);
  }
  for (int k = count; k < PaddedShifts(count); ++k) out[k] = kGuard;
  return least;
}

std::span<const PathKernel> SupportedPathKernels() {
  static const std::vector<PathKernel> kernels = [] {
    std::vector<PathKernel> list{{"scalar", PathStepScalar}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) list.push_back({"avx2", PathStepAvx2});
#endif
    return list;
  }();
  return kernels;
}

const PathKernel& SelectedPathKernel() {
  static const PathKernel& selected = []() -> const PathKernel& {
    const std::span<const PathKernel> kernels = SupportedPathKernels();
    for (const PathKernel& kernel : kernels) {
      if (RequestedKernel() == kernel.name) return kernel;
    }
    return kernels.back();
  }();
  return selected;
}

PathAggregator::PathAggregator(const GreyImage& reference, int count, PathPenalties penalties,
                               std::span<const int> paths, const PathKernel& kernel, int threads)
    : m_reference(reference),
      m_count(count),
      m_stride(Slot(count)),
      m_penalties(penalties),
      m_step(kernel.step),
      m_threads(threads) {
  const std::size_t columns = static_cast<std::size_t>(reference.columns);
  const std::size_t slot = static_cast<std::size_t>(m_stride);
  for (const int path : paths) {
    const std::size_t p = static_cast<std::size_t>(path);
    m_paths[p] = true;
    if (!IsVertical(path)) continue;
    for (int i = 0; i < 2; ++i) {
      m_rowL[p][static_cast<std::size_t>(i)].assign(columns * slot, kGuard);
      m_rowMin[p][static_cast<std::size_t>(i)].assign(columns, 0);
    }
  }
  m_start.assign(slot, kGuard);
  std::fill(m_start.begin() + kLead, m_start.begin() + kLead + count, std::uint16_t{0});
  m_line.assign(2 * slot, kGuard);
}

std::uint64_t PathAggregator::MemoryBytes(int columns, int count) {
  const std::uint64_t slot = static_cast<std::uint64_t>(Slot(count)) * sizeof(std::uint16_t);
  // Six vertical paths at most hold two rows each (the backward three reuse nothing of the forward
  // three, which are kept until the aggregator goes), plus their minima, the start and the line steps;
  // and the two rows of a band that each thread of a whole-image run holds (64 threads counted).
  return 6 * 2 * static_cast<std::uint64_t>(columns) * (slot + sizeof(std::uint16_t)) + 3 * slot +
         64 * 2 * static_cast<std::uint64_t>(kBandWidth) * (slot + sizeof(std::uint16_t));
}

int PathAggregator::P2(const std::uint8_t* here, const std::uint8_t* before) const {
  if (!m_penalties.adaptive) return m_penalties.p2;
  const int difference = std::abs(int{*here} - int{*before});
  return difference == 0 ? m_penalties.p2 : std::max(m_penalties.p1, m_penalties.p2 / difference);
}

void PathAggregator::Horizontal(int r, const std::uint8_t* costs, std::uint16_t* sums, int step,
                                std::uint16_t* line) const {
  const int columns = m_reference.columns;
  const int padded = PaddedShifts(m_count);
  const std::uint8_t* grey = m_reference.row(r);
  std::uint16_t* previous = line + kLead;
  std::uint16_t* current = line + m_stride + kLead;
  std::uint16_t previousMin = 0;
  const int first = step > 0 ? 0 : columns - 1;
  for (int c = first; c >= 0 && c < columns; c += step) {
    const std::size_t at = static_cast<std::size_t>(c) * padded;
    const bool starts = c == first;
    const std::uint16_t* from = starts ? m_start.data() + kLead : previous;
    const int p2 = starts ? m_penalties.p2 : P2(grey + c, grey + c - step);
    previousMin = m_step(costs + at, from, starts ? 0 : previousMin, current, sums + at, m_count, m_penalties.p1, p2);
    std::swap(previous, current);
  }
}

void PathAggregator::Vertical(int r, std::span<const int> paths, const std::uint8_t* costs, std::uint16_t* sums,
                              int firstColumn, int endColumn) {
  const int columns = m_reference.columns;
  const int rows = m_reference.rows;
  const int padded = PaddedShifts(m_count);
  const std::uint8_t* grey = m_reference.row(r);
  const std::size_t here = static_cast<std::size_t>(r & 1);
  const std::size_t before = here ^ 1;
  // Pixel by pixel, every path in turn, so that the pixel's costs and sums stay in the nearest cache.
  for (int c = firstColumn; c < endColumn; ++c) {
    const std::size_t at = static_cast<std::size_t>(c) * padded;
    for (const int path : paths) {
      const std::size_t p = static_cast<std::size_t>(path);
      const PathStep step = kPathSteps[p];
      const int previousRow = r - step.rows;
      const int previousColumn = c - step.columns;
      const bool starts = previousRow < 0 || previousRow >= rows || previousColumn < 0 || previousColumn >= columns;
      const std::uint16_t* from =
          starts ? m_start.data() + kLead
                 : m_rowL[p][before].data() + static_cast<std::size_t>(previousColumn) * m_stride + kLead;
      const std::uint16_t fromMin = starts ? 0 : m_rowMin[p][before][static_cast<std::size_t>(previousColumn)];
      const int p2 = starts ? m_penalties.p2 : P2(grey + c, m_reference.row(previousRow) + previousColumn);
      m_rowMin[p][here][static_cast<std::size_t>(c)] =
          m_step(costs + at, from, fromMin, m_rowL[p][here].data() + static_cast<std::size_t>(c) * m_stride + kLead,
                 sums + at, m_count, m_penalties.p1, p2);
    }
  }
}

void PathAggregator::Row(int r, const std::uint8_t* costs, std::uint16_t* sums, bool forward) {
  std::vector<int> vertical;
  for (int path = 0; path < 8; ++path) {
    if (!m_paths[static_cast<std::size_t>(path)] || IsForward(path) != forward) continue;
    if (IsVertical(path)) {
      vertical.push_back(path);
    } else {
      Horizontal(r, costs, sums, kPathSteps[static_cast<std::size_t>(path)].columns, m_line.data());
    }
  }
  Vertical(r, vertical, costs, sums, 0, m_reference.columns);
}

void PathAggregator::PathInBands(int path, const std::uint8_t* costs, std::uint16_t* sums) const {
  const int rows = m_reference.rows;
  const int columns = m_reference.columns;
  const std::size_t padded = static_cast<std::size_t>(PaddedShifts(m_count));
  const std::size_t rowEntries = static_cast<std::size_t>(columns) * padded;
  const PathStep step = kPathSteps[static_cast<std::size_t>(path)];
  const bool down = step.rows > 0;
  // Along the path, sweep row i (the image row i, or R - 1 - i going up) moves `step.columns` columns
  // on: pixel (i, c) follows (i - 1, c - step.columns). So u = c - step.columns i is the same all
  // along a path, and a band of u is a set of whole paths, independent of every other band.
  const int lowest = step.columns > 0 ? -(rows - 1) : 0;
  const int highest = step.columns < 0 ? columns - 1 + rows - 1 : columns - 1;
  const int bands = (highest - lowest + kBandWidth) / kBandWidth;
  const std::int64_t work = static_cast<std::int64_t>(rows) * columns * m_count;
  std::atomic<int> next{0};
  RunParticipants(UsefulParticipants(work, kWorkPerThread, m_threads, bands), [&](int) {
    const std::size_t slot = static_cast<std::size_t>(m_stride);
    std::vector<std::uint16_t> rowL(2 * kBandWidth * slot, kGuard);
    std::vector<std::uint16_t> rowMin(2 * kBandWidth, 0);
    for (int band = next.fetch_add(1, std::memory_order_relaxed); band < bands;
         band = next.fetch_add(1, std::memory_order_relaxed)) {
      const int firstU = lowest + band * kBandWidth;
      for (int i = 0; i < rows; ++i) {
        const int r = down ? i : rows - 1 - i;
        const std::size_t here = static_cast<std::size_t>(i & 1);
        const std::size_t before = here ^ 1;
        const std::uint8_t* grey = m_reference.row(r);
        const std::uint8_t* greyBefore = i > 0 ? m_reference.row(down ? r - 1 : r + 1) : nullptr;
        const int shift = step.columns * i;
        const int firstColumn = std::max(0, firstU + shift);
        const int endColumn = std::min(columns, firstU + kBandWidth + shift);
        for (int c = firstColumn; c < endColumn; ++c) {
          const std::size_t u = static_cast<std::size_t>(c - shift - firstU);
          const int previousColumn = c - step.columns;
          const bool starts = i == 0 || previousColumn < 0 || previousColumn >= columns;
          const std::uint16_t* from = starts ? m_start.data() + kLead : rowL.data() + (before * kBandWidth + u) * slot + kLead;
          const std::uint16_t fromMin = starts ? 0 : rowMin[before * kBandWidth + u];
          const int p2 = starts ? m_penalties.p2 : P2(grey + c, greyBefore + previousColumn);
          const std::size_t at = static_cast<std::size_t>(r) * rowEntries + static_cast<std::size_t>(c) * padded;
          rowMin[here * kBandWidth + u] = m_step(costs + at, from, fromMin, rowL.data() + (here * kBandWidth + u) * slot + kLead,
                                                 sums + at, m_count, m_penalties.p1, p2);
        }
      }
    }
  });
}

bool PathAggregator::AggregateAll(const std::uint8_t* costs, std::uint16_t* sums, RunControl* control,
                                  std::int64_t units) {
  // Between steps: the step just ended is a unit done, and a stop ends the aggregation.
  const auto stepDone = [&] {
    if (!control) return true;
    control->UnitDone(units);
    return !control->StopRequested();
  };
  const int rows = m_reference.rows;
  const int columns = m_reference.columns;
  const std::size_t rowEntries = static_cast<std::size_t>(columns) * PaddedShifts(m_count);
  std::vector<int> horizontal;
  std::vector<int> forward;
  std::vector<int> backward;
  for (int path = 0; path < 8; ++path) {
    if (!m_paths[static_cast<std::size_t>(path)]) continue;
    (!IsVertical(path) ? horizontal : IsForward(path) ? forward : backward).push_back(path);
  }
  if (!horizontal.empty()) {
    const std::int64_t work = static_cast<std::int64_t>(rows) * columns * m_count * static_cast<std::int64_t>(horizontal.size());
    std::atomic<int> next{0};
    RunParticipants(UsefulParticipants(work, kWorkPerThread, m_threads, rows), [&](int) {
      std::vector<std::uint16_t> line(2 * static_cast<std::size_t>(m_stride), kGuard);
      for (int r = next.fetch_add(1, std::memory_order_relaxed); r < rows; r = next.fetch_add(1, std::memory_order_relaxed)) {
        const std::size_t at = static_cast<std::size_t>(r) * rowEntries;
        for (const int path : horizontal) {
          Horizontal(r, costs + at, sums + at, kPathSteps[static_cast<std::size_t>(path)].columns, line.data());
        }
      }
    });
    if (!stepDone()) return false;
  }
  const std::int64_t work = static_cast<std::int64_t>(rows) * columns * m_count;
  if (UsefulParticipants(work, kWorkPerThread, m_threads, rows) > 1) {
    // A path at a time, its bands of whole paths spread over the threads: no thread ever waits for
    // another, at the price of a pass over the sums per path.
    for (const std::vector<int>* group : {&forward, &backward}) {
      for (const int path : *group) {
        PathInBands(path, costs, sums);
        if (!stepDone()) return false;
      }
    }
    return true;
  }
  // One thread: the rows in order, every path of a pixel in turn while its sums are at hand.
  for (int r = 0; r < rows && !forward.empty(); ++r) {
    Vertical(r, forward, costs + r * rowEntries, sums + r * rowEntries, 0, columns);
  }
  // The same units as the paths one at a time: one a path.
  for (std::size_t k = 0; k < forward.size(); ++k) {
    if (!stepDone()) return false;
  }
  for (int r = rows - 1; r >= 0 && !backward.empty(); --r) {
    Vertical(r, backward, costs + r * rowEntries, sums + r * rowEntries, 0, columns);
  }
  for (std::size_t k = 0; k < backward.size(); ++k) {
    if (!stepDone()) return false;
  }
  return true;
}

void PathAggregator::Forward(int r, const std::uint8_t* costs, std::uint16_t* sums) { Row(r, costs, sums, true); }

void PathAggregator::Backward(int r, const std::uint8_t* costs, std::uint16_t* sums) { Row(r, costs, sums, false); }

std::vector<std::uint16_t> AggregateVolume(std::span<const std::uint8_t> costs, const GreyImage& reference,
                                           int count, PathPenalties penalties, std::span<const int> paths,
                                           const PathKernel& kernel, int threads, bool wholeImage) {
  const int rows = reference.rows;
  const int columns = reference.columns;
  const std::size_t padded = static_cast<std::size_t>(PaddedShifts(count));
  const std::size_t rowEntries = static_cast<std::size_t>(columns) * padded;
  std::vector<std::uint8_t> paddedCosts(static_cast<std::size_t>(rows) * rowEntries, 0);
  for (std::size_t pixel = 0; pixel < reference.pixelCount(); ++pixel) {
    std::copy_n(costs.begin() + static_cast<std::ptrdiff_t>(pixel * count), count,
                paddedCosts.begin() + static_cast<std::ptrdiff_t>(pixel * padded));
  }
  std::vector<std::uint16_t> sums(static_cast<std::size_t>(rows) * rowEntries, 0);
  PathAggregator aggregator(reference, count, penalties, paths, kernel, threads);
  if (wholeImage) {
    aggregator.AggregateAll(paddedCosts.data(), sums.data());
  } else {
    for (int r = 0; r < rows; ++r) {
      aggregator.Forward(r, paddedCosts.data() + r * rowEntries, sums.data() + r * rowEntries);
    }
    for (int r = rows - 1; r >= 0; --r) {
      aggregator.Backward(r, paddedCosts.data() + r * rowEntries, sums.data() + r * rowEntries);
    }
  }
  std::vector<std::uint16_t> result(reference.pixelCount() * static_cast<std::size_t>(count));
  for (std::size_t pixel = 0; pixel < reference.pixelCount(); ++pixel) {
    std::copy_n(sums.begin() + static_cast<std::ptrdiff_t>(pixel * padded), count,
                result.begin() + static_cast<std::ptrdiff_t>(pixel * count));
  }
  return result;
}

}  // namespace vora
