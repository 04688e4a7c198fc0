#include "imaging/search_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vora::detail {
namespace {

// Every kernel this processor runs gives the scalar kernel's disparities, on rows of random bytes and
// of few grey levels (where ties are common), for blocks from 1 to 272.
TEST(SearchKernelsTest, EverySupportedKernelEqualsTheScalarOne) {
  const std::vector<int> shifts = [] {
    std::vector<int> trial;
    for (int d = 32; d >= 0; --d) trial.push_back(d);
    for (int d = -31; d < 0; ++d) trial.push_back(d);
    return trial;
  }();
  std::mt19937 generator(29);
  for (const int levels : {256, 3}) {
    for (const int block : {1, 2, 3, 5, 8, 15, 16, 17, 31, 33, 64, 90, 257, 272}) {
      const int blockCount = std::max(1, 288 / block);
      BlockRowJob job;
      job.blockSize = block;
      job.blockCount = blockCount;
      job.stride = RoundedWidth(job) + 2 * 32 + kColumnGroup;
      job.shifts = shifts;
      std::vector<std::uint8_t> right(static_cast<std::size_t>(job.stride * block));
      std::vector<std::uint8_t> left(right.size());
      for (std::uint8_t& byte : right) byte = static_cast<std::uint8_t>(generator() % levels);
      for (std::uint8_t& byte : left) byte = static_cast<std::uint8_t>(generator() % levels);
      job.right = right.data() + 32;
      job.left = left.data() + 32;

      std::vector<std::int32_t> expected(static_cast<std::size_t>(blockCount), 999);
      job.disparity = expected.data();
      SearchBlockRowScalar(job);
      for (const BlockRowKernel& kernel : SupportedKernels()) {
        std::vector<std::int32_t> actual(static_cast<std::size_t>(blockCount), 999);
        job.disparity = actual.data();
        kernel.search(job);
        EXPECT_EQ(actual, expected) << kernel.name << ", block " << block << ", " << levels << " levels";
      }
    }
  }
  EXPECT_EQ(SelectBlockRowSearch(), SupportedKernels().back().search);
  EXPECT_EQ(SupportedKernels().front().search, &SearchBlockRowScalar);
}

}  // namespace
}  // namespace vora::detail
