// SPDX-License-Identifier: Apache-2.0
// The AVX-512BW kernel. VDBPSADBW compares one group of four right pixels, broadcast to every dword, with
// the left row at 32 consecutive offsets in one instruction; two of them cover a chunk of 64 shifts. The
// layout of groups, chunks and sums is that of search_kernel_groups.h.
// Blocks of one and two pixels have too few columns for groups; they go shift by shift instead, with
// many blocks to a register.
#include "imaging/search_kernel_groups.h"

#if defined(__x86_64__)

// The tests' emulated build (tests/imaging/avx512_emulated.cc) brings its own intrinsics and defines
// VORA_AVX512 empty.
#if !defined(VORA_AVX512)
// GCC 12's AVX-512 headers initialise their placeholder vectors from themselves (__Y = __Y), which its
// own uninitialised-use warnings then report wherever they are inlined (fixed in GCC 13). The pragmas
// must be in force where the header's text is read.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define VORA_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

#include <cstring>
#include <vector>

namespace vora::detail {
namespace {

// The lane's dwords 0, 1, 1, 2 as the second operand: the eight sums of a 128-bit lane then take the
// left bytes at offsets 0 to 7 of that lane, so lane k, word w of the result is the offset 16k + w.
constexpr int kSlidingDwords = 0x94;

// One block's 16-bit sums as the instruction leaves them: in `low` lane k, word w is the shift
// base + 16k + w; in `high` the shift base + 8 + 16k + w.
struct LaneSums {
  __m512i low;
  __m512i high;
};

VORA_AVX512 inline __m512i BroadcastGroup(const std::uint8_t* pixels) {
  std::uint32_t four;
  std::memcpy(&four, pixels, sizeof four);
  return _mm512_set1_epi32(static_cast<int>(four));
}

// Keeps the first 4 - missing bytes of every dword.
VORA_AVX512 inline __m512i PartialGroupMask(int missing) {
  return _mm512_set1_epi32(static_cast<int>(0xFFFFFFFFu >> (8 * missing)));
}

VORA_AVX512 inline void AddGroup(__m512i pixels, const std::uint8_t* leftAtBase, LaneSums& sums) {
  sums.low = _mm512_add_epi16(sums.low, _mm512_dbsad_epu8(pixels, _mm512_loadu_si512(leftAtBase), kSlidingDwords));
  sums.high =
      _mm512_add_epi16(sums.high, _mm512_dbsad_epu8(pixels, _mm512_loadu_si512(leftAtBase + 8), kSlidingDwords));
}

// Adds rows [firstRow, endRow) and groups [firstGroup, endGroup) of the block whose first column is at
// `right`, and at `leftAtBase` shifted by the chunk's base.
VORA_AVX512 inline void AddGroupRows(const std::uint8_t* right, const std::uint8_t* leftAtBase,
                                     std::ptrdiff_t stride, int firstRow, int endRow, int firstGroup,
                                     int endGroup, GroupShape shape, __m512i partialMask, LaneSums& sums) {
  const int fullEnd = std::min(endGroup, shape.fullGroups);
  for (int j = firstRow; j < endRow; ++j) {
    const std::uint8_t* r = right + j * stride;
    const std::uint8_t* l = leftAtBase + j * stride;
    for (int t = firstGroup; t < fullEnd; ++t) AddGroup(BroadcastGroup(r + 4 * t), l + 4 * t, sums);
    if (endGroup > shape.fullGroups) {
      const int t = shape.fullGroups;
      AddGroup(_mm512_and_si512(BroadcastGroup(r + 4 * t), partialMask), l + 4 * t, sums);
    }
  }
}

// One row of a block of kGroups groups, the last one partial when kPartial.
template <int kGroups, bool kPartial>
VORA_AVX512 inline void AddBlockRow(const std::uint8_t* right, const std::uint8_t* leftAtBase,
                                    __m512i partialMask, LaneSums& sums) {
#pragma GCC unroll 4
  for (int t = 0; t < kGroups; ++t) {
    __m512i pixels = BroadcastGroup(right + 4 * t);
    if (kPartial && t == kGroups - 1) pixels = _mm512_and_si512(pixels, partialMask);
    AddGroup(pixels, leftAtBase + 4 * t, sums);
  }
}

// The entries of a chunk from `entries` on, as bits of 64-bit mask.
inline std::uint64_t EntriesPast(int entries) {
  return entries >= kChunkShifts ? 0 : ~std::uint64_t{0} << entries;
}

// The chunk's least sum and its first shift in trial order from a block's 16-bit lane sums: natural
// order, the partial groups' left sums taken back (`missing` points at the entry for the block's first
// missing column and the chunk's base, or is null), the entries past `entries` left out.
VORA_AVX512 inline void OfferChunk(const LaneSums& sums, const std::uint16_t* missing, int entries, const TrialOrder& order,
                                   int chunk, int q, ChunkWinners& winners) {
  __m512i low = _mm512_permutex2var_epi64(sums.low, _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), sums.high);
  __m512i high = _mm512_permutex2var_epi64(sums.low, _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), sums.high);
  if (missing != nullptr) {
    // Sums may wrap on the way; the corrected ones fit, so the 16-bit difference is exact.
    low = _mm512_sub_epi16(low, _mm512_loadu_si512(missing));
    high = _mm512_sub_epi16(high, _mm512_loadu_si512(missing + 32));
  }
  const std::uint64_t past = EntriesPast(entries);
  const __m512i largest = _mm512_set1_epi16(-1);
  low = _mm512_mask_mov_epi16(low, static_cast<__mmask32>(past), largest);
  high = _mm512_mask_mov_epi16(high, static_cast<__mmask32>(past >> 32), largest);
  const __m512i both = _mm512_min_epu16(low, high);
  const __m256i quarter = _mm256_min_epu16(_mm512_castsi512_si256(both), _mm512_extracti64x4_epi64(both, 1));
  const __m128i eighth = _mm_min_epu16(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
  const int least = _mm_extract_epi16(_mm_minpos_epu16(eighth), 0);
  const __m512i leastEverywhere = _mm512_set1_epi16(static_cast<short>(least));
  const std::uint64_t minima = _mm512_cmpeq_epi16_mask(low, leastEverywhere) |
                               std::uint64_t{_mm512_cmpeq_epi16_mask(high, leastEverywhere)} << 32;
  winners.Offer(chunk, q, static_cast<std::uint32_t>(least), order.First(minima));
}

// Blocks of up to 16 pixels, kGroups groups wide: each block's 64 sums of a chunk stay in 16-bit lanes,
// even and odd rows apart so that the additions form two chains.
template <int kGroups, bool kPartial>
VORA_AVX512 void SearchSmallBlocks(const BlockRowJob& job, int range) {
  const int b = job.blockSize;
  const std::ptrdiff_t stride = job.stride;
  const Chunks chunks(range);
  const __m512i partialMask = PartialGroupMask(4 * kGroups - b);
  const std::uint16_t* const missingSums =
      kPartial ? MissingColumnSums<std::uint16_t>(job, 4 * kGroups - b, chunks) : nullptr;

  ChunkWinners winners(job, range, chunks);
  for (int chunk = 0; chunk < chunks.count(); ++chunk) {
    const int base = chunks.base(chunk);
    const TrialOrder order(base);
    for (int q = 0; q < job.blockCount; ++q) {
      const int x = q * b;
      const std::uint8_t* right = job.right + x;
      const std::uint8_t* left = job.left + x + base;
      LaneSums even{_mm512_setzero_si512(), _mm512_setzero_si512()};
      LaneSums odd = even;
      int j = 0;
      for (; j + 2 <= b; j += 2) {
        AddBlockRow<kGroups, kPartial>(right + j * stride, left + j * stride, partialMask, even);
        AddBlockRow<kGroups, kPartial>(right + (j + 1) * stride, left + (j + 1) * stride, partialMask, odd);
      }
      if (j < b) AddBlockRow<kGroups, kPartial>(right + j * stride, left + j * stride, partialMask, even);
      const LaneSums sums{_mm512_add_epi16(even.low, odd.low), _mm512_add_epi16(even.high, odd.high)};
      OfferChunk(sums, kPartial ? missingSums + x + b + (base - chunks.lowest) : nullptr, chunks.entries(),
                 order, chunk, q, winners);
    }
  }
}

// Adds the 16-bit lane sums into 32-bit totals in natural order (16 shifts each) and clears them.
VORA_AVX512 inline void AddToTotals(LaneSums& sums, __m512i total[4]) {
  const __m512i lowA = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(sums.low));
  const __m512i lowB = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(sums.low, 1));
  const __m512i highA = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(sums.high));
  const __m512i highB = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(sums.high, 1));
  // lowA holds the shifts -31..-24 and -15..-8, highA -23..-16 and -7..0: interleave their halves.
  total[0] = _mm512_add_epi32(total[0], _mm512_shuffle_i64x2(lowA, highA, 0x44));
  total[1] = _mm512_add_epi32(total[1], _mm512_shuffle_i64x2(lowA, highA, 0xEE));
  total[2] = _mm512_add_epi32(total[2], _mm512_shuffle_i64x2(lowB, highB, 0x44));
  total[3] = _mm512_add_epi32(total[3], _mm512_shuffle_i64x2(lowB, highB, 0xEE));
  sums = {_mm512_setzero_si512(), _mm512_setzero_si512()};
}

