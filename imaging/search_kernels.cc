#include "imaging/search_kernels.h"

#include <algorithm>
#include <vector>

namespace vora::detail {
namespace {

// Ranks of at most kMaxShifts shifts fit in the low 6 bits of a key.
constexpr int kRankBits = 6;
static_assert(kMaxShifts <= (std::size_t{1} << kRankBits));

inline std::uint8_t AbsDiff(std::uint8_t a, std::uint8_t b) {
  // Written as max - min of bytes, which maps onto byte max, min and subtract instructions.
  return static_cast<std::uint8_t>((a > b ? a : b) - (a < b ? a : b));
}

// ColumnSum holds the sum of one column of a block, at most 255 * blockSize: 16 bits serve blocks of
// up to 257 rows, the wider type the few larger ones. Key holds (block sum << kRankBits) | rank, so the
// least key is the least sum and, among equal sums, the shift tried first, which is the shift that a
// strict-improvement scan in trial order keeps.
template <typename ColumnSum, typename Key>
void SearchBlockRow(const BlockRowJob& job) {
  const int b = job.blockSize;
  const int groups = RoundedWidth(job) / kColumnGroup;
  std::vector<ColumnSum> columnSums(static_cast<std::size_t>(groups) * kColumnGroup);
  std::vector<Key> blockSums(static_cast<std::size_t>(job.blockCount));
  std::vector<Key> best(static_cast<std::size_t>(job.blockCount), static_cast<Key>(-1));

  for (std::size_t rank = 0; rank < job.shifts.size(); ++rank) {
    const std::uint8_t* left = job.left + job.shifts[rank];
    // A group's sums stay in registers while the block's rows pass by.
    for (int g = 0; g < groups; ++g) {
      const int c0 = g * kColumnGroup;
      ColumnSum group[kColumnGroup] = {};
      for (int j = 0; j < b; ++j) {
        const std::uint8_t* r = job.right + j * job.stride + c0;
        const std::uint8_t* l = left + j * job.stride + c0;
        for (int i = 0; i < kColumnGroup; ++i)
          group[i] = static_cast<ColumnSum>(group[i] + AbsDiff(r[i], l[i]));
      }
      std::copy(group, group + kColumnGroup, columnSums.begin() + c0);
    }
    // Column k of every block at once: no per-block loop set-up, which small blocks would pay for.
    std::fill(blockSums.begin(), blockSums.end(), Key{0});
    for (int k = 0; k < b; ++k) {
      const ColumnSum* column = columnSums.data() + k;
      for (int q = 0; q < job.blockCount; ++q) blockSums[static_cast<std::size_t>(q)] += column[q * b];
    }
    const Key rankKey = static_cast<Key>(rank);
    for (std::size_t q = 0; q < best.size(); ++q) {
      best[q] = std::min(best[q], static_cast<Key>(blockSums[q] << kRankBits | rankKey));
    }
  }
  for (std::size_t q = 0; q < best.size(); ++q) {
    job.disparity[q] = job.shifts[static_cast<std::size_t>(best[q] & ((Key{1} << kRankBits) - 1))];
  }
}

}  // namespace

void SearchBlockRowScalar(const BlockRowJob& job) {
  // Block sums reach 255 * b * b: with 16-bit column sums (b <= 257) that and the rank bits fit 32 bits.
  if (job.blockSize <= 257) {
    SearchBlockRow<std::uint16_t, std::uint32_t>(job);
  } else {
    SearchBlockRow<std::uint32_t, std::uint64_t>(job);
  }
}

std::span<const BlockRowKernel> SupportedKernels() {
  static const BlockRowKernel kernels[] = {{"scalar", &SearchBlockRowScalar}};
  return kernels;
}

BlockRowSearch SelectBlockRowSearch() { return SupportedKernels().back().search; }

}  // namespace vora::detail
