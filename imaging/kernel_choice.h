// SPDX-License-Identifier: Apache-2.0
// The instruction-set kernels the engine runs, chosen once a process: the fastest that this processor
// has, unless the environment variable VORA_SEARCH_KERNEL ("scalar", "avx2", "avx512"), there for tests
// and benchmarks, names another one that it runs. The engine writes nothing about the choice itself: a
// program asks KernelChoiceWarning and tells its user in its own voice (vora-cli's "vora-cli: warning: ",
// the desktop's "vora: warning: ", a Python warning).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vora {

// VORA_SEARCH_KERNEL's value, read when the first kernel is chosen and kept for the whole process, so
// that a change to the environment later never switches kernels between two runs; empty when unset.
std::string_view RequestedKernel();

// Of `kernels` (each with a `name`; the fastest last), the one RequestedKernel names, else the fastest.
template <typename Kernel>
const Kernel& ChooseKernel(std::span<const Kernel> kernels) {
  for (const Kernel& kernel : kernels) {
    if (RequestedKernel() == kernel.name) return kernel;
  }
  return kernels.back();
}

// When VORA_SEARCH_KERNEL is set to a name that is not a search kernel this processor runs, the
// sentence that says so and names the kernel used instead:
//   "VORA_SEARCH_KERNEL=sse9 is not a kernel this processor runs; using avx2"
// Otherwise (unset, empty, or a kernel this processor runs) empty.
std::string KernelChoiceWarning();

}  // namespace vora
