// SPDX-License-Identifier: Apache-2.0
#include "imaging/search_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

#include "imaging/kernel_choice.h"

namespace vora::detail {
namespace {

inline std::uint8_t AbsDiff(std::uint8_t a, std::uint8_t b) {
  // Written as max - min of bytes, which maps onto byte max, min and subtract instructions.
  return static_cast<std::uint8_t>((a > b ? a : b) - (a < b ? a : b));
}

// ColumnSum holds the sum of one column of a block, at most 255 * blockSize. Key holds
// (block sum << rankBits) | rank, so the least key is the least sum and, among equal sums, the shift
// tried first, which is the shift that a strict-improvement scan in trial order keeps.
template <typename ColumnSum, typename Key>
void SearchBlockRow(const BlockRowJob& job, int rankBits) {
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
      best[q] = std::min(best[q], static_cast<Key>(blockSums[q] << rankBits | rankKey));
    }
  }
  const Key rankMask = (Key{1} << rankBits) - 1;
  for (std::size_t q = 0; q < best.size(); ++q) {
    job.disparity[q] = job.shifts[static_cast<std::size_t>(best[q] & rankMask)];
  }
}

}  // namespace

void SearchBlockRowScalar(const BlockRowJob& job) {
  // The narrowest types that hold the sums, since the vectorised loops go as many lanes at a time as
  // fit a register: column sums reach 255 * b, 16 bits up to b = 257; keys hold a block sum, at most
  // 255 * b * b, above the rank bits, 32 bits while that fits (the 64 shifts of the range 32 with any
  // block up to 257, or 2047 shifts with blocks up to 90), 64 bits beyond.
  const int rankBits = std::bit_width(job.shifts.size() - 1);
  const std::uint64_t largestKey = (std::uint64_t{255} * job.blockSize * job.blockSize << rankBits) |
                                   ((std::uint64_t{1} << rankBits) - 1);
  const bool narrowKeys = largestKey <= std::numeric_limits<std::uint32_t>::max();
  if (job.blockSize <= 257) {
    if (narrowKeys) {
      SearchBlockRow<std::uint16_t, std::uint32_t>(job, rankBits);
    } else {
      SearchBlockRow<std::uint16_t, std::uint64_t>(job, rankBits);
    }
  } else {
    SearchBlockRow<std::uint32_t, std::uint64_t>(job, rankBits);
  }
}

bool NarrowRowsScalar(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                      std::uint8_t* to, std::ptrdiff_t toStride) {
  // One pass with no early exit, so that it vectorises.
  std::uint32_t outside = 0;
  for (int r = 0; r < rows; ++r, from += fromStride, to += toStride) {
    for (int c = 0; c < count; ++c) {
      outside |= static_cast<std::uint32_t>(from[c]) > 255u;
      to[c] = static_cast<std::uint8_t>(from[c]);
    }
  }
  return outside == 0;
}

std::span<const int> FullRangeShifts() {
  static const auto shifts = [] {
    std::array<int, 64> trial{};
    std::size_t i = 0;
    for (int d = 32; d >= 0; --d) trial[i++] = d;
    for (int d = -31; d < 0; ++d) trial[i++] = d;
    return trial;
  }();
  return shifts;
}

std::span<const KernelAvailability> AllKernels() {
  static const auto kernels = [] {
    std::vector<KernelAvailability> all{{{"scalar", &SearchBlockRowScalar, &NarrowRowsScalar}, true}};
#if defined(__x86_64__)
    __builtin_cpu_init();
    all.push_back({{"avx2", &SearchBlockRowAvx2, &NarrowRowsAvx2}, __builtin_cpu_supports("avx2") != 0});
    all.push_back({{"avx512", &SearchBlockRowAvx512, &NarrowRowsAvx512},
                   __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0});
#endif
    return all;
  }();
  return kernels;
}

std::span<const BlockRowKernel> SupportedKernels() {
  static const auto kernels = [] {
    std::vector<BlockRowKernel> supported;
    for (const KernelAvailability& k : AllKernels()) {
      if (k.supported) supported.push_back(k.kernel);
    }
    return supported;
  }();
  return kernels;
}

const BlockRowKernel* FindSupportedKernel(std::string_view name) {
  for (const BlockRowKernel& kernel : SupportedKernels()) {
    if (name == kernel.name) return &kernel;
  }
  return nullptr;
}

const BlockRowKernel& SelectedKernel() {
  // A name this processor does not run falls back to the fastest; KernelChoiceWarning tells the programs.
  static const BlockRowKernel& selected = ChooseKernel(SupportedKernels());
  return selected;
}

BlockRowSearch SelectBlockRowSearch() { return SelectedKernel().search; }

namespace {
thread_local const BlockRowKernel* overridden = nullptr;
}  // namespace

const BlockRowKernel& ActiveKernel() { return overridden != nullptr ? *overridden : SelectedKernel(); }

KernelOverride::KernelOverride(const BlockRowKernel& kernel) : m_previous(overridden) {
  overridden = &kernel;
}

KernelOverride::~KernelOverride() { overridden = m_previous; }

}  // namespace vora::detail
