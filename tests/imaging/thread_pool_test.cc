// SPDX-License-Identifier: Apache-2.0
#include "imaging/thread_pool.h"

#include "imaging/fault_seam.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vora {
namespace {

TEST(ThreadPoolTest, RunsEveryPieceOnceOnSeveralThreads) {
  for (const int participants : {1, 2, 3, 8}) {
    for (const int count : {0, 1, 7, 1001}) {
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
      ForEachPiece(count, participants, [&](int k) { ++calls[static_cast<std::size_t>(k)]; });
      for (int k = 0; k < count; ++k) ASSERT_EQ(calls[static_cast<std::size_t>(k)], 1) << participants << ", " << k;
    }
  }
}

TEST(ThreadPoolTest, GivesEachParticipantItsOwnIndexAndThread) {
  ThreadPool pool(4);
  std::mutex mutex;
  std::set<int> indices;
  std::set<std::thread::id> threads;
  std::atomic<int> arrived{0};
  pool.Run(4, [&](int participant) {
    {
      const std::lock_guard lock(mutex);
      indices.insert(participant);
      threads.insert(std::this_thread::get_id());
    }
    // All four are in the body at once: none returns before the others arrive.
    ++arrived;
    while (arrived < 4) std::this_thread::yield();
  });
  EXPECT_EQ(indices, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(threads.size(), 4u);
  EXPECT_TRUE(threads.contains(std::this_thread::get_id()));
}

TEST(ThreadPoolTest, RethrowsABodysExceptionAfterEveryCallEnded) {
  ThreadPool pool(3);
  // Each call waits until all three have begun, so that none is withdrawn; participant 2 throws.
  const auto body = [](std::atomic<int>& arrived, bool fail) {
    return [&arrived, fail](int participant) {
      ++arrived;
      while (arrived < 3) std::this_thread::yield();
      if (fail && participant == 2) throw std::runtime_error("piece failed");
    };
  };
  std::atomic<int> arrived{0};
  EXPECT_THROW(pool.Run(3, body(arrived, true)), std::runtime_error);
  EXPECT_EQ(arrived, 3);
  // The pool still works afterwards.
  std::atomic<int> again{0};
  pool.Run(3, body(again, false));
  EXPECT_EQ(again, 3);
}

TEST(ThreadPoolTest, RunsANestedRunOnTheCallingThread) {
  std::atomic<int> inner{0};
  ForEachPiece(4, 4, [&](int) { ForEachPiece(5, 4, [&](int) { ++inner; }); });
  EXPECT_EQ(inner, 20);
}

TEST(ThreadPoolTest, RunsANestedRunOfTheCallingThreadsOwnShare) {
  // Participant 0 is the calling thread: its nested run must not wait for the pool its own run holds.
  std::atomic<int> inner{0};
  ThreadPool::Shared().Run(2, [&](int participant) {
    if (participant == 0) ForEachPiece(5, 4, [&](int) { ++inner; });
  });
  EXPECT_EQ(inner, 5);
}

// A process forked after the pool was made has none of its threads: the caller does the work alone.
TEST(ThreadPoolTest, FinishesInAForkedProcessWithoutItsWorkers) {
  ForEachPiece(64, 8, [](int) {});  // the pool exists
  // Its workers back to waiting: a fork while one holds the pool's lock leaves the lock held in the
  // child, as with any lock, and the child's first Run would wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::alarm(20);  // a hang ends the child with SIGALRM instead of stalling the test
    std::atomic<int> calls{0};
    ForEachPiece(1000, 8, [&](int) { ++calls; });
    ::_exit(calls == 1000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The system refusing the k-th thread: the pool keeps the ones it started, down to the caller alone,
// says why, and still runs every piece.
TEST(ThreadPoolTest, RunsOnTheThreadsThatStartedWhenTheSystemRefusesOne) {
  struct Case {
    int failingStart;  // 0: none fails
    int size;
  };
  for (const Case& c : {Case{0, 4}, Case{1, 1}, Case{3, 3}}) {
    InjectFault(Seam::kThreadStart, c.failingStart, EAGAIN);
    ThreadPool pool(4);
    InjectFault(Seam::kThreadStart, 0, 0);
    EXPECT_EQ(pool.size(), c.size) << c.failingStart;
    EXPECT_EQ(pool.requestedSize(), 4);
    EXPECT_EQ(pool.startFailure(), c.failingStart == 0 ? "" : "Resource temporarily unavailable");
    std::vector<std::atomic<int>> calls(500);
    std::atomic<int> next{0};
    pool.Run(4, [&](int) {
      for (int k = next++; k < 500; k = next++) ++calls[static_cast<std::size_t>(k)];
    });
    for (const std::atomic<int>& call : calls) ASSERT_EQ(call, 1) << c.failingStart;
  }
}

// Two threads using the shared pool at once, as two documents estimating or two Python threads do:
// each of their many small runs calls every piece exactly once, and none waits forever.
TEST(ThreadPoolTest, RunsTwoCallersRunsOneAtATime) {
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::alarm(20);  // a hang ends the child with SIGALRM instead of stalling the test
    std::atomic<bool> wrong{false};
    const auto caller = [&] {
      for (int run = 0; run < 2000; ++run) {
        std::vector<std::atomic<int>> calls(16);
        ForEachPiece(16, 4, [&](int k) {
          // Long enough that the workers join in, not the caller alone.
          std::atomic<int> spin{0};
          while (spin.fetch_add(1, std::memory_order_relaxed) < 2000) {
          }
          ++calls[static_cast<std::size_t>(k)];
        });
        for (const std::atomic<int>& call : calls) {
          if (call != 1) wrong = true;
        }
      }
    };
    std::thread first(caller);
    std::thread second(caller);
    first.join();
    second.join();
    ::_exit(wrong ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the callers did not finish (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a piece was called other than once";
}

TEST(UsefulParticipantsTest, TakesNoMoreThreadsThanPayOrThanThereArePieces) {
  EXPECT_EQ(UsefulParticipants(100, 1000, 8, 50), 1);
  EXPECT_EQ(UsefulParticipants(10000, 1000, 8, 50), 8);
  EXPECT_EQ(UsefulParticipants(10000, 1000, 8, 3), 3);
  EXPECT_EQ(UsefulParticipants(5000, 1000, 8, 50), 5);
  EXPECT_EQ(UsefulParticipants(1 << 30, 1, 0, 1 << 20), ThreadPool::Shared().size());
}

}  // namespace
}  // namespace vora
