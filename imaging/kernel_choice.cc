// SPDX-License-Identifier: Apache-2.0
#include "imaging/kernel_choice.h"

#include <cstdlib>

#include "imaging/search_kernels.h"

namespace vora {

// Reads the environment once, in a function-local static that is initialized thread-safely, and
// words a warning when the name has no supported kernel. The view returned stays valid because the
// string lives as long as the process.
std::string_view RequestedKernel() {
  static const std::string requested = [] {
    const char* value = std::getenv("VORA_SEARCH_KERNEL");
    return std::string(value != nullptr ? value : "");
  }();
  return requested;
}

std::string KernelChoiceWarning() {
  const std::string_view requested = RequestedKernel();
  if (requested.empty() || detail::FindSupportedKernel(requested) != nullptr) return {};
  return "VORA_SEARCH_KERNEL=" + std::string(requested) + " is not a kernel this processor runs; using " +
         detail::SelectedKernel().name;
}

}  // namespace vora
