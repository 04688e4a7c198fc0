// SPDX-License-Identifier: Apache-2.0
// The cores the pool is sized by follow the process's CPU affinity, not the machine's count.
#include "imaging/host.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "imaging/thread_pool.h"
#include "imaging/zeroed_block.h"

namespace vora {
namespace {

TEST(HostTest, UsableCoresFollowTheAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
  }
  EXPECT_EQ(UsableCores(), static_cast<int>(allowed.size()));
  // Narrowed to one core, then to two where there are two: as `taskset -c` starts a run.
  for (std::size_t count = 1; count <= std::min<std::size_t>(2, allowed.size()); ++count) {
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &narrowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    EXPECT_EQ(UsableCores(), static_cast<int>(count));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(HostTest, AQuotaSetsTheDefaultThreadsAndAnExplicitCountWins) {
  const int usable = UsableCores();
  EXPECT_EQ(DefaultThreadCount(), usable);
  const int pool = ThreadPool::Shared().size();
  // Work enough for every thread the pool has.
  const auto participants = [&](int requested) { return UsefulParticipants(1 << 30, 1, requested, 1 << 20); };
  EXPECT_EQ(participants(0), pool);
  SetCpuQuotaCores(2);
  EXPECT_EQ(DefaultThreadCount(), std::min(usable, 2));
  EXPECT_EQ(participants(0), std::min(pool, 2));
  EXPECT_EQ(participants(pool), pool);
  SetCpuQuotaCores(1);
  EXPECT_EQ(DefaultThreadCount(), 1);
  EXPECT_EQ(participants(0), 1);
  SetCpuQuotaCores(usable + 7);
  EXPECT_EQ(DefaultThreadCount(), usable);
  SetCpuQuotaCores(0);
  EXPECT_EQ(DefaultThreadCount(), usable);
  EXPECT_EQ(participants(0), pool);
}

TEST(HostTest, AZeroedBlockIsZeroAtEverySize) {
  // Small blocks come from the heap, large ones fresh from the system and offered huge pages.
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{9} << 20}) {
    SCOPED_TRACE(bytes);
    ZeroedBlock block(bytes);
    ASSERT_EQ(block.size(), bytes);
    for (std::size_t i = 0; i < bytes; i += 511) ASSERT_EQ(block.data()[i], 0);
    if (bytes > 0) {
      EXPECT_EQ(block.data()[bytes - 1], 0);
    }
    AdviseHugePages(block.data(), bytes);  // again, on a block already in use: only a hint
  }
}

}  // namespace
}  // namespace vora
