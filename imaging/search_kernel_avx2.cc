// SPDX-License-Identifier: Apache-2.0
// The AVX2 kernel. MPSADBW compares one group of four right pixels with the left row at eight
// consecutive offsets in each 128-bit lane, 16 shifts per instruction; four of them cover a chunk of 64
// shifts. The layout of groups, chunks and sums is that of search_kernel_groups.h.
// Blocks of one and two pixels have too few columns for groups; they go shift by shift instead, with
// many blocks to a register.
#include "imaging/search_kernel_groups.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>
#include <vector>

#define VORA_AVX2 __attribute__((target("avx2")))

namespace vora::detail {
namespace {

// The left offsets, from the chunk's base, of the four loads of a group.
constexpr int kLoadOffsets[4] = {0, 8, 32, 40};

// One block's 16-bit sums as the instruction leaves them: lane k, word w of sums[i] is the shift
// base + kLoadOffsets[i] + 16k + w.
struct LaneSums {
  __m256i sums[4];
};

VORA_AVX2 inline __m256i BroadcastGroup(const std::uint8_t* pixels) {
  std::uint32_t four;
  std::memcpy(&four, pixels, sizeof four);
  return _mm256_set1_epi32(static_cast<int>(four));
}

// Keeps the first 4 - missing bytes of every dword.
VORA_AVX2 inline __m256i PartialGroupMask(int missing) {
  return _mm256_set1_epi32(static_cast<int>(0xFFFFFFFFu >> (8 * missing)));
}

VORA_AVX2 inline void AddGroup(__m256i pixels, const std::uint8_t* leftAtBase, LaneSums& lanes) {
  for (int i = 0; i < 4; ++i) {
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(leftAtBase + kLoadOffsets[i]));
    lanes.sums[i] = _mm256_add_epi16(lanes.sums[i], _mm256_mpsadbw_epu8(left, pixels, 0));
  }
}

VORA_AVX2 inline void Clear(LaneSums& lanes) {
  for (__m256i& sum : lanes.sums) sum = _mm256_setzero_si256();
}

// Adds rows [firstRow, endRow) and groups [firstGroup, endGroup) of the block whose first column is at
// `right`, and at `leftAtBase` shifted by the chunk's base.
VORA_AVX2 inline void AddGroupRows(const std::uint8_t* right, const std::uint8_t* leftAtBase, std::ptrdiff_t stride,
                                   int firstRow, int endRow, int firstGroup, int endGroup, GroupShape shape,
                                   __m256i partialMask, LaneSums& lanes) {
  const int fullEnd = std::min(endGroup, shape.fullGroups);
  for (int j = firstRow; j < endRow; ++j) {
    const std::uint8_t* r = right + j * stride;
    const std::uint8_t* l = leftAtBase + j * stride;
    for (int t = firstGroup; t < fullEnd; ++t) AddGroup(BroadcastGroup(r + 4 * t), l + 4 * t, lanes);
    if (endGroup > shape.fullGroups) {
      const int t = shape.fullGroups;
      AddGroup(_mm256_and_si256(BroadcastGroup(r + 4 * t), partialMask), l + 4 * t, lanes);
    }
  }
}

// A 32-bit mask of the 16-bit lanes of `first` (entries 0..15) and `second` (16..31) that equal least.
VORA_AVX2 inline std::uint32_t EqualMask(__m256i first, __m256i second, __m256i least) {
  const __m256i packed =
      _mm256_packs_epi16(_mm256_cmpeq_epi16(first, least), _mm256_cmpeq_epi16(second, least));
  // packs works per 128-bit lane; put the four 8-byte pieces back in entry order.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xD8)));
}

// One row of a block of kGroups groups, the last one partial when kPartial.
template <int kGroups, bool kPartial>
VORA_AVX2 inline void AddBlockRow(const std::uint8_t* right, const std::uint8_t* leftAtBase, __m256i partialMask,
                                  LaneSums& lanes) {
#pragma GCC unroll 4
  for (int t = 0; t < kGroups; ++t) {
    __m256i pixels = BroadcastGroup(right + 4 * t);
    if (kPartial && t == kGroups - 1) pixels = _mm256_and_si256(pixels, partialMask);
    AddGroup(pixels, leftAtBase + 4 * t, lanes);
  }
}

// Entries of a chunk past `entries` set to the largest sum, so that they are never the least.
VORA_AVX2 inline void LeaveOut(int entries, int width, __m256i* natural, int registers) {
  if (entries >= kChunkShifts) return;
  const int perRegister = kChunkShifts / registers;
  for (int k = 0; k < registers; ++k) {
    const int kept = std::clamp(entries - perRegister * k, 0, perRegister);
    const __m256i lane = width == 2 ? _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
                                    : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i past = width == 2 ? _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<short>(kept - 1)))
                                    : _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(kept - 1));
    natural[k] = _mm256_or_si256(natural[k], past);
  }
}

