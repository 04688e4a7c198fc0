// SPDX-License-Identifier: Apache-2.0
#include "imaging/semi_global.h"

#include <algorithm>
#include <array>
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
  static const PathKernel& selected = ChooseKernel(SupportedPathKernels());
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

std::uint64_t PathAggregator::MemoryBytes(int rows, int columns, int count, int participants, bool fromBelow) {
  const std::uint64_t slot = static_cast<std::uint64_t>(Slot(count)) * sizeof(std::uint16_t);
  const std::uint64_t width = static_cast<std::uint64_t>(columns);
  const std::uint64_t padded = static_cast<std::uint64_t>(PaddedShifts(count));
  const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, participants));
  const std::uint64_t batches = (static_cast<std::uint64_t>(rows) + kBatchRows - 1) / kBatchRows;
  const std::uint64_t pixelPaths = 3 * width * (slot + sizeof(std::uint16_t));  // a row of three paths' L
  // The kept rows of the paths from above (every batch's with paths from below, else two) and of those
  // from below (two); two batches of rows' costs and sums; each thread's two steps of a horizontal path,
  // a scratch pixel and two rows of a strip's L (its width at most the image's).
  return (fromBelow ? batches + 2 : 2) * pixelPaths + 2 * kBatchRows * width * padded * (1 + sizeof(std::uint16_t)) +
         threads * (2 * slot + padded * sizeof(std::uint16_t) + 2 * 3 * (width + 2 * kBatchRows) * (slot + sizeof(std::uint16_t)));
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

void PathAggregator::Strip(const StripRun& run, int strip, int strips) const {
  const int columns = m_reference.columns;
  const std::size_t padded = static_cast<std::size_t>(PaddedShifts(m_count));
  const std::size_t slot = static_cast<std::size_t>(m_stride);
  const std::size_t width = static_cast<std::size_t>(columns);
  const std::size_t paths = run.paths.size();
  const int count = run.count;
  const int firstColumn = static_cast<int>(static_cast<std::int64_t>(columns) * strip / strips);
  const int endColumn = static_cast<int>(static_cast<std::int64_t>(columns) * (strip + 1) / strips);
  // The strip's own L: two rows of its columns and the count - 1 on either side.
  const int origin = firstColumn - (count - 1);
  const std::size_t span = static_cast<std::size_t>(endColumn - firstColumn + 2 * (count - 1));
  // Kept from strip to strip: the kernels write only a pixel's shifts, so the guards stay.
  thread_local std::vector<std::uint16_t> ownL;
  thread_local std::vector<std::uint16_t> ownMin;
  thread_local std::size_t ownSlot = 0;
  if (ownSlot != slot || ownL.size() < 2 * paths * span * slot) {
    ownL.assign(2 * paths * span * slot, kGuard);
    ownSlot = slot;
  }
  ownMin.resize(std::max(ownMin.size(), 2 * paths * span));
  thread_local std::vector<std::uint16_t> ignored;
  ignored.resize(std::max(ignored.size(), padded));
  for (int j = 0; j < count; ++j) {
    // The j-th row on the paths' way, k its place in the batch.
    const int k = run.down ? j : count - 1 - j;
    const int r = run.firstRow + k;
    const int previousRow = run.down ? r - 1 : r + 1;
    const std::uint8_t* grey = m_reference.row(r);
    const std::uint8_t* rowCosts = run.costs[static_cast<std::size_t>(k)];
    std::uint16_t* sums = run.sums.empty() ? nullptr : run.sums[static_cast<std::size_t>(k)];
    const std::size_t here = static_cast<std::size_t>(j & 1);
    const int reach = count - 1 - j;  // the columns beyond the strip that the rows after still need
    for (std::size_t v = 0; v < paths; ++v) {
      const int stepColumns = kPathSteps[static_cast<std::size_t>(run.paths[v])].columns;
      // A path from the left needs the columns on the left, one from the right those on the right.
      const int from = std::max(0, stepColumns > 0 ? firstColumn - reach : firstColumn);
      const int to = std::min(columns, stepColumns < 0 ? endColumn + reach : endColumn);
      std::uint16_t* rowL = ownL.data() + (here * paths + v) * span * slot;
      std::uint16_t* rowMin = ownMin.data() + (here * paths + v) * span;
      const std::uint16_t* aboveL = ownL.data() + ((here ^ 1) * paths + v) * span * slot;
      const std::uint16_t* aboveMin = ownMin.data() + ((here ^ 1) * paths + v) * span;
      for (int c = from; c < to; ++c) {
        const int previousColumn = c - stepColumns;
        const bool starts = (j == 0 && run.beforeL == nullptr) || previousColumn < 0 || previousColumn >= columns;
        const std::uint16_t* previous = m_start.data() + kLead;
        std::uint16_t previousMin = 0;
        if (!starts && j == 0) {
          const std::size_t at = v * width + static_cast<std::size_t>(previousColumn);
          previous = run.beforeL + at * slot + kLead;
          previousMin = run.beforeMin[at];
        } else if (!starts) {
          const std::size_t at = static_cast<std::size_t>(previousColumn - origin);
          previous = aboveL + at * slot + kLead;
          previousMin = aboveMin[at];
        }
        const int p2 = starts ? m_penalties.p2 : P2(grey + c, m_reference.row(previousRow) + previousColumn);
        // A neighbour's column, and a run that only carries its paths on, add into a scratch pixel.
        const bool own = sums != nullptr && c >= firstColumn && c < endColumn;
        const std::size_t at = static_cast<std::size_t>(c - origin);
        rowMin[at] = m_step(rowCosts + static_cast<std::size_t>(c) * padded, previous, previousMin,
                            rowL + at * slot + kLead, own ? sums + static_cast<std::size_t>(c) * padded : ignored.data(),
                            m_count, m_penalties.p1, p2);
      }
      if (j == count - 1 && run.keptL != nullptr) {
        // Whole slots, guards and all, so that the kept rows need no filling beforehand.
        const std::size_t first = static_cast<std::size_t>(firstColumn - origin);
        std::copy_n(rowL + first * slot, static_cast<std::size_t>(endColumn - firstColumn) * slot,
                    run.keptL + (v * width + static_cast<std::size_t>(firstColumn)) * slot);
        std::copy_n(rowMin + first, endColumn - firstColumn, run.keptMin + v * width + static_cast<std::size_t>(firstColumn));
      }
    }
  }
}

