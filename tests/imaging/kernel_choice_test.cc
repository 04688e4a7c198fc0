// SPDX-License-Identifier: Apache-2.0
// The search's choice of kernel, made once a process from the processor and VORA_SEARCH_KERNEL, seen
// from outside: each case runs vora_kernel_probe in a process of its own with the variable set or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/search_kernels.h"
#include "tests/common/temporary_folder.h"

namespace vora::detail {
namespace {

// The kernels in order of speed, slowest first, each with what the processor must have to run it.
struct KernelNeeds {
  const char* name;
  bool runs;
};

std::vector<KernelNeeds> Kernels() {
  std::vector<KernelNeeds> kernels{{"scalar", true}};
#if defined(__x86_64__)
  __builtin_cpu_init();
  kernels.push_back({"avx2", __builtin_cpu_supports("avx2") != 0});
  kernels.push_back({"avx512", __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0});
#endif
  return kernels;
}

std::string Fastest() {
  std::string fastest;
  for (const KernelNeeds& kernel : Kernels())
    if (kernel.runs) fastest = kernel.name;
  return fastest;
}

struct Probe {
  std::string out;
  std::string err;
};

// Runs the probe with VORA_SEARCH_KERNEL set to `value`, or removed when `value` is null.
Probe RunProbe(const char* value) {
  test_support::TemporaryFolder folder;
  const std::string environment =
      value != nullptr ? "VORA_SEARCH_KERNEL='" + std::string(value) + "'" : std::string("-u VORA_SEARCH_KERNEL");
  const std::string command = "env " + environment + " '" VORA_KERNEL_PROBE "' > '" + (folder / "out").string() +
                              "' 2> '" + (folder / "err").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const auto out = test_support::FileBytes(folder / "out");
  const auto err = test_support::FileBytes(folder / "err");
  return {std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

std::string Selected(const std::string& kernel) { return "selected " + kernel + "\nselected " + kernel + "\n"; }

TEST(KernelChoiceTest, TheProgramKnowsWhatThisProcessorRuns) {
  const std::vector<KernelNeeds> expected = Kernels();
  ASSERT_EQ(AllKernels().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(AllKernels()[i].kernel.name, expected[i].name);
    EXPECT_EQ(AllKernels()[i].supported, expected[i].runs) << expected[i].name;
  }
}

TEST(KernelChoiceTest, TheFastestKernelIsTheDefaultOncePerProcess) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const Probe probe = RunProbe(value);
    // The second line comes after the variable was changed in the process: the choice stands.
    EXPECT_EQ(probe.out, Selected(Fastest())) << (value ? "set empty" : "unset");
    EXPECT_EQ(probe.err, "");
  }
}

TEST(KernelChoiceTest, TheVariableForcesEachKernelThisProcessorRuns) {
  for (const KernelNeeds& kernel : Kernels()) {
    if (!kernel.runs) continue;
    const Probe probe = RunProbe(kernel.name);
    EXPECT_EQ(probe.out, Selected(kernel.name));
    EXPECT_EQ(probe.err, "") << kernel.name;
  }
}

TEST(KernelChoiceTest, AnUnknownOrUnrunnableNameGivesTheDefaultAndTheProgramsAWarning) {
  std::vector<std::string> names{"sse9", "AVX2", "scalar ", "avx"};
  for (const KernelNeeds& kernel : Kernels())
    if (!kernel.runs) names.push_back(kernel.name);  // built in, but not for this processor
  for (const std::string& name : names) {
    const Probe probe = RunProbe(name.c_str());
    EXPECT_EQ(probe.out, Selected(Fastest()) + "warns: VORA_SEARCH_KERNEL=" + name +
                             " is not a kernel this processor runs; using " + Fastest() + "\n")
        << name;
    EXPECT_EQ(probe.err, "") << name << ": the engine writes nothing itself";
  }
}

}  // namespace
}  // namespace vora::detail
