// SPDX-License-Identifier: Apache-2.0
// What the engine asks of the operating system, in this one place: the engine is the standard library
// otherwise, and these questions have no standard form. What only a file says (a cgroup's CPU quota) the
// programs read and hand in (imageio/cpu_quota.h): the engine opens no file.
#pragma once

#include <cstddef>

namespace vora {

// The cores this process may run on: its CPU affinity (a run started under `taskset -c 0-4` gets 5),
// else std::thread::hardware_concurrency(); at least 1. The pool has this many threads.
int UsableCores();

// The cores a CPU quota pays for (a cgroup's "200000 100000" is 2), as the program found it at its start;
// 0 or less for no quota (the default). A quota limits CPU time, not where the threads run, so it sets
// the threads of a run that asks for none, and an explicit count still gets up to UsableCores().
void SetCpuQuotaCores(int cores);
// What SetCpuQuotaCores was given last; 0 for no quota.
int CpuQuotaCores();
// The threads a run uses when it asks for none: UsableCores(), at most the quota's cores; at least 1.
int DefaultThreadCount();

// Asks for transparent huge pages for the whole 2 MiB pages inside [data, data + bytes), where the kernel
// offers them, so that touching a large buffer first costs a fault per 2 MiB rather than per 4 KiB. A
// hint: nothing changes where it is refused or unknown.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace vora
