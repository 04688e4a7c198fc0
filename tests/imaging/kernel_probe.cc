// SPDX-License-Identifier: Apache-2.0
// vora_kernel_probe: what the search's kernel choice gives in a process of its own, for the kernel choice
// test and for the test summary of scripts/test.
//
//   vora_kernel_probe           "selected NAME", then, after VORA_SEARCH_KERNEL has been changed in this
//                               process, "selected NAME" again (the choice is made once a process),
//                               then "warns: SENTENCE" when KernelChoiceWarning gives one; stderr stays
//                               empty, since the engine writes nothing itself
//   vora_kernel_probe --list    one line a kernel built in: "NAME tested" when this processor runs it
//                               (its tests run), "NAME skipped" when it does not (its tests are skipped)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/kernel_choice.h"
#include "imaging/search_kernels.h"

int main(int argc, char** argv) {
  using namespace vora::detail;
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const KernelAvailability& kernel : AllKernels())
      std::printf("%s %s\n", kernel.kernel.name, kernel.supported ? "tested" : "skipped");
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: vora_kernel_probe [--list]\n");
    return 2;
  }
  std::printf("selected %s\n", SelectedKernel().name);
  ::setenv("VORA_SEARCH_KERNEL", std::strcmp(SelectedKernel().name, "scalar") == 0 ? "avx2" : "scalar", 1);
  std::printf("selected %s\n", SelectedKernel().name);
  if (const std::string warning = vora::KernelChoiceWarning(); !warning.empty())
    std::printf("warns: %s\n", warning.c_str());
  return 0;
}
