// Internal to the instruction-set kernels: what the AVX2 and AVX-512 kernels share.
//
// Both cut every block into groups of four columns, starting at the block's first column, so that a
// group never spans two blocks; when the block size is not a multiple of four the last group is
// partial. The right pixels of a partial group's missing columns are set to zero, which makes each of
// them add the left pixel it meets, |0 - left| = left; those left sums are taken back afterwards.
//
// Sums are kept per block for all 64 shifts. In "natural order" entry n is the shift n - 31, so the
// shifts -31..32 run from entry 0 to 63; the trial order (32 down to 0, then -31 up to -1) is applied only
// when the least sum is picked.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "imaging/search_kernels.h"

namespace vora::detail {

inline constexpr int kLowestShift = -31;

// The shifts of the range 32, -31 to +32.
inline constexpr int kFullRangeShiftCount = 64;

// Sixteen bits hold a block's sum of absolute differences up to this block size (255 * 16 * 16 < 65536).
inline constexpr int kMaxBlockFor16Bits = 16;

// A 16-bit lane of a four-column sum gains at most 4 * 255 per row; this many rows fit before it could
// wrap.
inline constexpr int kGroupRowsPer16Bits = 64;

// The first shift in trial order among the entries whose bit is set (bit n for shift n - 31): the
// largest shift from 0 up when there is one, otherwise the most negative. Precondition: minima != 0.
inline int FirstInTrialOrder(std::uint64_t minima) {
  const int entry = (minima >> -kLowestShift) != 0 ? 63 - std::countl_zero(minima) : std::countr_zero(minima);
  return entry + kLowestShift;
}

// Whether the job asks for the 64 shifts of the range 32, the only ones the instruction-set kernels do.
inline bool SearchesFullRange(const BlockRowJob& job) {
  const std::span<const int> full = FullRangeShifts();
  return std::ranges::equal(job.shifts, full);
}

// The shape of a block in groups: `fullGroups` whole groups, then `missing` absent columns (0 to 3) in a
// partial group when there is one.
struct GroupShape {
  int fullGroups;
  int missing;
  int groups() const { return fullGroups + (missing > 0 ? 1 : 0); }
};

inline GroupShape ShapeOf(int blockSize) {
  const int groups = (blockSize + 3) / 4;
  return {blockSize / 4, 4 * groups - blockSize};
}

// What the zeroed pixels of partial groups add: entry i is the sum, over the job's rows, of the left
// pixels at columns i - 31 to i - 32 + missing, so a block whose first missing column is m takes its
// shift n - 31 back at entry m + n. Entries 0 to width + 63, the last any block's correction reads.
// Sum is std::uint16_t (blocks up to 16 rows) or std::uint32_t. Plain loops: a row of sums costs a
// small part of the row's search.
template <typename Sum>
std::vector<Sum> MissingColumnSums(const BlockRowJob& job, int missing) {
  const int entries = job.blockSize * job.blockCount + 64;
  std::vector<Sum> columns(static_cast<std::size_t>(entries + missing - 1));
  for (int j = 0; j < job.blockSize; ++j) {
    const std::uint8_t* l = job.left + j * job.stride + kLowestShift;
    for (std::size_t e = 0; e < columns.size(); ++e) columns[e] = static_cast<Sum>(columns[e] + l[e]);
  }
  std::vector<Sum> window(columns.begin(), columns.begin() + entries);
  for (int k = 1; k < missing; ++k) {
    const Sum* next = columns.data() + k;
    for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<Sum>(window[i] + next[i]);
  }
  return window;
}

}  // namespace vora::detail
