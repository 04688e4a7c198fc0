// SPDX-License-Identifier: Apache-2.0
#include "imaging/semi_global.h"

#include <algorithm>
#include <functional>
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
// The narrowest strip of columns the vertical paths are shared out in: a strip remakes up to
// kBatchRows - 1 columns on either side of it.
constexpr int kStripColumns = 64;
// Rows whose costs and sums are held at once.
constexpr int kBatchRows = 16;
// Path steps (pixels times shifts) below which another thread costs more than it saves: a few tens of
// microseconds of work, what waking a worker costs.
constexpr std::int64_t kWorkPerThread = std::int64_t{1} << 15;

int Slot(int count) { return kLead + PaddedShifts(count) + kLead; }

std::uint16_t SaturatingAdd(std::uint16_t a, int b) {
  const int sum = a + b;
  return static_cast<std::uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

bool IsVertical(int path) { return kPathSteps[static_cast<std::size_t>(path)].rows != 0; }
// The horizontal paths go with the forward sweep.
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

int SweepParticipants(int rows, int columns, int count, int threads) {
  const std::int64_t work = static_cast<std::int64_t>(rows) * columns * count;
  return UsefulParticipants(work, kWorkPerThread, threads, rows);
}

PathAggregator::PathAggregator(const GreyImage& reference, int count, PathPenalties penalties,
                               std::span<const int> paths, const PathKernel& kernel, int threads)
    : m_reference(reference),
      m_count(count),
      m_stride(Slot(count)),
      m_penalties(penalties),
      m_step(kernel.step),
      m_threads(threads) {
  for (const int path : paths) m_paths[static_cast<std::size_t>(path)] = true;
  m_start.assign(static_cast<std::size_t>(m_stride), kGuard);
  std::fill(m_start.begin() + kLead, m_start.begin() + kLead + count, std::uint16_t{0});
}

std::uint64_t PathAggregator::MemoryBytes(int columns, int count, int participants) {
  const std::uint64_t slot = static_cast<std::uint64_t>(Slot(count)) * sizeof(std::uint16_t);
  const std::uint64_t width = static_cast<std::uint64_t>(columns);
  const std::uint64_t padded = static_cast<std::uint64_t>(PaddedShifts(count));
  const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, participants));
  // Two rows of three vertical paths' L and minima; a batch of rows' costs and sums; each thread's two
  // steps of a horizontal path and two rows of a strip's L (its width at most that of the image).
  return 2 * 3 * width * (slot + sizeof(std::uint16_t)) + kBatchRows * width * padded * (1 + sizeof(std::uint16_t)) +
         threads * (2 * slot + padded * sizeof(std::uint16_t) +
                    2 * 3 * (width + 2 * kBatchRows) * (slot + sizeof(std::uint16_t)));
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