namespace {

// Work as one list of tasks that every thread takes in order. Each task belongs to a group and may
// wait for earlier groups to end; since the list is taken in order, every task waited for is in the
// hands of a thread at work, and no thread waits on a task that nobody has taken. One list rather than
// a pass of the pool per step keeps the threads awake from step to step.
class TaskList {
  static constexpr int kSpins = 2000;

 public:
  struct Task {
    int group;
    int index;
    std::array<int, 3> after;  // groups that end before it; -1 none
  };
  int AddGroup() {
    m_sizes.push_back(0);
    return static_cast<int>(m_sizes.size()) - 1;
  }
  void Add(int group, int index, std::array<int, 3> after = {-1, -1, -1}) {
    m_tasks.push_back({group, index, after});
    ++m_sizes[static_cast<std::size_t>(group)];
  }
  // Runs every task on up to `participants` threads; false when a stop came first (the tasks begun
  // are ended, the others are not begun).
  template <typename Body>
  bool Run(int participants, RunControl* control, Body&& body) {
    std::vector<std::atomic<int>> ended(m_sizes.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    RunParticipants(participants, [&](int) {
      for (;;) {
        if (control && control->StopRequested()) {
          stopped.store(true, std::memory_order_relaxed);
          return;
        }
        const std::size_t taken = next.fetch_add(1, std::memory_order_relaxed);
        if (taken >= m_tasks.size()) return;
        const Task& task = m_tasks[taken];
        for (const int group : task.after) {
          if (group < 0) continue;
          const int size = m_sizes[static_cast<std::size_t>(group)];
          std::atomic<int>& count = ended[static_cast<std::size_t>(group)];
          // A short spin, since the task waited for is near its end, then asleep, so that on a
          // crowded machine the thread waited for gets the core.
          for (int spins = 0; spins < kSpins && count.load(std::memory_order_acquire) < size; ++spins) {
          }
          for (int now = count.load(std::memory_order_acquire); now < size; now = count.load(std::memory_order_acquire)) {
            count.wait(now, std::memory_order_acquire);
          }
        }
        body(task.group, task.index);
        ended[static_cast<std::size_t>(task.group)].fetch_add(1, std::memory_order_release);
        ended[static_cast<std::size_t>(task.group)].notify_all();
      }
    });
    return !stopped.load(std::memory_order_relaxed);
  }

 private:
  std::vector<Task> m_tasks;
  std::vector<int> m_sizes;
};

}  // namespace

bool PathAggregator::Aggregate(const RowCosts& costs, const BeginRow& begin, const FinishRow& finish,
                               RunControl* control) const {
  const int rows = m_reference.rows;
  const int columns = m_reference.columns;
  const std::size_t padded = static_cast<std::size_t>(PaddedShifts(m_count));
  const std::size_t slot = static_cast<std::size_t>(m_stride);
  const std::size_t width = static_cast<std::size_t>(columns);
  const std::size_t rowEntries = width * padded;
  std::vector<int> horizontal;
  std::vector<int> down;
  std::vector<int> up;
  for (int path = 0; path < 8; ++path) {
    if (!m_paths[static_cast<std::size_t>(path)]) continue;
    (!IsVertical(path) ? horizontal : IsForward(path) ? down : up).push_back(path);
  }
  const int participants = SweepParticipants(rows, columns, m_count, m_threads);
  const int batches = (rows + kBatchRows - 1) / kBatchRows;
  const int strips = std::clamp(columns / kStripColumns, 1, participants);
  const auto rowsOf = [&](int batch) { return std::min(kBatchRows, rows - batch * kBatchRows); };
  // Two batches of rows' costs and sums, batch b in entry b & 1, so that one batch's rows are begun
  // while the one before is finished.
  std::vector<std::uint8_t> batchCosts(2 * kBatchRows * rowEntries, 0);
  std::vector<std::uint16_t> batchSums(2 * kBatchRows * rowEntries);
  std::vector<std::uint8_t*> rowCosts(2 * kBatchRows);
  std::vector<std::uint16_t*> rowSums(2 * kBatchRows);
  for (std::size_t e = 0; e < rowCosts.size(); ++e) rowCosts[e] = batchCosts.data() + e * rowEntries;
  const auto entryOf = [&](int batch) { return static_cast<std::size_t>((batch & 1) * kBatchRows); };
  // The L of the paths from above at each batch's last row (with paths from below to come, every
  // batch's, so that the second pass starts each batch's paths from above where the first left them;
  // otherwise two in turn), and of the paths from below at a batch's first row, two in turn.
  const bool twoPasses = !up.empty();
  const std::size_t downL = down.size() * width * slot;
  const std::size_t downMin = down.size() * width;
  const std::size_t kept = twoPasses ? static_cast<std::size_t>(batches) : 2;
  // Made without filling: each strip writes its columns' whole slots, guards and all, before any is read.
  std::unique_ptr<std::uint16_t[]> aboveL(new std::uint16_t[kept * downL]);
  std::unique_ptr<std::uint16_t[]> aboveMin(new std::uint16_t[kept * downMin]);
  const auto aboveOf = [&](int batch) { return static_cast<std::size_t>(twoPasses ? batch : batch & 1); };
  const std::size_t upL = up.size() * width * slot;
  const std::size_t upMin = up.size() * width;
  std::vector<std::uint16_t> belowL(2 * upL);
  std::vector<std::uint16_t> belowMin(2 * upMin);

  // Row k of a batch: its costs; in the last pass its sums begun and its horizontal paths.
  const auto beginRow = [&](int batch, int k, bool last) {
    const std::size_t entry = entryOf(batch) + static_cast<std::size_t>(k);
    const int r = batch * kBatchRows + k;
    costs(r, rowCosts[entry]);
    if (!last) return;
    std::uint16_t* sums = begin(r, batchSums.data() + entry * rowEntries);
    rowSums[entry] = sums;
    thread_local std::vector<std::uint16_t> line;
    line.assign(2 * slot, kGuard);
    for (const int path : horizontal) {
      Horizontal(r, rowCosts[entry], sums, kPathSteps[static_cast<std::size_t>(path)].columns, line.data());
    }
  };
  const auto stripsOf = [&](int batch, int strip, bool last, bool fromAbove) {
    StripRun run;
    run.firstRow = batch * kBatchRows;
    run.count = rowsOf(batch);
    run.down = fromAbove;
    run.paths = fromAbove ? std::span<const int>(down) : std::span<const int>(up);
    run.costs = std::span<std::uint8_t* const>(rowCosts.data() + entryOf(batch), static_cast<std::size_t>(run.count));
    if (last) run.sums = std::span<std::uint16_t* const>(rowSums.data() + entryOf(batch), static_cast<std::size_t>(run.count));
    if (fromAbove) {
      if (batch > 0) {
        run.beforeL = aboveL.get() + aboveOf(batch - 1) * downL;
        run.beforeMin = aboveMin.get() + aboveOf(batch - 1) * downMin;
      }
      // The last of two passes finds this batch's end kept by the first.
      if (!(twoPasses && last)) {
        run.keptL = aboveL.get() + aboveOf(batch) * downL;
        run.keptMin = aboveMin.get() + aboveOf(batch) * downMin;
      }
    } else {
      if (batch < batches - 1) {
        run.beforeL = belowL.data() + static_cast<std::size_t>((batch + 1) & 1) * upL;
        run.beforeMin = belowMin.data() + static_cast<std::size_t>((batch + 1) & 1) * upMin;
      }
      run.keptL = belowL.data() + static_cast<std::size_t>(batch & 1) * upL;
      run.keptMin = belowMin.data() + static_cast<std::size_t>(batch & 1) * upMin;
    }
    if (!run.paths.empty()) Strip(run, strip, strips);
  };

  // The first pass, with paths from below to come: the paths from above alone, top to bottom, for the
  // L at every batch's end. The last pass (the only one without paths from below) goes the other way
  // with them, and has every batch's costs, sums, paths and winners.
  TaskList tasks;
  std::vector<std::array<int, 3>> group(static_cast<std::size_t>(batches));  // begin, strips, finish
  if (twoPasses) {
    std::vector<std::array<int, 2>> first(static_cast<std::size_t>(batches));
    for (int b = 0; b < batches; ++b) first[static_cast<std::size_t>(b)] = {tasks.AddGroup(), tasks.AddGroup()};
    const auto firstOf = [&](int b, int which) { return b < 0 ? -1 : first[static_cast<std::size_t>(b)][static_cast<std::size_t>(which)]; };
    for (int b = 0; b < batches; ++b) {
      // Its entry's costs read by the strips two batches before.
      for (int k = 0; k < rowsOf(b); ++k) tasks.Add(firstOf(b, 0), k, {firstOf(b - 2, 1), -1, -1});
      for (int s = 0; s < strips; ++s) tasks.Add(firstOf(b, 1), s, {firstOf(b, 0), firstOf(b - 1, 1), -1});
    }
  }
  const int lastOfFirst = twoPasses ? 2 * batches - 1 : -1;  // the first pass's last group
  for (int b = 0; b < batches; ++b) group[static_cast<std::size_t>(b)] = {tasks.AddGroup(), tasks.AddGroup(), tasks.AddGroup()};
  const auto groupOf = [&](int b, int which) {
    return b < 0 || b >= batches ? -1 : group[static_cast<std::size_t>(b)][static_cast<std::size_t>(which)];
  };
  // In the last pass's order (bottom to top with two passes) the batch before b is b + step.
  const int stepBack = twoPasses ? 1 : -1;
  std::vector<int> order;
  for (int i = 0; i < batches; ++i) order.push_back(twoPasses ? batches - 1 - i : i);
  const auto addBegin = [&](int b) {
    for (int k = 0; k < rowsOf(b); ++k) tasks.Add(groupOf(b, 0), k, {groupOf(b + 2 * stepBack, 2), lastOfFirst, -1});
  };
  addBegin(order[0]);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int b = order[i];
    if (i + 1 < order.size()) addBegin(order[i + 1]);
    for (int s = 0; s < strips; ++s) tasks.Add(groupOf(b, 1), s, {groupOf(b, 0), groupOf(b + stepBack, 1), -1});
    for (int k = 0; k < rowsOf(b); ++k) tasks.Add(groupOf(b, 2), k, {groupOf(b, 1), groupOf(b, 0), -1});
  }
  const int firstLast = twoPasses ? 2 * batches : 0;  // the last pass's first group
  return tasks.Run(participants, control, [&](int g, int index) {
    if (g < firstLast) {
      const int b = g / 2;
      if (g % 2 == 0) {
        beginRow(b, index, false);
      } else {
        stripsOf(b, index, false, true);
      }
      return;
    }
    const int b = (g - firstLast) / 3;
    switch ((g - firstLast) % 3) {
      case 0: beginRow(b, index, true); break;
      case 1:
        stripsOf(b, index, true, true);
        if (twoPasses) stripsOf(b, index, true, false);
        break;
      default: finish(b * kBatchRows + index, rowSums[entryOf(b) + static_cast<std::size_t>(index)]); break;
    }
  });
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
  const auto load = [&](int, std::uint16_t* sums) {
    std::fill_n(sums, columns * padded, std::uint16_t{0});
    return sums;
  };
  const auto store = [&](int r, const std::uint16_t* sums) {
    for (std::size_t x = 0; x < columns; ++x) {
      std::copy_n(sums + x * padded, count, result.begin() + static_cast<std::ptrdiff_t>((r * columns + x) * entries));
    }
  };
  aggregator.Aggregate(rowCosts, load, store);
  return result;
}

}  // namespace vora
