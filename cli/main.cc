// SPDX-License-Identifier: Apache-2.0
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "cli/diagnostics.h"
#include "imaging/kernel_choice.h"
#include "imaging/thread_pool.h"
#include "imageio/cpu_quota.h"
#include "imageio/interrupts.h"

namespace {

// Under an address-space limit (ulimit -v) every thread that allocates would get a malloc arena of its
// own, 64 MiB of address space each, and every thread a stack of the stack limit, 8 MiB: the more threads
// could start, the less was left for the images, so that a run could fail at one limit and work at a
// lower one. One arena for all and 1 MiB stacks (the workers need a few kilobytes) keep what a run
// needs nearly the same whatever the threads.
void SpareTheAddressSpaceUnderALimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0) ::pthread_setattr_default_np(&attributes);
  ::pthread_attr_destroy(&attributes);
}

void Warn(const std::string& sentence) { std::cerr << vora::cli::kWarningPrefix << sentence << '\n'; }

}  // namespace

int main(int argc, char** argv) {
  SpareTheAddressSpaceUnderALimit();
  vora::imageio::InstallInterruptCleanup();
  vora::ThreadPool::SetShortfallReporter(Warn);
  vora::imageio::ApplyCgroupCpuQuota();
  if (const std::string warning = vora::KernelChoiceWarning(); !warning.empty()) Warn(warning);
  return vora::cli::RunCli(argc, argv, std::cout, std::cerr);
}
