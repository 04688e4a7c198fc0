// SPDX-License-Identifier: Apache-2.0
// The process's worker threads, for splitting one large computation (the block rows of a search, the
// rows of a rendering) among the cores.
//
// One pool per process, made on first use with one thread per usable core less the caller's, and kept until
// exit, so that a run pays no thread creation. Where the system refuses a thread (a process or memory
// limit), the pool works with the threads it could start, down to the caller alone, and says so once on
// the standard error. Work is handed out as "participants": Run calls a body on
// up to n threads at once, the calling thread among them, and each participant takes pieces of the work
// from a shared counter until none is left (ForEachPiece). Which participant does which piece varies
// from run to run, so a computation whose pieces are independent gives the same result for any n.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vora {

class ThreadPool {
 public:
  // The pool of the process. Its size is the cores the process may run on (UsableCores, imaging/host.h):
  // its CPU affinity, not the machine's count.
  static ThreadPool& Shared();
  // What Shared() does with its sentence when fewer threads run than asked for ("3 of 8 threads run: no
  // more could be started (Resource temporarily unavailable)"): by default a line on the standard error
  // after "warning: ". A program with a prefix of its own sets this before the pool is made.
  static void SetShortfallReporter(void (*report)(const std::string& sentence));

  // Starts size - 1 workers. A worker the system cannot start (EAGAIN, ENOMEM) ends the starting: the
  // pool has the workers started before it, and startFailure() says why. Never throws for that.
  explicit ThreadPool(int size);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The most participants a Run has: the workers and the caller.
  int size() const;
  // The size asked for at construction.
  int requestedSize() const;
  // Why fewer workers than asked for were started, as the system says it ("Resource temporarily
  // unavailable"); empty when all were.
  const std::string& startFailure() const;

  // Calls body(0) on the calling thread and body(i), i from 1 to participants - 1, on workers as they
  // come, and returns when every call made has returned. A worker that has not begun when body(0)
  // returns is not called at all, so a body must take its work from a shared counter, never count on
  // its index being called: body(0) alone must be able to do everything. participants is clamped to
  // 1..size(). One Run has the pool at a time: a Run from another thread waits for it, and a Run from
  // inside a body (a nested one) runs its body on the calling thread alone. The first exception a body
  // throws is rethrown here once every call has ended.
  void Run(int participants, const std::function<void(int participant)>& body);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// How many participants a computation of `pieces` independent pieces and `work` units in all should
// have: `requested` (0: DefaultThreadCount(), imaging/host.h, within the pool's size), but no more than there are pieces, nor more than
// one per `workPerParticipant` units, below which handing work to another thread costs more than it
// saves. At least 1.
int UsefulParticipants(std::int64_t work, std::int64_t workPerParticipant, int requested, int pieces);

// ThreadPool::Shared().Run(participants, body), except that one participant (or fewer) is the calling
// thread alone: a small computation neither makes the pool nor pays for handing work over.
template <typename Body>
void RunParticipants(int participants, Body&& body) {
  if (participants <= 1) {
    body(0);
  } else {
    ThreadPool::Shared().Run(participants, body);
  }
}

// Calls piece(k) for every k in [0, count), each once, on up to `participants` threads of the shared
// pool: a participant takes the next untaken piece until none is left. A computation that needs scratch
// space per thread uses Run and this loop's pattern itself.
template <typename Piece>
void ForEachPiece(int count, int participants, Piece&& piece) {
  std::atomic<int> next{0};
  RunParticipants(participants < count ? participants : count, [&](int) {
    for (int k = next.fetch_add(1, std::memory_order_relaxed); k < count;
         k = next.fetch_add(1, std::memory_order_relaxed)) {
      piece(k);
    }
  });
}

}  // namespace vora
