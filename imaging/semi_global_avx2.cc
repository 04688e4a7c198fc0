// SPDX-License-Identifier: Apache-2.0
// The path step of semi_global.h in AVX2: sixteen shifts at a time in 16-bit saturating arithmetic.
#include "imaging/semi_global.h"

#if defined(__x86_64__)

// The tests compile this file again over a portable emulation (tests/imaging/path_step_emulated.cc),
// which defines VORA_AVX2 itself.
#if !defined(VORA_AVX2)
#include <immintrin.h>

#define VORA_AVX2 __attribute__((target("avx2")))
#endif

namespace vora {
namespace {

VORA_AVX2 inline std::uint16_t HorizontalMin(__m256i values) {
  // minpos works on eight unsigned words: the lesser of the two halves first.
  const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)));
}

}  // namespace

VORA_AVX2 std::uint16_t PathStepAvx2(const std::uint8_t* cost, const std::uint16_t* previous,
                                     std::uint16_t previousMin, std::uint16_t* out, std::uint16_t* sum, int count,
                                     int p1, int p2) {
  const __m256i penalty1 = _mm256_set1_epi16(static_cast<short>(p1));
  const __m256i lowest = _mm256_set1_epi16(static_cast<short>(previousMin));
  const int jumpValue = previousMin + p2;
  const __m256i jump = _mm256_set1_epi16(static_cast<short>(jumpValue > 0xFFFF ? 0xFFFF : jumpValue));
  const __m256i guard = _mm256_set1_epi16(-1);
  __m256i least = guard;
  const auto step = [&](int k) VORA_AVX2 {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + k));
    const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + k - 1));
    const __m256i above = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + k + 1));
    __m256i best = _mm256_min_epu16(here, _mm256_adds_epu16(below, penalty1));
    best = _mm256_min_epu16(best, _mm256_adds_epu16(above, penalty1));
    best = _mm256_min_epu16(best, jump);
    const __m256i costs = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cost + k)));
    return _mm256_adds_epu16(_mm256_sub_epi16(best, lowest), costs);
  };
  // Whole vectors of shifts first, then the last one with the lanes past the last shift masked.
  const int whole = count / 16 * 16;
  for (int k = 0; k < whole; k += 16) {
    const __m256i value = step(k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), value);
    __m256i* total = reinterpret_cast<__m256i*>(sum + k);
    _mm256_storeu_si256(total, _mm256_adds_epu16(_mm256_loadu_si256(total), value));
    least = _mm256_min_epu16(least, value);
  }
  if (whole < count) {
    const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Lanes past the last shift: the guard, so that they win no minimum now or on the next step.
    const __m256i inside = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(count - whole)), lanes);
    const __m256i value = _mm256_blendv_epi8(guard, step(whole), inside);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + whole), value);
    __m256i* total = reinterpret_cast<__m256i*>(sum + whole);
    const __m256i added = _mm256_adds_epu16(_mm256_loadu_si256(total), value);
    // The sum's padding lanes keep what they hold.
    _mm256_storeu_si256(total, _mm256_blendv_epi8(_mm256_loadu_si256(total), added, inside));
    least = _mm256_min_epu16(least, value);
  }
  return HorizontalMin(least);
}

}  // namespace vora

#endif
