// SPDX-License-Identifier: Apache-2.0
// A cgroup's CPU quota as the cores it pays for: the cpu.max texts, the process's cgroup line, and the
// walk up the hierarchy, on a tree of files written for the test.
#include "imageio/cpu_quota.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/common/temporary_folder.h"

namespace vora::imageio {
namespace {

// Tests the quota in two stages, first as plain text and then as files. Strings go straight to
// CpuMaxCores and UnifiedCgroupPath, where an empty optional means no limit or no unified line.
// The CgroupTree tests then lay out proc/self/cgroup and sys/fs/cgroup under a temporary root and
// let CgroupCpuQuotaCores find its way from one to the other. Those tests add and overwrite files
// step by step, so an expectation depends on the writes before it.
TEST(CpuQuotaTest, CpuMaxTexts) {
  const struct {
    const char* text;
    std::optional<int> cores;
  } cases[] = {
      {"max 100000\n", std::nullopt},
      {"max 100000", std::nullopt},
      {"200000 100000\n", 2},
      {"150000 100000\n", 2},
      {"50000 100000\n", 1},
      {"100000 100000", 1},
      {"1 1000000\n", 1},
      {"1500000 100000\n", 15},
  };
  // Cores are the quota over the period, rounded up: 150000 / 100000 is 1.5 and gives 2, and 1 /
  // 1000000 still gives 1, so a tiny quota never becomes zero cores.
  for (const auto& c : cases) {
    EXPECT_EQ(CpuMaxCores(c.text), c.cores) << c.text;
  }
  // Anything of another shape limits nothing.
  const struct {
    const char* text;
    const char* reason;
  } bad[] = {
      {"", "empty"},
      {"max", "no period"},
      {"200000", "no period"},
      {"200000 0\n", "a zero period"},
      {"0 100000\n", "a zero quota"},
      {"-200000 100000\n", "a sign"},
      {"200000 -100000\n", "a sign on the period"},
      {"200000  100000\n", "two spaces"},
      {"200000 100000 7\n", "a third field"},
      {"200000 100000\n\n", "a second line"},
      {"2e5 100000\n", "not a whole number"},
      {"99999999999999999999 100000\n", "beyond 64 bits"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(CpuMaxCores(c.text), std::nullopt) << c.reason << ": \"" << c.text << '"';
  }
}

TEST(CpuQuotaTest, TheUnifiedLineOfProcSelfCgroup) {
  EXPECT_EQ(UnifiedCgroupPath("0::/\n"), "/");
  EXPECT_EQ(UnifiedCgroupPath("0::/user.slice/user-1000.slice/session-2.scope\n"),
            "/user.slice/user-1000.slice/session-2.scope");
  // A hybrid system lists the version 1 hierarchies first.
  EXPECT_EQ(UnifiedCgroupPath("12:cpu,cpuacct:/a\n1:name=systemd:/a\n0::/a/b\n"), "/a/b");
  // No line starting with 0:: gives nullopt, which differs from "/", the path of the root cgroup.
  EXPECT_EQ(UnifiedCgroupPath("4:memory:/x\n1:cpu:/\n"), std::nullopt);
  EXPECT_EQ(UnifiedCgroupPath(""), std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so each one starts from an empty root.
class CgroupTree : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = m_root / name;
    std::filesystem::create_directories(path.parent_path());
    // Opening truncates, so a second Write replaces the text; the temporary stream closes at the
    // end of the statement, before Cores() can read the file.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::optional<int> Cores() const { return CgroupCpuQuotaCores(m_root.path()); }

  test_support::TemporaryFolder m_root;
};

// Each step gets one stage further before finding no limit: no cgroup line, no cpu.max, a quota of
// max, then a malformed text.
TEST_F(CgroupTree, NoFilesLimitNothing) {
  EXPECT_EQ(Cores(), std::nullopt);
  Write("proc/self/cgroup", "0::/app.slice/run.scope\n");
  EXPECT_EQ(Cores(), std::nullopt);
  Write("sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n");
  EXPECT_EQ(Cores(), std::nullopt);
  Write("sys/fs/cgroup/app.slice/run.scope/cpu.max", "two CPUs\n");
  EXPECT_EQ(Cores(), std::nullopt);
}

TEST_F(CgroupTree, TheTightestQuotaFromTheCgroupUp) {
  Write("proc/self/cgroup", "1:name=systemd:/\n0::/app.slice/run.scope\n");
  Write("sys/fs/cgroup/app.slice/run.scope/cpu.max", "400000 100000\n");
  EXPECT_EQ(Cores(), 4);
  // The parent's 1.5 cores round up to 2, below the child's 4, so the parent decides. A child set
  // to max afterwards does not lift that limit.
  Write("sys/fs/cgroup/app.slice/cpu.max", "150000 100000\n");
  EXPECT_EQ(Cores(), 2);
  Write("sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n");
  EXPECT_EQ(Cores(), 2);
}

TEST_F(CgroupTree, AContainerSeesItsOwnCgroupAtTheRoot) {
  Write("proc/self/cgroup", "0::/\n");
  Write("sys/fs/cgroup/cpu.max", "200000 100000\n");
  EXPECT_EQ(Cores(), 2);
  // A cgroup outside the namespace's view: only the mount's own file, nothing above the mount.
  Write("proc/self/cgroup", "0::/../../outside\n");
  Write("outside/cpu.max", "100000 100000\n");
  EXPECT_EQ(Cores(), 2);
}

}  // namespace
}  // namespace vora::imageio