// Blocks of up to 16 pixels, kGroups groups wide: each block's 64 sums of a chunk stay in four registers
// of 16-bit lanes.
template <int kGroups, bool kPartial>
VORA_AVX2 void SearchSmallBlocks(const BlockRowJob& job, int range) {
  const int b = job.blockSize;
  const Chunks chunks(range);
  const __m256i partialMask = PartialGroupMask(4 * kGroups - b);
  const std::uint16_t* const missingSums =
      kPartial ? MissingColumnSums<std::uint16_t>(job, 4 * kGroups - b, chunks) : nullptr;

  ChunkWinners winners(job, range, chunks);
  for (int chunk = 0; chunk < chunks.count(); ++chunk) {
    const int base = chunks.base(chunk);
    const TrialOrder order(base);
    for (int q = 0; q < job.blockCount; ++q) {
      const int x = q * b;
      LaneSums lanes;
      Clear(lanes);
      const std::uint8_t* right = job.right + x;
      const std::uint8_t* left = job.left + x + base;
      for (int j = 0; j < b; ++j) {
        AddBlockRow<kGroups, kPartial>(right + j * job.stride, left + j * job.stride, partialMask, lanes);
      }
      // Natural order, 16 shifts a register.
      __m256i natural[4] = {_mm256_permute2x128_si256(lanes.sums[0], lanes.sums[1], 0x20),
                            _mm256_permute2x128_si256(lanes.sums[0], lanes.sums[1], 0x31),
                            _mm256_permute2x128_si256(lanes.sums[2], lanes.sums[3], 0x20),
                            _mm256_permute2x128_si256(lanes.sums[2], lanes.sums[3], 0x31)};
      if (kPartial) {
        // Sums may wrap on the way; the corrected ones fit, so the 16-bit difference is exact.
        const std::uint16_t* missing = missingSums + x + b + (base - chunks.lowest);
        for (int k = 0; k < 4; ++k) {
          natural[k] = _mm256_sub_epi16(
              natural[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(missing + 16 * k)));
        }
      }
      LeaveOut(chunks.entries(), 2, natural, 4);
      const __m256i all = _mm256_min_epu16(_mm256_min_epu16(natural[0], natural[1]),
                                           _mm256_min_epu16(natural[2], natural[3]));
      const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
      const int least = _mm_extract_epi16(_mm_minpos_epu16(half), 0);
      const __m256i leastEverywhere = _mm256_set1_epi16(static_cast<short>(least));
      const std::uint64_t minima = EqualMask(natural[0], natural[1], leastEverywhere) |
                                   std::uint64_t{EqualMask(natural[2], natural[3], leastEverywhere)} << 32;
      winners.Offer(chunk, q, static_cast<std::uint32_t>(least), order.First(minima));
    }
  }
}

