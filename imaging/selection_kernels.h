// SPDX-License-Identifier: Apache-2.0
// The winners of a row of aggregated costs for one instruction set: SelectRow and SelectOtherRow of
// imaging/refinement.h (the scalar loops, the reference) and their AVX2 forms, which give the same
// maps on every input. The AVX2 forms read whole vectors of 16 shifts: they need a stride of at least
// PaddedShifts(window.count) (imaging/semi_global.h) and leave smaller strides to the scalar loops.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/matching_cost.h"

namespace vora {

struct SelectKernel {
  const char* name;
  void (*row)(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int uniqueness,
              bool subPixel, float* out);
  void (*otherRow)(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int firstXo,
                   int endXo, float* out);
};

// The kernels this processor runs, the scalar one first, the preferred one last.
std::span<const SelectKernel> SupportedSelectKernels();
// The preferred one, or the one VORA_SEARCH_KERNEL names ("scalar", "avx2") when supported
// (RequestedKernel, imaging/kernel_choice.h).
const SelectKernel& SelectedSelectKernel();

#if defined(__x86_64__)
void SelectRowAvx2(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int uniqueness,
                   bool subPixel, float* out);
void SelectOtherRowAvx2(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int firstXo,
                        int endXo, float* out);
#endif

}  // namespace vora
