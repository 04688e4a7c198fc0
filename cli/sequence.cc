// SPDX-License-Identifier: Apache-2.0
#include "cli/sequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "imageio/psnr_text.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"

namespace vora::cli {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr std::size_t kPlane = PLANE_BYTES;

// What the workers share: the next frame to take, and how the run ends. Frames are handed out one at a
// time, so a slow frame never holds up a fixed share of the others.
class FrameQueue {
 public:
  explicit FrameQueue(int total) : m_total(total) {}

  // The next frame to run, or nothing when all are taken or the run has failed.
  std::optional<int> Take() {
    if (m_failed.load(std::memory_order_relaxed)) return std::nullopt;
    const int frame = m_next.fetch_add(1, std::memory_order_relaxed);
    if (frame >= m_total) return std::nullopt;
    return frame;
  }
  void Finished() { m_done.fetch_add(1, std::memory_order_relaxed); }
  int done() const { return m_done.load(std::memory_order_relaxed); }

  // The first failure is kept and rethrown; the others only stop the run.
  void Fail(std::exception_ptr failure) {
    const std::lock_guard lock(m_mutex);
    if (!m_failure) m_failure = std::move(failure);
    m_failed.store(true, std::memory_order_relaxed);
  }
  void RethrowFailure() {
    if (m_failure) std::rethrow_exception(m_failure);
  }

  void WorkerStarted() {
    const std::lock_guard lock(m_mutex);
    ++m_running;
  }
  void WorkerStopped() {
    const std::lock_guard lock(m_mutex);
    if (--m_running == 0) m_allStopped.notify_all();
  }
  // Waits until every started worker has stopped, calling `progress` at each interval on the way.
  void WaitReporting(const SequenceProgress& progress) {
    std::unique_lock lock(m_mutex);
    while (!m_allStopped.wait_for(lock, kProgressInterval, [this] { return m_running == 0; })) {
      lock.unlock();
      progress(done(), m_total);
      lock.lock();
    }
  }

 private:
  const int m_total;
  std::atomic<int> m_next{0};
  std::atomic<int> m_done{0};
  std::atomic<bool> m_failed{false};
  std::mutex m_mutex;
  std::condition_variable m_allStopped;
  int m_running = 0;
  std::exception_ptr m_failure;
};

struct Frames {
  std::span<const std::uint8_t> right;
  std::span<const std::uint8_t> left;
  int blockSize;
  const SequenceOutputs& outputs;
};

// One frame as a single run in a new document: the store is cleared, not reused, so nothing of the
// previous frame can reach this one.
void EstimateFrame(const Frames& frames, int k, PlaneStore& store, EstimationScratch& scratch) {
  const std::size_t at = static_cast<std::size_t>(k) * kPlane;
  std::ranges::fill(store.bytes(), std::uint8_t{0});
  std::copy_n(frames.right.begin() + static_cast<std::ptrdiff_t>(at), kPlane, store.right().begin());
  std::copy_n(frames.left.begin() + static_cast<std::ptrdiff_t>(at), kPlane, store.left().begin());
  // The block size was checked before any worker started.
  if (!RunEstimationInStore(store, frames.blockSize, scratch).ok()) throw std::logic_error("estimation refused");
  const SequenceOutputs& out = frames.outputs;
  std::ranges::copy(store.ivr(), out.ivr.begin() + static_cast<std::ptrdiff_t>(at));
  std::ranges::copy(store.disparity(), out.disparity.begin() + static_cast<std::ptrdiff_t>(at));
  const std::uint64_t mse = MeanSquaredError(store.right(), store.ivr());
  out.quality[static_cast<std::size_t>(k)] = {mse, PsnrOfMeanSquaredError(static_cast<double>(mse))};
}

void RunFrames(const Frames& frames, FrameQueue& queue) {
  try {
    // A quarter of a megabyte: on the heap, one for each worker. The scratch matrices spare each frame
    // the allocation of over a megabyte, whose release the allocator would hand back to the system.
    const auto store = std::make_unique<PlaneStore>();
    EstimationScratch scratch;
    while (const std::optional<int> k = queue.Take()) {
      EstimateFrame(frames, *k, *store, scratch);
      queue.Finished();
    }
  } catch (...) {
    queue.Fail(std::current_exception());
  }
  queue.WorkerStopped();
}

std::string FormatMean(const std::optional<double>& mean) {
  if (!mean) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", *mean);
  return text;
}

}  // namespace

void EstimateSequence(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left, int blockSize,
                      int threads, const SequenceOutputs& outputs, const SequenceProgress& progress) {
  if (right.size() != left.size()) throw std::invalid_argument("sequences of different lengths");
  if (right.size() % kPlane != 0) throw std::invalid_argument("a sequence that is no whole number of planes");
  if (right.size() / kPlane > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument("too many frames");
  }
  if (!IsAdmissibleBlockSize(blockSize)) throw std::invalid_argument("block size not admissible");
  if (threads < 1) throw std::invalid_argument("fewer than one thread");

  const int total = static_cast<int>(right.size() / kPlane);
  if (outputs.ivr.size() != right.size() || outputs.disparity.size() != right.size() ||
      outputs.quality.size() != static_cast<std::size_t>(total)) {
    throw std::invalid_argument("outputs of the wrong size");
  }
  const Frames frames{right, left, blockSize, outputs};
  FrameQueue queue(total);
  {
    std::vector<std::jthread> workers;
    const int wanted = std::min(threads, total);
    workers.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
      queue.WorkerStarted();
      try {
        workers.emplace_back(RunFrames, std::cref(frames), std::ref(queue));
      } catch (const std::system_error&) {
        // The system has no more threads to give: the ones started take every frame all the same.
        queue.WorkerStopped();
        break;
      }
    }
    if (workers.empty() && total > 0) {
      queue.WorkerStarted();
      RunFrames(frames, queue);
    }
    if (progress) queue.WaitReporting(progress);
  }  // the workers are joined here
  queue.RethrowFailure();
  if (progress) progress(queue.done(), total);
}

SequenceSummary Summarise(std::span<const FrameQuality> quality) {
  SequenceSummary summary;
  summary.frames = static_cast<int>(quality.size());
  std::uint64_t mseSum = 0;
  double psnrSum = 0;
  for (const FrameQuality& frame : quality) {
    mseSum += frame.mse;
    if (std::isinf(frame.psnr)) {
      ++summary.infiniteFrames;
    } else {
      psnrSum += static_cast<double>(frame.psnr);
    }
  }
  const int finite = summary.frames - summary.infiniteFrames;
  if (finite > 0) summary.meanPsnr = psnrSum / finite;
  if (summary.frames > 0) summary.meanMse = static_cast<double>(mseSum) / summary.frames;
  summary.psnrOfMeanMse = PsnrOfMeanSquaredError(summary.meanMse);
  return summary;
}

std::string SummaryText(const SequenceSummary& summary) {
  return "frames " + std::to_string(summary.frames) + "\nmean_psnr " + FormatMean(summary.meanPsnr) +
         "\npsnr_of_mean_mse " + FormatPsnrValue(summary.psnrOfMeanMse) + "\ninfinite_frames " +
         std::to_string(summary.infiniteFrames);
}

std::string QualityCsv(std::span<const FrameQuality> quality) {
  std::string csv = "frame,psnr\n";
  for (std::size_t k = 0; k < quality.size(); ++k) {
    csv += std::to_string(k) + "," + FormatPsnrValue(quality[k].psnr) + "\n";
  }
  return csv;
}

}  // namespace vora::cli