// Larger blocks: 16-bit sums of at most kGroupRowsPer16Bits group rows at a time, added into 32-bit
// totals in natural order.
VORA_AVX512 void SearchLargeBlocks(const BlockRowJob& job, int range) {
  const int b = job.blockSize;
  const Chunks chunks(range);
  const GroupShape shape = ShapeOf(b);
  const int groups = shape.groups();
  const __m512i partialMask = PartialGroupMask(shape.missing);
  const std::uint32_t* const missingSums =
      shape.missing > 0 ? MissingColumnSums<std::uint32_t>(job, shape.missing, chunks) : nullptr;
  const std::uint64_t past = EntriesPast(chunks.entries());

  ChunkWinners winners(job, range, chunks);
  for (int chunk = 0; chunk < chunks.count(); ++chunk) {
    const int base = chunks.base(chunk);
    const TrialOrder order(base);
    for (int q = 0; q < job.blockCount; ++q) {
      const int x = q * b;
      __m512i total[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                          _mm512_setzero_si512()};
      const std::uint8_t* right = job.right + x;
      const std::uint8_t* left = job.left + x + base;
      if (groups <= kGroupRowsPer16Bits) {
        // As many whole rows at a time as the 16-bit lanes hold, even and odd rows in sums of their own.
        const int rowsAtOnce = kGroupRowsPer16Bits / groups;
        for (int j = 0; j < b; j += rowsAtOnce) {
          const int end = std::min(b, j + rowsAtOnce);
          LaneSums even{_mm512_setzero_si512(), _mm512_setzero_si512()};
          LaneSums odd = even;
          int k = j;
          for (; k + 2 <= end; k += 2) {
            AddGroupRows(right, left, job.stride, k, k + 1, 0, groups, shape, partialMask, even);
            AddGroupRows(right, left, job.stride, k + 1, k + 2, 0, groups, shape, partialMask, odd);
          }
          if (k < end) AddGroupRows(right, left, job.stride, k, k + 1, 0, groups, shape, partialMask, even);
          AddToTotals(even, total);
          AddToTotals(odd, total);
        }
      } else {
        // Rows wider than that, kGroupRowsPer16Bits groups at a time.
        LaneSums sums{_mm512_setzero_si512(), _mm512_setzero_si512()};
        for (int j = 0; j < b; ++j) {
          for (int first = 0; first < groups; first += kGroupRowsPer16Bits) {
            AddGroupRows(right, left, job.stride, j, j + 1, first,
                         std::min(groups, first + kGroupRowsPer16Bits), shape, partialMask, sums);
            AddToTotals(sums, total);
          }
        }
      }
      if (shape.missing > 0) {
        const std::uint32_t* missing = missingSums + x + b + (base - chunks.lowest);
        for (int k = 0; k < 4; ++k) total[k] = _mm512_sub_epi32(total[k], _mm512_loadu_si512(missing + 16 * k));
      }
      for (int k = 0; k < 4; ++k) {
        total[k] = _mm512_mask_mov_epi32(total[k], static_cast<__mmask16>(past >> (16 * k)), _mm512_set1_epi32(-1));
      }
      const std::uint32_t least = _mm512_reduce_min_epu32(
          _mm512_min_epu32(_mm512_min_epu32(total[0], total[1]), _mm512_min_epu32(total[2], total[3])));
      const __m512i leastEverywhere = _mm512_set1_epi32(static_cast<int>(least));
      std::uint64_t minima = 0;
      for (int k = 0; k < 4; ++k)
        minima |= std::uint64_t{_mm512_cmpeq_epi32_mask(total[k], leastEverywhere)} << (16 * k);
      winners.Offer(chunk, q, least, order.First(minima));
    }
  }
}

