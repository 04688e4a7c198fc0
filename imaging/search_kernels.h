// SPDX-License-Identifier: Apache-2.0
// Internal to the search: the kernels that search one row of blocks on grey-level images held as bytes.
//
// A kernel receives the images as byte rows with a common stride. For a row of `blockCount` blocks of
// `blockSize` pixels it tries the shifts in `shifts` (each distinct shift once, in trial order) and
// writes, per block, the shift with the least sum of absolute differences, ties going to the earlier
// shift. For grey levels this is the choice of the double-precision mean absolute difference exactly.
//
// The scalar kernel is the reference. A kernel for a particular instruction set sits beside it, joins
// SupportedKernels when the processor runs it (the test proves every listed kernel equal to the scalar
// one) and is then picked by SelectBlockRowSearch. The instruction-set kernels search any range's
// shifts themselves, in chunks (search_kernel_groups.h); a set of shifts that is no range's they take
// for blocks of 1 and 2 pixels (and, AVX2, 8, 16 and 32), and hand to the scalar kernel otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vora::detail {

// Kernels work on whole groups of this many columns: the caller makes each row readable up to the
// grid width rounded up to a multiple of it (the extra columns' values do not matter).
inline constexpr int kColumnGroup = 16;

// Columns beyond the rounded width, on both images, that a kernel may read but on whose values no
// result depends: whole vector loads run past the last column they use.
inline constexpr int kReadSlack = 16;

// A kernel ranks at most this many shifts: the range 1024, shifts -1023 to +1024.
inline constexpr std::size_t kMaxShifts = 2048;

struct BlockRowJob {
  // Top-left pixel of the row's first block; its b rows lie `stride` bytes apart.
  const std::uint8_t* right = nullptr;
  // The same position in the left image.
  const std::uint8_t* left = nullptr;
  std::ptrdiff_t stride = 0;
  int blockSize = 0;
  int blockCount = 0;
  // Distinct shifts in trial order, 1 to kMaxShifts of them.
  std::span<const int> shifts;
  // blockCount entries, one per block, left to right.
  std::int32_t* disparity = nullptr;
};
// Reads: right rows from `right` to right + RoundedWidth(job) + kReadSlack - 1, left rows from
// left + min(shifts) to left + RoundedWidth(job) - 1 + max(shifts) + kReadSlack.

inline int RoundedWidth(const BlockRowJob& job) {
  const int width = job.blockSize * job.blockCount;
  return (width + kColumnGroup - 1) / kColumnGroup * kColumnGroup;
}

// The 64 shifts of the range 32 in trial order: 32 down to 0, then -31 up to -1.
std::span<const int> FullRangeShifts();

using BlockRowSearch = void (*)(const BlockRowJob& job);

// Preparing the rows: writes `rows` rows of `count` values, the first at `from` and each `fromStride`
// values after the one before, as bytes at `to`, `toStride` apart, and tells whether every value was a
// grey level (0 to 255); when one was not, the bytes written are unspecified.
using RowNarrowing = bool (*)(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                              std::uint8_t* to, std::ptrdiff_t toStride);

// Plain loops that the compiler vectorises for the baseline instruction set.
void SearchBlockRowScalar(const BlockRowJob& job);
bool NarrowRowsScalar(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                      std::uint8_t* to, std::ptrdiff_t toStride);

#if defined(__x86_64__)
// Four-column sums of absolute differences, eight shifts at a time (AVX2 mpsadbw); blocks of 8, 16 and
// 32 pixels in eight-column sums (vpsadbw); blocks of one and two pixels a shift at a time, many blocks
// to a register.
void SearchBlockRowAvx2(const BlockRowJob& job);
bool NarrowRowsAvx2(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                    std::uint8_t* to, std::ptrdiff_t toStride);
// The same, 32 shifts at a time (AVX-512BW dbsad).
void SearchBlockRowAvx512(const BlockRowJob& job);
bool NarrowRowsAvx512(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                      std::uint8_t* to, std::ptrdiff_t toStride);
#endif

struct BlockRowKernel {
  const char* name;
  BlockRowSearch search;
  RowNarrowing narrow;
};

// Every kernel built into the program, the scalar one first, then by preference, with whether this
// processor can run it.
struct KernelAvailability {
  BlockRowKernel kernel;
  bool supported;
};
std::span<const KernelAvailability> AllKernels();

// The kernels this processor can run, the scalar one first, the preferred one last.
std::span<const BlockRowKernel> SupportedKernels();

// The kernel that SearchDisparities uses, chosen once per process: the one that the environment
// variable VORA_SEARCH_KERNEL names ("scalar", "avx2", "avx512") when this processor runs it, otherwise
// the last of SupportedKernels(). A name that is unknown or not supported here is ignored, so a forced
// run can never crash on an illegal instruction; KernelChoiceWarning (imaging/kernel_choice.h) gives the
// programs the sentence to warn with.
const BlockRowKernel& SelectedKernel();
BlockRowSearch SelectBlockRowSearch();  // SelectedKernel().search

// The kernel the search uses on this thread: SelectedKernel(), unless a KernelOverride is in force.
const BlockRowKernel& ActiveKernel();

// For tests and benchmarks: makes `kernel` (one of SupportedKernels()) the active one on the calling
// thread while the object lives. Overrides nest.
class KernelOverride {
 public:
  explicit KernelOverride(const BlockRowKernel& kernel);
  ~KernelOverride();
  KernelOverride(const KernelOverride&) = delete;
  KernelOverride& operator=(const KernelOverride&) = delete;

 private:
  const BlockRowKernel* m_previous;
};

// The kernel of that name among SupportedKernels(), or null.
const BlockRowKernel* FindSupportedKernel(std::string_view name);

}  // namespace vora::detail
