// SPDX-License-Identifier: Apache-2.0
// The matching costs' loops (matching_cost_loops.h) compiled for AVX2 and the population count, and
// the census costs written out in AVX2: the compiler leaves a 64-bit population count scalar, while a
// nibble table counts sixteen shifts' bits in a few vector steps.
#include "imaging/matching_cost.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>

#define VORA_COST_NAMESPACE cost_avx2
#define VORA_COST_TARGET __attribute__((target("avx2,popcnt")))
#include "imaging/matching_cost_loops.h"

namespace vora {
namespace {

// Sixteen shifts' Hamming distances from `bits`: the set bits of each byte from a table of the
// nibbles, summed over each 64-bit string (VPSADBW), the sixteen sums (at most 64) gathered into bytes.
VORA_COST_TARGET inline __m128i CensusDistances16(const std::uint64_t* from, __m256i bits) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                         0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i packed = _mm256_setzero_si256();
  for (int i = 0; i < 4; ++i) {
    const __m256i differ = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * i)), bits);
    const __m256i counts = _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(differ, nibble)),
                                           _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(differ, 4), nibble)));
    // 64-bit lane j now holds the distance of string 4 i + j in byte i.
    packed = _mm256_or_si256(packed, _mm256_slli_epi64(_mm256_sad_epu8(counts, _mm256_setzero_si256()), 8 * i));
  }
  // Lanes 0 and 1 (low half) hold strings 0, 4, 8, 12 and 1, 5, 9, 13; lanes 2 and 3 the same from 2 and
  // 3: each half's bytes in pairs (0 1, 4 5, ...), then the halves' pairs interleaved.
  const __m256i order = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                         0, 8, 1, 9, 2, 10, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i pairs = _mm256_shuffle_epi8(packed, order);
  return _mm_unpacklo_epi16(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
}

VORA_COST_TARGET void CensusCostsAvx2(const std::uint64_t* reference, const std::uint64_t* line, int origin, int step,
                                      int firstX, int endX, int count, std::uint8_t* out, std::ptrdiff_t stride) {
  for (int x = firstX; x < endX; ++x) {
    const std::uint64_t bits = reference[x];
    const __m256i broadcast = _mm256_set1_epi64x(static_cast<long long>(bits));
    const std::uint64_t* from = line + origin + (x - firstX) * step;
    std::uint8_t* to = out + x * stride;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), CensusDistances16(from + k, broadcast));
    }
    for (; k < count; ++k) to[k] = static_cast<std::uint8_t>(std::popcount(bits ^ from[k]));
  }
}

}  // namespace

CostKernel Avx2CostKernel() {
  return {"avx2", cost_avx2::CensusFeatureRow, CensusCostsAvx2, cost_avx2::ByteCosts};
}

}  // namespace vora

#endif
