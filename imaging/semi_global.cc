// SPDX-License-Identifier: Apache-2.0
#include "imaging/semi_global.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "imaging/thread_pool.h"

namespace vora {
namespace {

constexpr std::uint16_t kGuard = 0xFFFF;
// Entries before a pixel's costs in a path buffer: previous[-1] is read, and a whole vector load of
// previous[k - 1] starts there.
constexpr int kLead = 16;
// Columns a thread takes at a time on a vertical path.
constexpr int kColumnsPerPiece = 64;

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
    if (const char* name = std::getenv("VORA_SEARCH_KERNEL")) {
      for (const PathKernel& kernel : kernels) {
        if (std::string_view(name) == kernel.name) return kernel;
      }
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
    m_previous[p].assign(columns * slot, kGuard);
    m_current[p].assign(columns * slot, kGuard);
    m_previousMin[p].assign(columns, 0);
    m_currentMin[p].assign(columns, 0);
  }
  m_start.assign(slot, kGuard);
  std::fill(m_start.begin() + kLead, m_start.begin() + kLead + count, std::uint16_t{0});
  m_lines.assign(2 * slot, kGuard);
}

std::uint64_t PathAggregator::MemoryBytes(int columns, int count, int threads) {
  (void)threads;
  const std::uint64_t slot = static_cast<std::uint64_t>(Slot(count)) * sizeof(std::uint16_t);
  // Six vertical paths at most hold two rows each (the backward three reuse nothing of the forward
  // three, which are kept until the aggregator goes), plus their minima and the two line steps.
  return 6 * 2 * static_cast<std::uint64_t>(columns) * (slot + sizeof(std::uint16_t)) + 3 * slot;
}

bool PathAggregator::HasBackward() const {
  for (int path = 0; path < 8; ++path) {
    if (m_paths[static_cast<std::size_t>(path)] && !IsForward(path)) return true;
  }
  return false;
}

int PathAggregator::P2(const std::uint8_t* here, const std::uint8_t* before) const {
  if (!m_penalties.adaptive) return m_penalties.p2;
  const int difference = std::abs(int{*here} - int{*before});
  return difference == 0 ? m_penalties.p2 : std::max(m_penalties.p1, m_penalties.p2 / difference);
}

void PathAggregator::Horizontal(int r, const std::uint8_t* costs, std::uint16_t* sums, int step,
                                std::uint16_t* line) {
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

void PathAggregator::Vertical(int r, int path, const std::uint8_t* costs, std::uint16_t* sums, int firstColumn,
                              int endColumn) {
  const std::size_t p = static_cast<std::size_t>(path);
  const PathStep step = kPathSteps[p];
  const int columns = m_reference.columns;
  const int rows = m_reference.rows;
  const int padded = PaddedShifts(m_count);
  const int previousRow = r - step.rows;
  const bool rowInside = previousRow >= 0 && previousRow < rows;
  const std::uint8_t* grey = m_reference.row(r);
  const std::uint8_t* greyBefore = rowInside ? m_reference.row(previousRow) : nullptr;
  for (int c = firstColumn; c < endColumn; ++c) {
    const int previousColumn = c - step.columns;
    const bool starts = !rowInside || previousColumn < 0 || previousColumn >= columns;
    const std::size_t at = static_cast<std::size_t>(c) * padded;
    const std::uint16_t* from =
        starts ? m_start.data() + kLead
               : m_previous[p].data() + static_cast<std::size_t>(previousColumn) * m_stride + kLead;
    const std::uint16_t fromMin = starts ? 0 : m_previousMin[p][static_cast<std::size_t>(previousColumn)];
    const int p2 = starts ? m_penalties.p2 : P2(grey + c, greyBefore + previousColumn);
    m_currentMin[p][static_cast<std::size_t>(c)] =
        m_step(costs + at, from, fromMin, m_current[p].data() + static_cast<std::size_t>(c) * m_stride + kLead,
               sums + at, m_count, m_penalties.p1, p2);
  }
}

void PathAggregator::Row(int r, const std::uint8_t* costs, std::uint16_t* sums, bool forward) {
  for (int path = 0; path < 8; ++path) {
    const std::size_t p = static_cast<std::size_t>(path);
    if (!m_paths[p] || IsForward(path) != forward) continue;
    if (IsVertical(path)) {
      Vertical(r, path, costs, sums, 0, m_reference.columns);
      std::swap(m_previous[p], m_current[p]);
      std::swap(m_previousMin[p], m_currentMin[p]);
    } else {
      Horizontal(r, costs, sums, kPathSteps[p].columns, m_lines.data());
    }
  }
}

void PathAggregator::Forward(int r, const std::uint8_t* costs, std::uint16_t* sums) { Row(r, costs, sums, true); }

void PathAggregator::Backward(int r, const std::uint8_t* costs, std::uint16_t* sums) { Row(r, costs, sums, false); }

std::vector<std::uint16_t> AggregateVolume(std::span<const std::uint8_t> costs, const GreyImage& reference,
                                           int count, PathPenalties penalties, std::span<const int> paths,
                                           const PathKernel& kernel, int threads) {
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
  for (int r = 0; r < rows; ++r) {
    aggregator.Forward(r, paddedCosts.data() + r * rowEntries, sums.data() + r * rowEntries);
  }
  for (int r = rows - 1; r >= 0; --r) {
    aggregator.Backward(r, paddedCosts.data() + r * rowEntries, sums.data() + r * rowEntries);
  }
  std::vector<std::uint16_t> result(reference.pixelCount() * static_cast<std::size_t>(count));
  for (std::size_t pixel = 0; pixel < reference.pixelCount(); ++pixel) {
    std::copy_n(sums.begin() + static_cast<std::ptrdiff_t>(pixel * padded), count,
                result.begin() + static_cast<std::ptrdiff_t>(pixel * count));
  }
  return result;
}

}  // namespace vora
