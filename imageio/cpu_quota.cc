// SPDX-License-Identifier: Apache-2.0
#include "imageio/cpu_quota.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/host.h"

namespace vora::imageio {
namespace {

// The files are a line or a few: anything longer is not one of them.
constexpr std::size_t kMostBytes = 1 << 16;

// A /proc or /sys file states no size, so it is read to its end rather than by its length.
std::optional<std::string> SmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMostBytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<std::int64_t> PositiveNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> CpuMaxCores(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> quota = PositiveNumber(text.substr(0, space));
  const std::optional<std::int64_t> period = PositiveNumber(text.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  const std::int64_t cores = *quota / *period + (*quota % *period != 0 ? 1 : 0);
  return static_cast<int>(std::min<std::int64_t>(cores, 1 << 20));
}

std::optional<std::string_view> UnifiedCgroupPath(std::string_view procSelfCgroup) {
  while (!procSelfCgroup.empty()) {
    const std::size_t end = procSelfCgroup.find('\n');
    const std::string_view line = procSelfCgroup.substr(0, end);
    if (line.starts_with("0::/")) return line.substr(3);
    if (end == std::string_view::npos) break;
    procSelfCgroup.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<int> CgroupCpuQuotaCores(const std::filesystem::path& root) {
  const std::optional<std::string> membership = SmallFile(root / "proc/self/cgroup");
  if (!membership) return std::nullopt;
  const std::optional<std::string_view> cgroup = UnifiedCgroupPath(*membership);
  if (!cgroup) return std::nullopt;
  // From the process's own cgroup up to the root, the tightest quota; a level without the file (the
  // root has none; inside a container the outer path may not be mounted) limits nothing.
  std::optional<int> cores;
  std::filesystem::path level = std::filesystem::path(*cgroup).relative_path().lexically_normal();
  if (level.begin() != level.end() && *level.begin() == "..") level.clear();
  const std::filesystem::path mount = root / "sys/fs/cgroup";
  for (;;) {
    if (const std::optional<std::string> text = SmallFile(mount / level / "cpu.max")) {
      if (const std::optional<int> here = CpuMaxCores(*text)) cores = cores ? std::min(*cores, *here) : *here;
    }
    if (level.empty() || level == ".") break;
    level = level.parent_path();
  }
  return cores;
}

void ApplyCgroupCpuQuota() { SetCpuQuotaCores(CgroupCpuQuotaCores().value_or(0)); }

}  // namespace vora::imageio