// Adds the 16-bit lane sums into 32-bit totals in natural order (8 shifts each) and clears them.
VORA_AVX2 inline void AddToTotals(LaneSums& lanes, __m256i total[8]) {
  // sums[0] holds the shifts -31..-24 and -15..-8, sums[1] -23..-16 and -7..0, sums[2] 1..8 and 17..24,
  // sums[3] 9..16 and 25..32.
  constexpr int kEntryOrder[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {3, 1}};
  for (int k = 0; k < 8; ++k) {
    const __m256i sums = lanes.sums[kEntryOrder[k][0]];
    const __m128i half =
        kEntryOrder[k][1] == 0 ? _mm256_castsi256_si128(sums) : _mm256_extracti128_si256(sums, 1);
    total[k] = _mm256_add_epi32(total[k], _mm256_cvtepu16_epi32(half));
  }
  Clear(lanes);
}

// Larger blocks: 16-bit sums of at most kGroupRowsPer16Bits group rows at a time, added into 32-bit
// totals in natural order.
VORA_AVX2 void SearchLargeBlocks(const BlockRowJob& job, int range) {
  const int b = job.blockSize;
  const Chunks chunks(range);
  const GroupShape shape = ShapeOf(b);
  const int groups = shape.groups();
  const __m256i partialMask = PartialGroupMask(shape.missing);
  const std::uint32_t* const missingSums =
      shape.missing > 0 ? MissingColumnSums<std::uint32_t>(job, shape.missing, chunks) : nullptr;

  ChunkWinners winners(job, range, chunks);
  for (int chunk = 0; chunk < chunks.count(); ++chunk) {
    const int base = chunks.base(chunk);
    const TrialOrder order(base);
    for (int q = 0; q < job.blockCount; ++q) {
      const int x = q * b;
      __m256i total[8];
      for (__m256i& t : total) t = _mm256_setzero_si256();
      const std::uint8_t* right = job.right + x;
      const std::uint8_t* left = job.left + x + base;
      LaneSums lanes;
      Clear(lanes);
      if (groups <= kGroupRowsPer16Bits) {
        // As many whole rows at a time as the 16-bit lanes hold.
        const int rowsAtOnce = kGroupRowsPer16Bits / groups;
        for (int j = 0; j < b; j += rowsAtOnce) {
          AddGroupRows(right, left, job.stride, j, std::min(b, j + rowsAtOnce), 0, groups, shape, partialMask,
                       lanes);
          AddToTotals(lanes, total);
        }
      } else {
        // Rows wider than that, kGroupRowsPer16Bits groups at a time.
        for (int j = 0; j < b; ++j) {
          for (int first = 0; first < groups; first += kGroupRowsPer16Bits) {
            AddGroupRows(right, left, job.stride, j, j + 1, first,
                         std::min(groups, first + kGroupRowsPer16Bits), shape, partialMask, lanes);
            AddToTotals(lanes, total);
          }
        }
      }
      if (shape.missing > 0) {
        const std::uint32_t* missing = missingSums + x + b + (base - chunks.lowest);
        for (int k = 0; k < 8; ++k) {
          total[k] =
              _mm256_sub_epi32(total[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(missing + 8 * k)));
        }
      }
      LeaveOut(chunks.entries(), 4, total, 8);
      __m256i all = total[0];
      for (int k = 1; k < 8; ++k) all = _mm256_min_epu32(all, total[k]);
      __m128i half = _mm_min_epu32(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
      half = _mm_min_epu32(half, _mm_shuffle_epi32(half, 0x4E));
      half = _mm_min_epu32(half, _mm_shuffle_epi32(half, 0xB1));
      const __m256i least = _mm256_broadcastd_epi32(half);
      std::uint64_t minima = 0;
      for (int k = 0; k < 8; ++k) {
        const int equal = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(total[k], least)));
        minima |= std::uint64_t(static_cast<unsigned>(equal)) << (8 * k);
      }
      winners.Offer(chunk, q, static_cast<std::uint32_t>(_mm_cvtsi128_si32(half)), order.First(minima));
    }
  }
}

