// SPDX-License-Identifier: Apache-2.0
// Internal to the instruction-set kernels: what the AVX2 and AVX-512 kernels share.
//
// Both cut every block into groups of four columns, starting at the block's first column, so that a
// group never spans two blocks; when the block size is not a multiple of four the last group is
// partial. The right pixels of a partial group's missing columns are set to zero, which makes each of
// them add the left pixel it meets, |0 - left| = left; those left sums are taken back afterwards.
//
// A range's shifts, -(S - 1) to S, are searched in chunks of 64 consecutive shifts. In a chunk's
// "natural order" entry n is the shift base + n; the last chunk ends at S and may overlap the one before
// (a shift seen twice changes nothing). A range of fewer than 64 shifts is one chunk over copied left rows
// with room for all 64, its entries past S left out. The trial order (S down to 0, then -(S - 1) up to
// -1) is applied only when the least sum is picked.
//
// What is shared is the plain code: the chunks, the choice among equal sums, the partial groups' sums,
// the choice of a path, the narrowing's. The vector code stays in each file, though its loops have the
// same shape in both: the instructions differ in how many shifts one of them covers (MPSADBW eight per
// 128-bit lane, VDBPSADBW 32 a register) and so in how the sums are laid out, and a template shared by
// the two files would be compiled without their target attributes: their vector helpers cannot be
// inlined into it, only into a kernel once the template itself has been, which the compiler does not
// promise, and a helper left a call keeps its sums in memory. The plain helpers here are inlined into
// the kernels (MissingColumnSums is marked for it), which the compiler allows in that direction.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "imaging/search_kernels.h"

namespace vora::detail {

// Shifts in one chunk.
inline constexpr int kChunkShifts = 64;

// Sixteen bits hold a block's sum of absolute differences up to this block size (255 * 16 * 16 < 65536).
inline constexpr int kMaxBlockFor16Bits = 16;

// Thirty-two bits hold one up to this block size (255 * 4104 * 4104 < 2^32); larger blocks, which only a
// tall image of few columns has, go to the scalar kernel.
inline constexpr int kMaxBlockFor32Bits = 4104;

// A 16-bit lane of a four-column sum gains at most 4 * 255 per row; this many rows fit before it could
// wrap.
inline constexpr int kGroupRowsPer16Bits = 64;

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

// The range S whose shifts `shifts` are, in trial order, or 0 when they are not a range's. Checked for
// every block row, so written to vectorise: no early exit.
inline int RangeOf(std::span<const int> shifts) {
  const int range = shifts.empty() ? 0 : shifts[0];
  if (range < 1 || shifts.size() != 2 * static_cast<std::size_t>(range)) return 0;
  const int* shift = shifts.data();
  int differs = 0;
  for (int rank = 0; rank <= range; ++rank) differs |= shift[rank] ^ (range - rank);
  for (int rank = range + 1; rank < 2 * range; ++rank) differs |= shift[rank] ^ (rank - 2 * range);
  return differs == 0 ? range : 0;
}

// The chunks of a range: bases lowest, lowest + 64, ..., the last one ending at the range.
struct Chunks {
  explicit Chunks(int range) : lowest(1 - range), highest(range) {}
  int lowest;
  int highest;
  int count() const { return std::max(1, (highest - lowest + kChunkShifts) / kChunkShifts); }
  // Base of chunk i.
  int base(int i) const { return std::min(lowest + i * kChunkShifts, std::max(lowest, highest + 1 - kChunkShifts)); }
  // Entries of a chunk that hold shifts of the range: all 64 but in a short range.
  int entries() const { return std::min(kChunkShifts, highest - lowest + 1); }
  // Shifts from the lowest to the end of the last chunk.
  int span() const { return std::max(kChunkShifts, highest - lowest + 1); }
};

// The first shift in trial order among a chunk's entries whose bit is set (bit n for shift base + n):
// the largest shift from 0 up when there is one, otherwise the most negative.
class TrialOrder {
 public:
  explicit TrialOrder(int base)
      : m_base(base), m_fromZero(base >= 0 ? ~std::uint64_t{0} : -base >= 64 ? 0 : ~std::uint64_t{0} << -base) {}
  // Precondition: minima != 0.
  int First(std::uint64_t minima) const {
    // Both candidates computed and one picked, without a branch: which one it is follows the data.
    const std::uint64_t fromZero = minima & m_fromZero;
    const int largest = 63 - std::countl_zero(fromZero | 1);
    const int smallest = std::countr_zero(minima);
    return m_base + (fromZero != 0 ? largest : smallest);
  }

 private:
  int m_base;
  std::uint64_t m_fromZero;  // the entries of shifts from 0 up
};

// Each block's best shift over the chunks seen so far, kept in the job's disparities: the least sum, and
// among equal sums the shift tried first. Each chunk offers the first in trial order of its own least
// sums; chunks go one after another over the whole row, so that a range of one chunk pays nothing more.
class ChunkWinners {
 public:
  ChunkWinners(const BlockRowJob& job, int range, const Chunks& chunks)
      : m_disparity(job.disparity),
        m_range(range),
        m_sums(chunks.count() > 1 ? static_cast<std::size_t>(job.blockCount) : 0) {}
  void Offer(int chunk, int block, std::uint32_t sum, int shift) {
    std::int32_t& best = m_disparity[block];
    if (chunk == 0) {
      best = shift;
      if (!m_sums.empty()) m_sums[static_cast<std::size_t>(block)] = sum;
      return;
    }
    std::uint32_t& bestSum = m_sums[static_cast<std::size_t>(block)];
    if (sum < bestSum || (sum == bestSum && Rank(shift) < Rank(best))) {
      bestSum = sum;
      best = shift;
    }
  }