// The shifts of the range `range` for ranks in bytes (range up to 127) or 16-bit lanes: range - rank up to
// rank `range`, rank - 2 range after.
VORA_AVX512 inline __m512i ShiftsOfByteRanks(__m512i ranks, int range) {
  const __m512i s = _mm512_set1_epi8(static_cast<char>(range));
  return _mm512_mask_sub_epi8(_mm512_sub_epi8(s, ranks), _mm512_cmpgt_epi8_mask(ranks, s), ranks,
                              _mm512_add_epi8(s, s));
}

VORA_AVX512 inline __m512i ShiftsOfWordRanks(__m512i ranks, int range) {
  const __m512i s = _mm512_set1_epi16(static_cast<short>(range));
  return _mm512_mask_sub_epi16(_mm512_sub_epi16(s, ranks), _mm512_cmpgt_epi16_mask(ranks, s), ranks,
                               _mm512_add_epi16(s, s));
}

VORA_AVX512 inline __m512i AbsDiff(__m512i a, __m512i b) {
  return _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a));
}

// Blocks of one pixel. A sum is one absolute difference, which fits a byte, so 64 blocks share a
// register and the shifts go by one after another in trial order, a strictly smaller sum taking over:
// the scalar kernel's choice. Preconditions: at least 64 blocks, at most 256 shifts.
VORA_AVX512 void SearchSinglePixels(const BlockRowJob& job) {
  const std::span<const int> shifts = job.shifts;
  const int range = RangeOf(shifts);
  for (int next = 0; next < job.blockCount; next += 64) {
    const int first = std::min(next, job.blockCount - 64);  // the last pass overlaps the one before
    const __m512i right = _mm512_loadu_si512(job.right + first);
    const std::uint8_t* left = job.left + first;
    __m512i best = AbsDiff(right, _mm512_loadu_si512(left + shifts[0]));
    __m512i ranks = _mm512_setzero_si512();
    for (std::size_t rank = 1; rank < shifts.size(); ++rank) {
      const __m512i sum = AbsDiff(right, _mm512_loadu_si512(left + shifts[rank]));
      ranks = _mm512_mask_set1_epi8(ranks, _mm512_cmplt_epu8_mask(sum, best), static_cast<char>(rank));
      best = _mm512_min_epu8(best, sum);
    }
    std::int32_t* to = job.disparity + first;
    if (range == 0 || range > 127) {
      alignas(64) std::uint8_t ranked[64];
      _mm512_store_si512(ranked, ranks);
      ShiftsOfRanks(ranked, shifts, to);
      continue;
    }
    const __m512i chosen = ShiftsOfByteRanks(ranks, range);
    _mm512_storeu_si512(to, _mm512_cvtepi8_epi32(_mm512_castsi512_si128(chosen)));
    _mm512_storeu_si512(to + 16, _mm512_cvtepi8_epi32(_mm512_extracti32x4_epi32(chosen, 1)));
    _mm512_storeu_si512(to + 32, _mm512_cvtepi8_epi32(_mm512_extracti32x4_epi32(chosen, 2)));
    _mm512_storeu_si512(to + 48, _mm512_cvtepi8_epi32(_mm512_extracti32x4_epi32(chosen, 3)));
  }
}