VORA_AVX2 inline __m256i AbsDiff(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

VORA_AVX2 inline __m256i LoadBytes(const std::uint8_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

// Blocks of 8, 16 and 32 pixels. VPSADBW sums eight columns of absolute differences into each 64-bit
// lane, 32 differences an instruction, and some processors run two of it a cycle where they run one
// MPSADBW every other (which makes 64): sums of whole eight-column pieces need no groups. A register covers
// 32 columns, four, two or one block; eight shifts at a time keep their sums in registers while the
// block's rows pass by, each row's right pixels loaded once for the eight. Sums fit 18 bits, so a key
// (sum << 11) | rank in the low 32 bits of a lane ranks the shifts, least sum first and then the shift
// tried first, and takes any set of shifts.
template <int kBlock>
VORA_AVX2 void SearchEightColumnBlocks(const BlockRowJob& job) {
  constexpr int kShiftsAtOnce = 8;
  constexpr int kRankBits = 11;
  static_assert(kMaxShifts <= std::size_t{1} << kRankBits);
  const std::span<const int> shifts = job.shifts;
  const int count = static_cast<int>(shifts.size());
  // The shifts and their ranks in sets of eight, a last set short of eight repeating the last shift, which
  // changes no least key.
  const int padded = (count + kShiftsAtOnce - 1) / kShiftsAtOnce * kShiftsAtOnce;
  thread_local std::vector<std::ptrdiff_t> offsets;
  thread_local std::vector<long long> ranks;
  offsets.resize(static_cast<std::size_t>(padded));
  ranks.resize(static_cast<std::size_t>(padded));
  for (int i = 0; i < padded; ++i) {
    const int r = std::min(i, count - 1);
    offsets[static_cast<std::size_t>(i)] = shifts[static_cast<std::size_t>(r)];
    ranks[static_cast<std::size_t>(i)] = r;
  }
  const int width = kBlock * job.blockCount;
  for (int c = 0; c < width; c += 32) {
    const std::uint8_t* right = job.right + c;
    const std::uint8_t* left = job.left + c;
    __m256i best = _mm256_set1_epi32(-1);
    for (int first = 0; first < padded; first += kShiftsAtOnce) {
      const std::ptrdiff_t* shift = offsets.data() + first;
      const long long* rank = ranks.data() + first;
      __m256i sums[kShiftsAtOnce];
      for (__m256i& sum : sums) sum = _mm256_setzero_si256();
      for (int j = 0; j < kBlock; ++j) {
        const __m256i r = LoadBytes(right + j * job.stride);
        const std::uint8_t* l = left + j * job.stride;
        for (int k = 0; k < kShiftsAtOnce; ++k) sums[k] = _mm256_add_epi64(sums[k], _mm256_sad_epu8(r, LoadBytes(l + shift[k])));
      }
      for (int k = 0; k < kShiftsAtOnce; ++k) {
        // The block sums: each 64-bit lane for blocks of 8, lanes 0 and 2 for 16, lane 0 for 32.
        __m256i sum = sums[k];
        if (kBlock >= 16) sum = _mm256_add_epi64(sum, _mm256_shuffle_epi32(sum, 0x4E));
        if (kBlock >= 32) sum = _mm256_add_epi64(sum, _mm256_permute4x64_epi64(sum, 0x4E));
        best = _mm256_min_epu32(best, _mm256_or_si256(_mm256_slli_epi64(sum, kRankBits), _mm256_set1_epi64x(rank[k])));
      }
    }
    alignas(32) std::uint64_t keys[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys), best);
    for (int i = 0; i * kBlock < 32 && c + i * kBlock < width; ++i) {
      const std::uint64_t key = keys[i * kBlock / 8] & ((1u << kRankBits) - 1);
      job.disparity[(c + i * kBlock) / kBlock] = shifts[static_cast<std::size_t>(key)];
    }
  }
}

// The shifts of the range `range` for ranks in bytes (range up to 127) or 16-bit lanes: range - rank up to
// rank `range`, rank - 2 range after.
VORA_AVX2 inline __m256i ShiftsOfByteRanks(__m256i ranks, int range) {
  const __m256i s = _mm256_set1_epi8(static_cast<char>(range));
  return _mm256_blendv_epi8(_mm256_sub_epi8(s, ranks), _mm256_sub_epi8(ranks, _mm256_add_epi8(s, s)),
                            _mm256_cmpgt_epi8(ranks, s));
}

VORA_AVX2 inline __m256i ShiftsOfWordRanks(__m256i ranks, int range) {
  const __m256i s = _mm256_set1_epi16(static_cast<short>(range));
  return _mm256_blendv_epi8(_mm256_sub_epi16(s, ranks), _mm256_sub_epi16(ranks, _mm256_add_epi16(s, s)),
                            _mm256_cmpgt_epi16(ranks, s));
}

// Blocks of one pixel. A sum is one absolute difference, which fits a byte, so 32 blocks share a
// register and the shifts go by one after another in trial order, a strictly smaller sum taking over:
// the scalar kernel's choice. Preconditions: at least 32 blocks, at most 256 shifts.
VORA_AVX2 void SearchSinglePixels(const BlockRowJob& job) {
  const std::span<const int> shifts = job.shifts;
  const int range = RangeOf(shifts);
  for (int next = 0; next < job.blockCount; next += 32) {
    const int first = std::min(next, job.blockCount - 32);  // the last pass overlaps the one before
    const __m256i right = LoadBytes(job.right + first);
    const std::uint8_t* left = job.left + first;
    __m256i best = AbsDiff(right, LoadBytes(left + shifts[0]));
    __m256i ranks = _mm256_setzero_si256();
    for (std::size_t rank = 1; rank < shifts.size(); ++rank) {
      const __m256i sum = AbsDiff(right, LoadBytes(left + shifts[rank]));
      const __m256i least = _mm256_min_epu8(best, sum);
      // Where the least is still the best, the sum was not smaller.
      ranks = _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(rank)), ranks,
                                 _mm256_cmpeq_epi8(least, best));
      best = least;
    }
    std::int32_t* to = job.disparity + first;
    if (range == 0 || range > 127) {
      alignas(32) std::uint8_t ranked[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(ranked), ranks);
      ShiftsOfRanks(ranked, shifts, to);
      continue;
    }
    const __m256i chosen = ShiftsOfByteRanks(ranks, range);
    const __m128i low = _mm256_castsi256_si128(chosen);
    const __m128i high = _mm256_extracti128_si256(chosen, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_cvtepi8_epi32(low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), _mm256_cvtepi8_epi32(_mm_srli_si128(low, 8)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), _mm256_cvtepi8_epi32(high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 24), _mm256_cvtepi8_epi32(_mm_srli_si128(high, 8)));
  }
}

