// SPDX-License-Identifier: Apache-2.0
// What the engine asks of the operating system, in this one place: the engine is the standard library
// otherwise, and these two questions have no standard form.
#pragma once

#include <cstddef>

namespace vora {

// The cores this process may run on: its CPU affinity (a run started under `taskset -c 0-4` gets 5),
// else std::thread::hardware_concurrency(); at least 1. A cgroup's CPU quota is not read: that would
// mean opening a file, which the engine does not.
int UsableCores();

// Asks for transparent huge pages for the whole 2 MiB pages inside [data, data + bytes), where the kernel
// offers them, so that touching a large buffer first costs a fault per 2 MiB rather than per 4 KiB. A
// hint: nothing changes where it is refused or unknown.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace vora