// Blocks of two by two pixels, the same way with 16-bit sums: 32 blocks a register, each the pairwise
// sum of two rows of absolute differences. Precondition: at least 32 blocks.
VORA_AVX512 void SearchPixelPairs(const BlockRowJob& job) {
  const std::span<const int> shifts = job.shifts;
  const int range = RangeOf(shifts);
  const __m512i ones = _mm512_set1_epi8(1);
  for (int next = 0; next < job.blockCount; next += 32) {
    const int first = std::min(next, job.blockCount - 32);
    const __m512i top = _mm512_loadu_si512(job.right + 2 * first);
    const __m512i bottom = _mm512_loadu_si512(job.right + job.stride + 2 * first);
    const std::uint8_t* left = job.left + 2 * first;
    const auto sumAt = [&](int d) VORA_AVX512 {
      const __m512i upper = _mm512_maddubs_epi16(AbsDiff(top, _mm512_loadu_si512(left + d)), ones);
      const __m512i lower =
          _mm512_maddubs_epi16(AbsDiff(bottom, _mm512_loadu_si512(left + job.stride + d)), ones);
      return _mm512_add_epi16(upper, lower);
    };
    __m512i best = sumAt(shifts[0]);
    __m512i ranks = _mm512_setzero_si512();
    for (std::size_t rank = 1; rank < shifts.size(); ++rank) {
      const __m512i sum = sumAt(shifts[rank]);
      ranks = _mm512_mask_set1_epi16(ranks, _mm512_cmplt_epu16_mask(sum, best), static_cast<short>(rank));
      best = _mm512_min_epu16(best, sum);
    }
    std::int32_t* to = job.disparity + first;
    if (range == 0) {
      alignas(64) std::uint16_t ranked[32];
      _mm512_store_si512(ranked, ranks);
      ShiftsOfRanks(ranked, shifts, to);
      continue;
    }
    const __m512i words = ShiftsOfWordRanks(ranks, range);
    _mm512_storeu_si512(to, _mm512_cvtepi16_epi32(_mm512_castsi512_si256(words)));
    _mm512_storeu_si512(to + 16, _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(words, 1)));
  }
}