// Blocks of two by two pixels, the same way with 16-bit sums: 16 blocks a register, each the pairwise
// sum of two rows of absolute differences. Precondition: at least 16 blocks.
VORA_AVX2 void SearchPixelPairs(const BlockRowJob& job) {
  const std::span<const int> shifts = job.shifts;
  const int range = RangeOf(shifts);
  const __m256i ones = _mm256_set1_epi8(1);
  for (int next = 0; next < job.blockCount; next += 16) {
    const int first = std::min(next, job.blockCount - 16);
    const __m256i top = LoadBytes(job.right + 2 * first);
    const __m256i bottom = LoadBytes(job.right + job.stride + 2 * first);
    const std::uint8_t* left = job.left + 2 * first;
    const auto sumAt = [&](int d) VORA_AVX2 {
      const __m256i upper = _mm256_maddubs_epi16(AbsDiff(top, LoadBytes(left + d)), ones);
      const __m256i lower = _mm256_maddubs_epi16(AbsDiff(bottom, LoadBytes(left + job.stride + d)), ones);
      return _mm256_add_epi16(upper, lower);
    };
    __m256i best = sumAt(shifts[0]);
    __m256i ranks = _mm256_setzero_si256();
    for (std::size_t rank = 1; rank < shifts.size(); ++rank) {
      const __m256i sum = sumAt(shifts[rank]);
      const __m256i least = _mm256_min_epu16(best, sum);
      ranks = _mm256_blendv_epi8(_mm256_set1_epi16(static_cast<short>(rank)), ranks,
                                 _mm256_cmpeq_epi16(least, best));
      best = least;
    }
    std::int32_t* to = job.disparity + first;
    if (range == 0) {
      alignas(32) std::uint16_t ranked[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(ranked), ranks);
      ShiftsOfRanks(ranked, shifts, to);
      continue;
    }
    const __m256i words = ShiftsOfWordRanks(ranks, range);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(words)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8),
                        _mm256_cvtepi16_epi32(_mm256_extracti128_si256(words, 1)));
  }
}

