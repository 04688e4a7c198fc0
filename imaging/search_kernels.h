// Internal to the search: the kernels that search one row of blocks on grey-level images held as bytes.
//
// A kernel receives the images as byte rows with a common stride. For a row of `blockCount` blocks of
// `blockSize` pixels it tries the shifts in `shifts` (each distinct shift once, in trial order) and
// writes, per block, the shift with the least sum of absolute differences, ties going to the earlier
// shift. For grey levels this is the choice of the double-precision mean absolute difference exactly.
//
// The scalar kernel is the reference. A kernel for a particular instruction set sits beside it, joins
// SupportedKernels when the processor runs it (the test proves every listed kernel equal to the scalar
// one) and is then picked by SelectBlockRowSearch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vora::detail {

// Kernels work on whole groups of this many columns: the caller makes each row readable up to the
// grid width rounded up to a multiple of it (the extra columns' values do not matter).
inline constexpr int kColumnGroup = 16;

// A kernel ranks at most this many shifts (a range of 32).
inline constexpr std::size_t kMaxShifts = 64;

struct BlockRowJob {
  // Top-left pixel of the row's first block; its b rows lie `stride` bytes apart.
  const std::uint8_t* right = nullptr;
  // The same position in the left image.
  const std::uint8_t* left = nullptr;
  std::ptrdiff_t stride = 0;
  int blockSize = 0;
  int blockCount = 0;
  // Distinct shifts in trial order, at most kMaxShifts.
  std::span<const int> shifts;
  // blockCount entries, one per block, left to right.
  std::int32_t* disparity = nullptr;
};
// Reads: right rows from `right` to right + RoundedWidth(job) - 1, left rows from left + min(shifts) to
// left + RoundedWidth(job) - 1 + max(shifts).

inline int RoundedWidth(const BlockRowJob& job) {
  const int width = job.blockSize * job.blockCount;
  return (width + kColumnGroup - 1) / kColumnGroup * kColumnGroup;
}

using BlockRowSearch = void (*)(const BlockRowJob& job);

// Plain loops that the compiler vectorises for the baseline instruction set.
void SearchBlockRowScalar(const BlockRowJob& job);

struct BlockRowKernel {
  const char* name;
  BlockRowSearch search;
};

// The kernels this processor can run, the scalar one first, the preferred one last.
std::span<const BlockRowKernel> SupportedKernels();

// The kernel that SearchDisparities uses on this machine: the last of SupportedKernels().
BlockRowSearch SelectBlockRowSearch();

}  // namespace vora::detail