VORA_AVX512 bool NarrowRows(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                            std::uint8_t* to, std::ptrdiff_t toStride) {
  // packus works within 128-bit lanes; this puts the 16 dwords of four bytes each back in order.
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m512i seen = _mm512_setzero_si512();
  for (int r = 0; r < rows; ++r, from += fromStride, to += toStride) {
    // The last pass overlaps the one before rather than reading past the end.
    for (int c = 0;; c = std::min(c + 64, count - 64)) {
      const __m512i a = _mm512_loadu_si512(from + c);
      const __m512i b = _mm512_loadu_si512(from + c + 16);
      const __m512i d = _mm512_loadu_si512(from + c + 32);
      const __m512i e = _mm512_loadu_si512(from + c + 48);
      seen = _mm512_ternarylogic_epi32(seen, a, b, 0xFE);  // seen | a | b
      seen = _mm512_ternarylogic_epi32(seen, d, e, 0xFE);
      const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(a, b), _mm512_packus_epi32(d, e));
      _mm512_storeu_si512(to + c, _mm512_permutexvar_epi32(order, bytes));
      if (c == count - 64) break;
    }
  }
  // Any bit above the low byte, the sign included, marks a value outside 0..255.
  return _mm512_test_epi32_mask(seen, _mm512_set1_epi32(~0xFF)) == 0;
}

struct Avx512Paths {
  static constexpr int kBytesPerRegister = 64;
  static constexpr BlockRowSearch kSinglePixels = &SearchSinglePixels;
  static constexpr BlockRowSearch kPixelPairs = &SearchPixelPairs;
  static constexpr RangeSearch kSmallBlocks[4][2] = {{&SearchSmallBlocks<1, false>, &SearchSmallBlocks<1, true>},
                                                     {&SearchSmallBlocks<2, false>, &SearchSmallBlocks<2, true>},
                                                     {&SearchSmallBlocks<3, false>, &SearchSmallBlocks<3, true>},
                                                     {&SearchSmallBlocks<4, false>, &SearchSmallBlocks<4, true>}};
  static constexpr RangeSearch kLargeBlocks = &SearchLargeBlocks;
};

}  // namespace

bool NarrowRowsAvx512(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                      std::uint8_t* to, std::ptrdiff_t toStride) {
  return NarrowRowsWith<64, &NarrowRows>(from, fromStride, count, rows, to, toStride);
}

void SearchBlockRowAvx512(const BlockRowJob& job) { SearchBlockRowWith<Avx512Paths>(job); }

}  // namespace vora::detail

#endif  // defined(__x86_64__)
