// SPDX-License-Identifier: Apache-2.0
// The winners of selection_kernels.h in AVX2: sixteen shifts of a pixel at a time.
#include "imaging/selection_kernels.h"

#include <limits>
#include <vector>

#include "imaging/kernel_choice.h"
#include "imaging/refinement.h"
#include "imaging/semi_global.h"

namespace vora {

std::span<const SelectKernel> SupportedSelectKernels() {
  static const std::vector<SelectKernel> kernels = [] {
    std::vector<SelectKernel> list{{"scalar", SelectRow, SelectOtherRow}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) list.push_back({"avx2", SelectRowAvx2, SelectOtherRowAvx2});
#endif
    return list;
  }();
  return kernels;
}

const SelectKernel& SelectedSelectKernel() {
  static const SelectKernel& selected = ChooseKernel(SupportedSelectKernels());
  return selected;
}

}  // namespace vora

#if defined(__x86_64__)

#include <immintrin.h>

#define VORA_AVX2 __attribute__((target("avx2,bmi")))

namespace vora {
namespace {

constexpr float kInvalid = std::numeric_limits<float>::infinity();
// No shift of a window: shifts go from -1023 to 1024.
constexpr std::int16_t kNoShift = std::numeric_limits<std::int16_t>::min();

VORA_AVX2 inline std::uint16_t HorizontalMin(__m256i values) {
  const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)));
}

VORA_AVX2 inline __m256i Lanes() { return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

VORA_AVX2 inline __m256i Load(const std::uint16_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

// All ones in the lanes of shifts below count, for the vector of shifts from `first`.
VORA_AVX2 inline __m256i Inside(int count, int first) {
  return _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(count - first)), Lanes());
}

}  // namespace

VORA_AVX2 void SelectRowAvx2(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window,
                             int uniqueness, bool subPixel, float* out) {
  const int count = window.count;
  if (stride < PaddedShifts(count)) {
    SelectRow(sums, stride, columns, window, uniqueness, subPixel, out);
    return;
  }
  const __m256i none = _mm256_set1_epi16(-1);
  for (int x = 0; x < columns; ++x) {
    const std::uint16_t* s = sums + static_cast<std::size_t>(x) * stride;
    __m256i least = none;
    for (int k = 0; k < count; k += 16) least = _mm256_min_epu16(least, _mm256_blendv_epi8(none, Load(s + k), Inside(count, k)));
    const std::uint16_t leastValue = HorizontalMin(least);
    const __m256i target = _mm256_set1_epi16(static_cast<short>(leastValue));
    int best = 0;
    for (int k = 0; k < count; k += 16) {
      const __m256i equal = _mm256_and_si256(_mm256_cmpeq_epi16(Load(s + k), target), Inside(count, k));
      const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(equal));
      if (mask != 0) {
        best = k + static_cast<int>(_tzcnt_u32(mask)) / 2;
        break;
      }
    }
    if (uniqueness > 0) {
      // The least outside best - 1 .. best + 1.
      const __m256i below = _mm256_set1_epi16(static_cast<short>(best - 1));
      const __m256i above = _mm256_set1_epi16(static_cast<short>(best + 1));
      __m256i outside = none;
      for (int k = 0; k < count; k += 16) {
        const __m256i shift = _mm256_add_epi16(Lanes(), _mm256_set1_epi16(static_cast<short>(k)));
        const __m256i away = _mm256_or_si256(_mm256_cmpgt_epi16(below, shift), _mm256_cmpgt_epi16(shift, above));
        outside = _mm256_min_epu16(outside, _mm256_blendv_epi8(none, Load(s + k), _mm256_and_si256(away, Inside(count, k))));
      }
      const bool any = best - 1 > 0 || best + 2 < count;
      if (any && std::int64_t{HorizontalMin(outside)} * (100 - uniqueness) < std::int64_t{leastValue} * 100) {
        out[x] = kInvalid;
        continue;
      }
    }
    out[x] = WinnerDisparity(s, best, window, subPixel);
  }
}

VORA_AVX2 void SelectOtherRowAvx2(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window,
                                  int firstXo, int endXo, float* out) {
  const int count = window.count;
  if (stride < PaddedShifts(count)) {
    SelectOtherRow(sums, stride, columns, window, firstXo, endXo, out);
    return;
  }
  const bool right = window.reference == ReferenceSide::kRight;
  const int d0 = window.minDisparity;
  // Reference pixel x's shift d0 + k meets the other pixel xo = x + d0 + k (right reference) or
  // x - d0 - k (left). With y = x, or C - 1 - x for the left reference, u = y + k runs over the other
  // pixels in one direction or the other, so every reference pixel updates a run of consecutive u:
  // xo = u + d0, or C - 1 - (u + d0).
  const std::size_t length = static_cast<std::size_t>(columns + PaddedShifts(count));
  thread_local std::vector<std::uint16_t> bestCost;
  thread_local std::vector<std::int16_t> bestShift;
  bestCost.assign(length, 0xFFFF);
  bestShift.assign(length, kNoShift);
  for (int y = 0; y < columns; ++y) {
    const int x = right ? y : columns - 1 - y;
    const std::uint16_t* s = sums + static_cast<std::size_t>(x) * stride;
    for (int k = 0; k < count; k += 16) {
      __m256i* cost = reinterpret_cast<__m256i*>(bestCost.data() + y + k);
      __m256i* shift = reinterpret_cast<__m256i*>(bestShift.data() + y + k);
      const __m256i held = _mm256_loadu_si256(cost);
      const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
      // A later y is a smaller shift of the same u: it takes equal costs, so the smallest shift wins.
      const __m256i take = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_min_epu16(here, held), here), Inside(count, k));
      _mm256_storeu_si256(cost, _mm256_blendv_epi8(held, here, take));
      const __m256i shifts = _mm256_add_epi16(Lanes(), _mm256_set1_epi16(static_cast<short>(d0 + k)));
      _mm256_storeu_si256(shift, _mm256_blendv_epi8(_mm256_loadu_si256(shift), shifts, take));
    }
  }
  for (int xo = firstXo; xo < endXo; ++xo) {
    const int u = (right ? xo : columns - 1 - xo) - d0;
    const bool found = u >= 0 && u < static_cast<int>(length) && bestShift[static_cast<std::size_t>(u)] != kNoShift;
    out[xo] = found ? static_cast<float>(bestShift[static_cast<std::size_t>(u)]) : kInvalid;
  }
}

}  // namespace vora

#endif
