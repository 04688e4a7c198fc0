// SPDX-License-Identifier: Apache-2.0
// The CPU quota of the process's cgroup (version 2), as the cores it pays for, for the engine's pool
// (imaging/host.h: SetCpuQuotaCores). A container or a systemd unit given "2 CPUs" writes it as
// "200000 100000" in its cgroup's cpu.max: 200000 us of CPU time every 100000 us. The engine opens no
// file, so the programs read it here, once at their start.
//
// The process's cgroup is the path of the "0::" line of /proc/self/cgroup; the quota is the smallest
// of the cpu.max files of that cgroup and every cgroup above it under /sys/fs/cgroup, as the kernel
// applies each of them (a cgroup outside the namespace's view, "/../x", has only the mount's own read).
// A file that is missing or unreadable, "max" (no quota) and text of any other
// shape limit nothing. Version 1's cpu.cfs_quota_us is not read.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vora::imageio {

// The cores of one cpu.max text, "QUOTA PERIOD" in microseconds, rounded up: "200000 100000" gives 2,
// "150000 100000" 2, "50000 100000" 1. None for "max 100000", "max", and anything else that is not
// two positive whole numbers with at most a line end after them.
std::optional<int> CpuMaxCores(std::string_view text);

// The cgroup path of the "0::" line of a /proc/self/cgroup text ("0::/user.slice/x.scope\n" gives
// "/user.slice/x.scope"); none without such a line (a system on cgroup version 1 alone).
std::optional<std::string_view> UnifiedCgroupPath(std::string_view procSelfCgroup);

// The quota's cores for this process, reading proc/self/cgroup and sys/fs/cgroup/... under `root`
// (a test gives a folder of its own), none when nothing limits it.
std::optional<int> CgroupCpuQuotaCores(const std::filesystem::path& root = "/");

// SetCpuQuotaCores(CgroupCpuQuotaCores()): what a program calls at its start, before any run.
void ApplyCgroupCpuQuota();

}  // namespace vora::imageio