bool PathAggregator::Sweep(bool forward, const RowCosts& costs, const BeginRow& begin, const FinishRow& finish,
                           RunControl* control) const {
  const int rows = m_reference.rows;
  const int columns = m_reference.columns;
  const std::size_t padded = static_cast<std::size_t>(PaddedShifts(m_count));
  const std::size_t slot = static_cast<std::size_t>(m_stride);
  const std::size_t width = static_cast<std::size_t>(columns);
  const std::size_t rowEntries = width * padded;
  std::vector<int> horizontal;
  std::vector<int> vertical;
  for (int path = 0; path < 8; ++path) {
    if (!m_paths[static_cast<std::size_t>(path)] || IsForward(path) != forward) continue;
    (IsVertical(path) ? vertical : horizontal).push_back(path);
  }
  const int participants = SweepParticipants(rows, columns, m_count, m_threads);
  const int batches = (rows + kBatchRows - 1) / kBatchRows;
  const int strips = vertical.empty() ? 0 : std::clamp(columns / kStripColumns, 1, participants);
  const auto rowOf = [&](int i) { return forward ? i : rows - 1 - i; };
  const auto rowsOf = [&](int batch) { return std::min(kBatchRows, rows - batch * kBatchRows); };
  // Two batches of rows' costs and sums, batch b in entry b & 1, so that one batch's rows are begun
  // while the one before is finished.
  std::vector<std::uint8_t> batchCosts(2 * kBatchRows * rowEntries, 0);
  std::vector<std::uint16_t> batchSums(2 * kBatchRows * rowEntries);
  std::vector<std::uint16_t*> rowSums(2 * kBatchRows);
  // The vertical paths' L and minima of the last row of a batch, for the first row of the next: the
  // batch b writes entry b & 1 and reads the other. Guards around every pixel's shifts.
  const std::size_t entryL = vertical.size() * width * slot;
  const std::size_t entryMin = vertical.size() * width;
  std::vector<std::uint16_t> lastL(2 * entryL, kGuard);
  std::vector<std::uint16_t> lastMin(2 * entryMin, 0);

  // Row k of a batch: its costs, its sums begun, its horizontal paths.
  const auto beginRow = [&](int batch, int k) {
    const std::size_t entry = static_cast<std::size_t>((batch & 1) * kBatchRows + k);
    const int r = rowOf(batch * kBatchRows + k);
    std::uint8_t* rowCosts = batchCosts.data() + entry * rowEntries;
    costs(r, rowCosts);
    std::uint16_t* sums = begin(r, batchSums.data() + entry * rowEntries);
    rowSums[entry] = sums;
    thread_local std::vector<std::uint16_t> line;
    line.assign(2 * slot, kGuard);
    for (const int path : horizontal) {
      Horizontal(r, rowCosts, sums, kPathSteps[static_cast<std::size_t>(path)].columns, line.data());
    }
  };
  // The vertical paths of a strip of columns over a batch's rows, every strip on its own: a diagonal
  // path's L at the strip's edge depends on the columns beside it in the rows above, so a strip remakes
  // those of its neighbours' columns that it needs, from the batch's first row (count - 1 columns) to
  // none at its last. Only its own columns' L are added to the sums and kept for the next batch.
  const auto stripOfBatch = [&](int batch, int strip) {
    const int firstRow = batch * kBatchRows;
    const int count = rowsOf(batch);
    const std::uint16_t* beforeL = lastL.data() + static_cast<std::size_t>((batch & 1) ^ 1) * entryL;
    const std::uint16_t* beforeMin = lastMin.data() + static_cast<std::size_t>((batch & 1) ^ 1) * entryMin;
    std::uint16_t* keptL = lastL.data() + static_cast<std::size_t>(batch & 1) * entryL;
    std::uint16_t* keptMin = lastMin.data() + static_cast<std::size_t>(batch & 1) * entryMin;
    const std::size_t firstEntry = static_cast<std::size_t>((batch & 1) * kBatchRows);
      const int firstColumn = static_cast<int>(static_cast<std::int64_t>(columns) * strip / strips);
      const int endColumn = static_cast<int>(static_cast<std::int64_t>(columns) * (strip + 1) / strips);
      // The strip's own L: two rows of its columns and the count - 1 on either side.
      const int origin = firstColumn - (count - 1);
      const std::size_t span = static_cast<std::size_t>(endColumn - firstColumn + 2 * (count - 1));
      // Kept from strip to strip: the kernels write only a pixel's shifts, so the guards stay.
      thread_local std::vector<std::uint16_t> ownL;
      thread_local std::vector<std::uint16_t> ownMin;
      thread_local std::size_t ownSlot = 0;
      if (ownSlot != slot || ownL.size() < 2 * vertical.size() * span * slot) {
        ownL.assign(2 * vertical.size() * span * slot, kGuard);
        ownSlot = slot;
      }
      ownMin.resize(std::max(ownMin.size(), 2 * vertical.size() * span));
      thread_local std::vector<std::uint16_t> ignored;
      ignored.resize(std::max(ignored.size(), padded));
      for (int k = 0; k < count; ++k) {
        const int i = firstRow + k;
        const int r = rowOf(i);
        const int previousRow = forward ? r - 1 : r + 1;
        const std::uint8_t* grey = m_reference.row(r);
        const std::uint8_t* rowCosts = batchCosts.data() + (firstEntry + static_cast<std::size_t>(k)) * rowEntries;
        std::uint16_t* sums = rowSums[firstEntry + static_cast<std::size_t>(k)];
        const std::size_t here = static_cast<std::size_t>(k & 1);
        const int reach = count - 1 - k;  // the columns beyond the strip that the rows below still need
        for (std::size_t v = 0; v < vertical.size(); ++v) {
          const int stepColumns = kPathSteps[static_cast<std::size_t>(vertical[v])].columns;
          // A path from the left needs the columns on the left, one from the right those on the right.
          const int from = std::max(0, stepColumns > 0 ? firstColumn - reach : firstColumn);
          const int to = std::min(columns, stepColumns < 0 ? endColumn + reach : endColumn);
          std::uint16_t* rowL = ownL.data() + (here * vertical.size() + v) * span * slot;
          std::uint16_t* rowMin = ownMin.data() + (here * vertical.size() + v) * span;
          const std::uint16_t* aboveL = ownL.data() + ((here ^ 1) * vertical.size() + v) * span * slot;
          const std::uint16_t* aboveMin = ownMin.data() + ((here ^ 1) * vertical.size() + v) * span;
          for (int c = from; c < to; ++c) {
            const int previousColumn = c - stepColumns;
            const bool starts = i == 0 || previousColumn < 0 || previousColumn >= columns;
            const std::uint16_t* previous = m_start.data() + kLead;
            std::uint16_t previousMin = 0;
            if (!starts && k == 0) {
              const std::size_t at = v * width + static_cast<std::size_t>(previousColumn);
              previous = beforeL + at * slot + kLead;
              previousMin = beforeMin[at];
            } else if (!starts) {
              const std::size_t at = static_cast<std::size_t>(previousColumn - origin);
              previous = aboveL + at * slot + kLead;
              previousMin = aboveMin[at];
            }
            const int p2 = starts ? m_penalties.p2 : P2(grey + c, m_reference.row(previousRow) + previousColumn);
            const bool own = c >= firstColumn && c < endColumn;
            // A neighbour's column adds its L to a scratch pixel rather than to sums it does not own.
            const std::size_t at = static_cast<std::size_t>(c - origin);
            rowMin[at] = m_step(rowCosts + static_cast<std::size_t>(c) * padded, previous, previousMin,
                                rowL + at * slot + kLead, own ? sums + static_cast<std::size_t>(c) * padded : ignored.data(),
                                m_count, m_penalties.p1, p2);
          }
          if (k == count - 1) {
            const std::size_t first = static_cast<std::size_t>(firstColumn - origin);
            std::copy_n(rowL + first * slot, static_cast<std::size_t>(endColumn - firstColumn) * slot,
                        keptL + (v * width + static_cast<std::size_t>(firstColumn)) * slot);
            std::copy_n(rowMin + first, endColumn - firstColumn, keptMin + v * width + static_cast<std::size_t>(firstColumn));
          }
        }
      }
  };
  const auto finishRow = [&](int batch, int k) {
    finish(rowOf(batch * kBatchRows + k), rowSums[static_cast<std::size_t>((batch & 1) * kBatchRows + k)]);
  };

  // The work as one list of tasks, taken in order by every thread: the rows of batch 0 begun, then for
  // each batch b the rows of b + 1 begun, the strips of b, the rows of b finished. A task waits for the
  // groups it needs, which come before it in the list: so each is in the hands of a thread at work, and
  // no thread waits on a task that nobody has taken. One list rather than a pass of the pool per step
  // keeps the threads awake between the steps.
  enum Group { kBegin, kStrips, kFinish };
  std::vector<std::atomic<int>> done(static_cast<std::size_t>(3 * batches));  // tasks ended per group
  const auto doneOf = [&](Group group, int batch) -> std::atomic<int>& {
    return done[static_cast<std::size_t>(3 * batch + group)];
  };
  const auto waitFor = [&](Group group, int batch) {
    if (batch < 0) return;
    const int size = group == kStrips ? strips : rowsOf(batch);
    for (int spins = 0; doneOf(group, batch).load(std::memory_order_acquire) < size; ++spins) {
      if (spins > 64) std::this_thread::yield();
    }
  };
  struct Task {
    Group group;
    int batch;
    int index;
  };
  std::vector<Task> tasks;
  for (int k = 0; k < rowsOf(0); ++k) tasks.push_back({kBegin, 0, k});
  for (int b = 0; b < batches; ++b) {
    if (b + 1 < batches) {
      for (int k = 0; k < rowsOf(b + 1); ++k) tasks.push_back({kBegin, b + 1, k});
    }
    for (int strip = 0; strip < strips; ++strip) tasks.push_back({kStrips, b, strip});
    for (int k = 0; k < rowsOf(b); ++k) tasks.push_back({kFinish, b, k});
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  RunParticipants(participants, [&](int) {
    for (;;) {
      if (control && control->StopRequested()) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
      const std::size_t taken = next.fetch_add(1, std::memory_order_relaxed);
      if (taken >= tasks.size()) return;
      const Task task = tasks[taken];
      switch (task.group) {
        case kBegin:
          waitFor(kFinish, task.batch - 2);  // its entry's rows finished
          beginRow(task.batch, task.index);
          break;
        case kStrips:
          waitFor(kBegin, task.batch);
          waitFor(kStrips, task.batch - 1);  // the L it starts from, and its entry read
          stripOfBatch(task.batch, task.index);
          break;
        case kFinish:
          waitFor(kStrips, task.batch);
          waitFor(kBegin, task.batch);  // where there are no vertical paths
          finishRow(task.batch, task.index);
          break;
      }
      doneOf(task.group, task.batch).fetch_add(1, std::memory_order_release);
    }
  });
  return !stopped.load(std::memory_order_relaxed);
}

std::vector<std::uint16_t> AggregateVolume(std::span<const std::uint8_t> costs, const GreyImage& reference,
                                           int count, PathPenalties penalties, std::span<const int> paths,
                                           const PathKernel& kernel, int threads) {
  const std::size_t padded = static_cast<std::size_t>(PaddedShifts(count));
  const std::size_t columns = static_cast<std::size_t>(reference.columns);
  const std::size_t entries = static_cast<std::size_t>(count);
  std::vector<std::uint16_t> result(reference.pixelCount() * entries, 0);
  const PathAggregator aggregator(reference, count, penalties, paths, kernel, threads);
  const auto rowCosts = [&](int r, std::uint8_t* to) {
    for (std::size_t x = 0; x < columns; ++x) {
      std::copy_n(costs.begin() + static_cast<std::ptrdiff_t>((r * columns + x) * entries), count, to + x * padded);
    }
  };
  const auto load = [&](int r, std::uint16_t* sums) {
    std::fill_n(sums, columns * padded, std::uint16_t{0});
    for (std::size_t x = 0; x < columns; ++x) {
      std::copy_n(result.begin() + static_cast<std::ptrdiff_t>((r * columns + x) * entries), count, sums + x * padded);
    }
    return sums;
  };
  const auto store = [&](int r, const std::uint16_t* sums) {
    for (std::size_t x = 0; x < columns; ++x) {
      std::copy_n(sums + x * padded, count, result.begin() + static_cast<std::ptrdiff_t>((r * columns + x) * entries));
    }
  };
  aggregator.Sweep(true, rowCosts, load, store);
  aggregator.Sweep(false, rowCosts, load, store);
  return result;
}

}  // namespace vora