VORA_AVX2 inline __m256i LoadEight(const std::int32_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

VORA_AVX2 bool NarrowRows(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                          std::uint8_t* to, std::ptrdiff_t toStride) {
  // packus works within 128-bit lanes; this puts the eight dwords of four bytes each back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i seen = _mm256_setzero_si256();
  for (int r = 0; r < rows; ++r, from += fromStride, to += toStride) {
    // The last pass overlaps the one before rather than reading past the end.
    for (int c = 0;; c = std::min(c + 32, count - 32)) {
      const __m256i a = LoadEight(from + c);
      const __m256i b = LoadEight(from + c + 8);
      const __m256i d = LoadEight(from + c + 16);
      const __m256i e = LoadEight(from + c + 24);
      seen = _mm256_or_si256(seen, _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(d, e)));
      const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(d, e));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + c), _mm256_permutevar8x32_epi32(bytes, order));
      if (c == count - 32) break;
    }
  }
  // Any bit above the low byte, the sign included, marks a value outside 0..255.
  return _mm256_testz_si256(seen, _mm256_set1_epi32(~0xFF)) != 0;
}

struct Avx2Paths {
  static constexpr int kBytesPerRegister = 32;
  static constexpr BlockRowSearch kSinglePixels = &SearchSinglePixels;
  static constexpr BlockRowSearch kPixelPairs = &SearchPixelPairs;
  static constexpr RangeSearch kSmallBlocks[4][2] = {{&SearchSmallBlocks<1, false>, &SearchSmallBlocks<1, true>},
                                                     {&SearchSmallBlocks<2, false>, &SearchSmallBlocks<2, true>},
                                                     {&SearchSmallBlocks<3, false>, &SearchSmallBlocks<3, true>},
                                                     {&SearchSmallBlocks<4, false>, &SearchSmallBlocks<4, true>}};
  static constexpr RangeSearch kLargeBlocks = &SearchLargeBlocks;
};

}  // namespace

bool NarrowRowsAvx2(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                    std::uint8_t* to, std::ptrdiff_t toStride) {
  return NarrowRowsWith<32, &NarrowRows>(from, fromStride, count, rows, to, toStride);
}

void SearchBlockRowAvx2(const BlockRowJob& job) {
  switch (job.blockSize) {
    case 8:
      SearchEightColumnBlocks<8>(job);
      return;
    case 16:
      SearchEightColumnBlocks<16>(job);
      return;
    case 32:
      SearchEightColumnBlocks<32>(job);
      return;
    default:
      SearchBlockRowWith<Avx2Paths>(job);
  }
}

}  // namespace vora::detail

#endif  // defined(__x86_64__)