 private:
  int Rank(int shift) const { return shift >= 0 ? m_range - shift : 2 * m_range + shift; }

  std::int32_t* m_disparity;
  int m_range;
  std::vector<std::uint32_t> m_sums;
};

// What the zeroed pixels of partial groups add: entry i is the sum, over the job's rows, of the left
// pixels at columns lowest + i to lowest + i + missing - 1, so a block whose first missing column is m
// takes its shift d back at entry m + d - lowest. Entries 0 to width + span - 1, the last any block's
// correction reads. Sum is std::uint16_t (blocks up to 16 rows) or std::uint32_t. Plain loops, inlined
// into each kernel so that they are vectorised for its instruction set; the buffers are kept per thread.
template <typename Sum>
[[gnu::always_inline]] inline const Sum* MissingColumnSums(const BlockRowJob& job, int missing,
                                                           const Chunks& chunks) {
  const int lowest = chunks.lowest;
  const std::size_t entries = static_cast<std::size_t>(job.blockSize * job.blockCount + chunks.span());
  thread_local std::vector<Sum> columns;
  thread_local std::vector<Sum> window;
  columns.assign(entries + static_cast<std::size_t>(missing) - 1, 0);
  window.resize(entries);
  Sum* const column = columns.data();
  for (int j = 0; j < job.blockSize; ++j) {
    const std::uint8_t* l = job.left + j * job.stride + lowest;
    for (std::size_t e = 0; e < columns.size(); ++e) column[e] = static_cast<Sum>(column[e] + l[e]);
  }
  Sum* const sum = window.data();
  for (std::size_t i = 0; i < entries; ++i) sum[i] = column[i];
  for (int k = 1; k < missing; ++k) {
    const Sum* next = column + k;
    for (std::size_t i = 0; i < entries; ++i) sum[i] = static_cast<Sum>(sum[i] + next[i]);
  }
  return sum;
}

// A range of fewer than 64 shifts reads, in its one chunk, left columns up to 64 - 2S beyond those the
// job lets a kernel read. This copies the rows that the job does let it read into rows with that much
// room more and points the job at them, so the kernel can search a chunk of 64 there; the extra columns
// hold zero and decide nothing, since the entries that reach them are left out.
class ShortRangeRows {
 public:
  ShortRangeRows(BlockRowJob& job, int range) {
    const int extra = kChunkShifts - 2 * range;
    if (extra <= 0) return;
    const int origin = range - 1;  // byte of column 0: the lowest shift reaches column 1 - range
    const int rightBytes = RoundedWidth(job) + kReadSlack;
    const int leftBytes = origin + RoundedWidth(job) + range + kReadSlack;
    const std::ptrdiff_t stride = leftBytes + extra;
    thread_local std::vector<std::uint8_t> rows;
    rows.assign(static_cast<std::size_t>(2 * stride * job.blockSize), 0);
    std::uint8_t* const right = rows.data() + origin;
    std::uint8_t* const left = right + stride * job.blockSize;
    for (int j = 0; j < job.blockSize; ++j) {
      std::memcpy(right + j * stride, job.right + j * job.stride, static_cast<std::size_t>(rightBytes));
      std::memcpy(left - origin + j * stride, job.left - origin + j * job.stride,
                  static_cast<std::size_t>(leftBytes));
    }
    job.right = right;
    job.left = left;
    job.stride = stride;
  }
};

// Blocks of one and two pixels keep a rank per block; these are their shifts.
template <typename Rank, std::size_t kCount>
void ShiftsOfRanks(const Rank (&ranks)[kCount], std::span<const int> shifts, std::int32_t* to) {
  for (std::size_t i = 0; i < kCount; ++i) to[i] = shifts[ranks[i]];
}

// A path that searches the shifts of a range, in chunks.
using RangeSearch = void (*)(const BlockRowJob& job, int range);

// The choice of a path, the same for both kernels. Paths gives kBytesPerRegister; kSinglePixels and
// kPixelPairs, for blocks of one and two pixels, each block in a lane of bytes or 16-bit words, which
// take any shifts but need a register's worth of blocks; kSmallBlocks[groups - 1][partial] for blocks up to
// 16 pixels in 16-bit sums and kLargeBlocks beyond, which take a range's shifts. Anything else goes to the
// scalar kernel.
template <typename Paths>
void SearchBlockRowWith(const BlockRowJob& job) {
  const int b = job.blockSize;
  if (b == 1 && job.blockCount >= Paths::kBytesPerRegister && job.shifts.size() <= 256) {
    Paths::kSinglePixels(job);
    return;
  }
  if (b == 2 && job.blockCount >= Paths::kBytesPerRegister / 2) {
    Paths::kPixelPairs(job);
    return;
  }
  const int range = RangeOf(job.shifts);
  if (range == 0 || b > kMaxBlockFor32Bits) {
    SearchBlockRowScalar(job);
    return;
  }
  BlockRowJob chunked = job;
  const ShortRangeRows rows(chunked, range);
  if (b <= kMaxBlockFor16Bits) {
    const GroupShape shape = ShapeOf(b);
    Paths::kSmallBlocks[shape.groups() - 1][shape.missing > 0 ? 1 : 0](chunked, range);
  } else {
    Paths::kLargeBlocks(chunked, range);
  }
}

// Narrowing with whole registers of kValues values where a row has that many.
template <int kValues, RowNarrowing kNarrow>
bool NarrowRowsWith(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows, std::uint8_t* to,
                    std::ptrdiff_t toStride) {
  return count < kValues ? NarrowRowsScalar(from, fromStride, count, rows, to, toStride)
                         : kNarrow(from, fromStride, count, rows, to, toStride);
}

}  // namespace vora::detail
