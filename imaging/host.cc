// SPDX-License-Identifier: Apache-2.0
#include "imaging/host.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

namespace vora {
namespace {

// Works out thread counts from the affinity mask and a quota kept in one process-wide atomic, and
// passes a paging hint to the kernel.
std::atomic<int> quotaCores{0};

}  // namespace

int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    // A failed call, as when the kernel's mask is larger than cpu_set_t, falls through to the
    // standard library's count.
    if (const int count = CPU_COUNT(&set); count > 0) return count;
  }
#endif
  // hardware_concurrency() may return 0 for unknown.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void SetCpuQuotaCores(int cores) { quotaCores.store(std::max(cores, 0), std::memory_order_relaxed); }

int CpuQuotaCores() { return quotaCores.load(std::memory_order_relaxed); }

int DefaultThreadCount() {
  const int usable = UsableCores();
  const int quota = CpuQuotaCores();
  return quota > 0 ? std::min(usable, quota) : usable;
}

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  // Start rounds up and end down: 6 MiB from address 3 MiB gives 4 to 8 MiB. A buffer without a
  // whole page gives end <= first, and the subtraction would wrap.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace vora
