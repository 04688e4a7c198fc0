// SPDX-License-Identifier: Apache-2.0
#include "imaging/thread_pool.h"

#include "imaging/fault_seam.h"
#include "imaging/host.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vora {
namespace {

// Set on the pool's own threads, and on a caller while it runs its share of a Run, so that a Run from
// inside a body runs alone rather than wait for the pool its own Run holds.
thread_local bool insideBody = false;

void ReportOnStandardError(const std::string& sentence) { std::cerr << "warning: " << sentence << '\n'; }

std::atomic<void (*)(const std::string&)> shortfallReporter{ReportOnStandardError};

}  // namespace

struct ThreadPool::State {
  std::mutex runMutex;  // held by the Run that has the pool
  std::mutex mutex;     // guards everything below
  std::condition_variable wake;
  std::condition_variable finished;
  std::uint64_t generation = 0;  // one more for every Run that hands out work
  const std::function<void(int)>* body = nullptr;
  int helpersWanted = 0;
  int helpersTaken = 0;
  int helpersDone = 0;
  std::exception_ptr error;
  bool stopping = false;
  std::vector<std::thread> threads;
  int requestedSize = 1;
  std::string startFailure;

  void Record(std::exception_ptr thrown) {
    const std::lock_guard lock(mutex);
    if (!error) error = std::move(thrown);
  }

  void Work() {
    insideBody = true;
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || (generation != seen && helpersTaken < helpersWanted); });
      if (stopping) return;
      seen = generation;
      const int participant = ++helpersTaken;
      const std::function<void(int)>& call = *body;
      lock.unlock();
      try {
        call(participant);
      } catch (...) {
        Record(std::current_exception());
      }
      lock.lock();
      if (++helpersDone == helpersWanted) finished.notify_one();
    }
  }
};

int UsefulParticipants(std::int64_t work, std::int64_t workPerParticipant, int requested, int pieces) {
  const std::int64_t paying = std::min<std::int64_t>(pieces, work / std::max<std::int64_t>(workPerParticipant, 1));
  // Asked before the pool's size, so that a small computation does not make the pool.
  if (paying <= 1) return 1;
  // The pool's size is UsableCores() as it was made: the quota alone is asked again, not the system.
  const int pool = ThreadPool::Shared().size();
  const int quota = CpuQuotaCores();
  const std::int64_t wanted = requested > 0 ? requested : (quota > 0 ? std::min(pool, quota) : pool);
  return static_cast<int>(std::max<std::int64_t>(1, std::min(wanted, paying)));
}

ThreadPool& ThreadPool::Shared() {
  static ThreadPool pool(UsableCores());
  // Said once, where the pool is made, whichever program or run made it.
  static const bool warned = [] {
    if (pool.startFailure().empty()) return false;
    shortfallReporter.load()(std::to_string(pool.size()) + " of " + std::to_string(pool.requestedSize()) +
                             " threads run: no more could be started (" + pool.startFailure() + ")");
    return true;
  }();
  static_cast<void>(warned);
  return pool;
}

void ThreadPool::SetShortfallReporter(void (*report)(const std::string& sentence)) {
  shortfallReporter.store(report != nullptr ? report : ReportOnStandardError);
}

ThreadPool::ThreadPool(int size) : m_state(std::make_unique<State>()) {
  m_state->requestedSize = std::max(size, 1);
  try {
    m_state->threads.reserve(static_cast<std::size_t>(m_state->requestedSize - 1));
    for (int i = 1; i < size; ++i) {
      if (const int injected = InjectedFault(Seam::kThreadStart)) {
        throw std::system_error(injected, std::generic_category());
      }
      m_state->threads.emplace_back([state = m_state.get()] { state->Work(); });
    }
  } catch (const std::system_error& error) {
    // The message without the library's prefix: what the system said.
    m_state->startFailure = error.code().message();
  } catch (const std::bad_alloc&) {
    m_state->startFailure = std::make_error_code(std::errc::not_enough_memory).message();
  }
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->wake.notify_all();
  for (std::thread& thread : m_state->threads) thread.join();
}

int ThreadPool::size() const { return static_cast<int>(m_state->threads.size()) + 1; }

int ThreadPool::requestedSize() const { return m_state->requestedSize; }

const std::string& ThreadPool::startFailure() const { return m_state->startFailure; }

void ThreadPool::Run(int participants, const std::function<void(int)>& body) {
  participants = std::clamp(participants, 1, size());
  if (participants == 1 || insideBody) {
    body(0);
    return;
  }
  State& state = *m_state;
  const std::lock_guard run(state.runMutex);
  {
    const std::lock_guard lock(state.mutex);
    state.body = &body;
    state.helpersWanted = participants - 1;
    state.helpersTaken = 0;
    state.helpersDone = 0;
    state.error = nullptr;
    ++state.generation;
  }
  state.wake.notify_all();
  insideBody = true;
  try {
    body(0);
  } catch (...) {
    state.Record(std::current_exception());
  }
  insideBody = false;
  std::unique_lock lock(state.mutex);
  // Slots no worker has taken by now are withdrawn: the caller's share has taken whatever work they
  // would have. So a late worker costs no wait, and a process forked after the pool was made, which has
  // none of its threads, still finishes every Run.
  state.helpersWanted = state.helpersTaken;
  state.finished.wait(lock, [&] { return state.helpersDone == state.helpersWanted; });
  state.body = nullptr;
  if (state.error) {
    std::exception_ptr error = std::exchange(state.error, nullptr);
    lock.unlock();
    std::rethrow_exception(error);
  }
}

}  // namespace vora
