// SPDX-License-Identifier: Apache-2.0
// RunControl: how a long computation tells how far it has come and how it is asked to stop, for a
// desktop's progress bar and cancel button, or an interpreter's interrupt.
//
// The computation counts its work in units (the estimation: block rows of the search) and calls
// UnitDone(total) once as each unit ends, from whichever thread ended it. The progress callback then
// runs with (done, total), done rising by exactly one from 1 to total: the calls are serialised (never
// two at once, never out of order), so a callback that posts the figures elsewhere posts them in order.
// It runs on the computing thread and must be quick and not throw.
//
// RequestStop may be called from any thread at any time. The computation looks at StopRequested before
// each unit, so it stops within one unit's time on each thread; what it returns when stopped is its own
// contract (EstimateStereo: a result marked cancelled, the store's outputs untouched).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vora {

class RunControl {
 public:
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  explicit RunControl(Progress progress = {}) : m_progress(std::move(progress)) {}
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  void RequestStop() { m_stop.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }

  // One more of `total` units is done.
  void UnitDone(std::int64_t total) {
    std::lock_guard lock(m_mutex);
    ++m_done;
    if (m_progress) m_progress(m_done, total);
  }

 private:
  Progress m_progress;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::int64_t m_done = 0;
};

}  // namespace vora
