// SPDX-License-Identifier: Apache-2.0
// imaging/search_kernel_avx512.cc over SIMDe's portable AVX-512: see avx512_emulation.h.
#include "tests/imaging/avx512_emulation.h"

#define VORA_AVX512
#define SearchBlockRowAvx512 SearchBlockRowAvx512Emulated
#define NarrowRowsAvx512 NarrowRowsAvx512Emulated
#include "imaging/search_kernel_avx512.cc"
