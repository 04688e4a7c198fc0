// SPDX-License-Identifier: Apache-2.0
#include "imaging/search_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/block_search.h"
#if defined(VORA_TEST_AVX512_EMULATED)
#include "tests/imaging/avx512_emulation.h"
#endif

namespace vora::detail {
namespace {

// The shifts of a range in trial order: range down to 0, then -(range - 1) up to -1.
std::vector<int> TrialShifts(int range) {
  std::vector<int> shifts;
  for (int d = range; d >= 0; --d) shifts.push_back(d);
  for (int d = -(range - 1); d < 0; ++d) shifts.push_back(d);
  return shifts;
}

// A block row as SearchDisparities hands it over: byte rows with the margins a kernel may read for the
// range, and nothing readable beyond them, so that an overread shows under the address sanitizer.
struct BlockRow {
  BlockRow(int block, int blockCount, int range = 32) : shifts(TrialShifts(range)), margin(range) {
    job.blockSize = block;
    job.blockCount = blockCount;
    job.shifts = shifts;
    job.stride = margin + RoundedWidth(job) + range + kReadSlack;
    const std::size_t bytes = static_cast<std::size_t>(job.stride) * static_cast<std::size_t>(block);
    right.resize(bytes);
    left.resize(bytes);
  }
  // Sets right (j, c) and left (j, c) for c from -margin up to the end of the row.
  template <typename Pixel>
  void Fill(Pixel&& pixel) {
    for (int j = 0; j < job.blockSize; ++j) {
      for (int c = -margin; c < job.stride - margin; ++c) {
        const std::size_t i = static_cast<std::size_t>(j * job.stride + margin + c);
        right[i] = pixel(0, j, c);
        left[i] = pixel(1, j, c);
      }
    }
  }
  std::vector<std::int32_t> Search(BlockRowSearch search) {
    std::vector<std::int32_t> disparity(static_cast<std::size_t>(job.blockCount), 999);
    BlockRowJob run = job;
    run.right = right.data() + margin;
    run.left = left.data() + margin;
    run.disparity = disparity.data();
    search(run);
    return disparity;
  }
  // The definition, literally: each block's sum of absolute differences at each shift in trial order,
  // in 64 bits, a shift taking over only when its sum is strictly smaller.
  std::vector<std::int32_t> Literal() const {
    std::vector<std::int32_t> disparity;
    for (int q = 0; q < job.blockCount; ++q) {
      std::int64_t best = -1;
      int chosen = 0;
      for (const int d : job.shifts) {
        std::int64_t sum = 0;
        for (int j = 0; j < job.blockSize; ++j) {
          for (int i = q * job.blockSize; i < (q + 1) * job.blockSize; ++i) {
            const std::ptrdiff_t at = j * job.stride + margin + i;
            sum += std::abs(int{right[static_cast<std::size_t>(at)]} - int{left[static_cast<std::size_t>(at + d)]});
          }
        }
        if (best < 0 || sum < best) {
          best = sum;
          chosen = d;
        }
      }
      disparity.push_back(chosen);
    }
    return disparity;
  }

  std::vector<int> shifts;
  BlockRowJob job;
  int margin;
  std::vector<std::uint8_t> right;
  std::vector<std::uint8_t> left;
};

struct Pattern {
  const char* name;
  // (image 0 right or 1 left, row, column) -> grey level
  std::uint8_t (*pixel)(int image, int row, int column, std::uint32_t noise);
};

// Patterns chosen for the faults a fast path can have: all-equal costs (tie order), large differences
// (16-bit sums that wrap), a step inside a block (the columns of a partial group), repetition (many
// exact matches at different shifts), noise in few levels (ties between unrelated shifts).
const Pattern kPatterns[] = {
    {"uniform", [](int, int, int, std::uint32_t) -> std::uint8_t { return 100; }},
    {"black against white",
     [](int image, int, int, std::uint32_t) -> std::uint8_t { return image == 0 ? 0 : 255; }},
    {"random", [](int, int, int, std::uint32_t noise) -> std::uint8_t { return noise >> 24; }},
    {"three levels",
     [](int, int, int, std::uint32_t noise) -> std::uint8_t { return (noise >> 24) % 3 * 120; }},
    {"periodic 10",
     [](int, int row, int column, std::uint32_t) -> std::uint8_t {
       return ((column + 40) % 10) * 20 + row % 7;
     }},
    {"steps every 5 columns",
     [](int image, int, int column, std::uint32_t) -> std::uint8_t {
       return ((column + 64 + image * 3) / 5) % 2 == 0 ? 0 : 255;
     }},
    {"shifted by 7",
     [](int image, int row, int column, std::uint32_t) -> std::uint8_t {
       const int c = column - (image == 1 ? 7 : 0);
       return static_cast<std::uint8_t>((c * 37 + row * 11) ^ (c * c));
     }},
    {"extremes in random places",
     [](int, int, int, std::uint32_t noise) -> std::uint8_t { return (noise >> 31) != 0 ? 255 : 0; }},
    // Sums close to 255 per pixel that still differ from shift to shift: a sum too narrow for the block
    // wraps for some shifts and not for others, and a wrapped one wins.
    {"nearly 255 apart",
     [](int image, int, int, std::uint32_t noise) -> std::uint8_t {
       return image == 0 ? 0 : static_cast<std::uint8_t>(252 + (noise >> 30));
     }},
};

#if defined(VORA_TEST_AVX512_EMULATED)
// The AVX-512 kernel over a portable emulation, on every processor (avx512_emulation.h).
constexpr const char* kEmulatedAvx512 = "avx512_emulated";
#endif

// Each kernel built into the program beside the scalar reference, as its own instance of the tests
// below: on a processor that lacks its instruction set the instance reports itself skipped, so a test
// run shows which paths ran.
class KernelTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
#if defined(VORA_TEST_AVX512_EMULATED)
    if (GetParam() == kEmulatedAvx512) {
      kernel = {kEmulatedAvx512, &SearchBlockRowAvx512Emulated, &NarrowRowsAvx512Emulated};
      return;
    }
#endif
    for (const KernelAvailability& available : AllKernels()) {
      if (GetParam() != available.kernel.name) continue;
      if (!available.supported) GTEST_SKIP() << GetParam() << ": this processor lacks its instructions";
      kernel = available.kernel;
      return;
    }
    FAIL() << "no kernel named " << GetParam();
  }
  BlockRowKernel kernel{};
};

std::vector<std::string> KernelNames(std::size_t first) {
#if defined(VORA_TEST_AVX512_EMULATED)
  // The emulated build is for the emulated kernel; the others have their own tests.
  static_cast<void>(first);
  return {kEmulatedAvx512};
#else
  std::vector<std::string> names;
  for (const KernelAvailability& available : AllKernels().subspan(first))
    names.push_back(available.kernel.name);
  return names;
#endif
}

const auto kKernelName = [](const ::testing::TestParamInfo<std::string>& info) { return info.param; };

// A build for another processor family has the scalar kernel only.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelTest);
INSTANTIATE_TEST_SUITE_P(AllKernels, KernelTest, ::testing::ValuesIn(KernelNames(1)), kKernelName);

// Every kernel, the scalar one included, against the definition itself.
class EveryKernelTest : public KernelTest {};
INSTANTIATE_TEST_SUITE_P(AllKernels, EveryKernelTest, ::testing::ValuesIn(KernelNames(0)), kKernelName);

// Every range from 1 to 1024 and blocks from one pixel to one block as large as a 300-row image: the
// definition's choice, ties to the shift tried first, whatever chunks of shifts a kernel takes, and no
// sum too narrow for the block (the near-255 pattern, and blocks just past where 16-bit column sums
// and 32-bit keys stop holding them).
TEST_P(EveryKernelTest, EqualsTheDefinitionOnEveryRange) {
  struct Case {
    std::vector<int> ranges;
    std::vector<int> blocks;
    int width;  // columns in the row; the last block may reach past it
    std::vector<const char*> patterns;
  };
  const Case cases[] = {
      {{1, 2, 31, 33, 64, 128, 256, 1024},
       {1, 2, 3, 8, 16, 21, 32, 64},
       300,
       {"uniform", "random", "three levels", "shifted by 7", "nearly 255 apart"}},
      {{2, 33, 256}, {300}, 300, {"random", "black against white", "nearly 255 apart"}},
      {{1024}, {300}, 300, {"nearly 255 apart"}},
      {{32, 1024}, {90, 91, 257, 258}, 258, {"black against white", "nearly 255 apart"}},
  };
  for (const Case& c : cases) {
    for (const int range : c.ranges) {
      for (const int block : c.blocks) {
        BlockRow row(block, (c.width + block - 1) / block, range);
        std::mt19937 generator(static_cast<std::uint32_t>(range * 1000 + block));
        for (const Pattern& pattern : kPatterns) {
          if (std::ranges::find_if(c.patterns, [&](const char* name) {
                return std::string_view(name) == pattern.name;
              }) == c.patterns.end()) {
            continue;
          }
          row.Fill([&](int image, int j, int col) { return pattern.pixel(image, j, col, generator()); });
          ASSERT_EQ(row.Search(kernel.search), row.Literal())
              << "range " << range << ", block " << block << ", " << pattern.name;
        }
      }
    }
  }
}

// The kernel gives the scalar kernel's disparities, for every admissible block size and a row of blocks
// as long as the image's.
TEST_P(KernelTest, EqualsTheScalarOne) {
  for (const int block : AdmissibleBlockSizes()) {
    BlockRow row(block, (IMAGE_SIDE + block - 1) / block);
    std::mt19937 generator(static_cast<std::uint32_t>(block));
    for (const Pattern& pattern : kPatterns) {
      row.Fill([&](int image, int j, int c) { return pattern.pixel(image, j, c, generator()); });
      const std::vector<std::int32_t> expected = row.Search(&SearchBlockRowScalar);
      ASSERT_EQ(row.Search(kernel.search), expected) << "block " << block << ", " << pattern.name;
    }
  }
}

// One dissimilar block among equal ones, for each position in the row: a kernel that mixes up the
// sums of neighbouring blocks, or of a block's last columns, gets some of them wrong.
TEST_P(KernelTest, KeepsBlocksApart) {
  {
    for (const int block : {1, 2, 3, 5, 6, 7, 9, 13, 16, 17, 22, 27, 33, 65, 86, 257, 270}) {
      const int blockCount = (IMAGE_SIDE + block - 1) / block;
      BlockRow row(block, blockCount);
      for (int odd = 0; odd < blockCount; odd += std::max(1, blockCount / 7)) {
        row.Fill([&](int image, int j, int c) -> std::uint8_t {
          const bool inOdd = c >= odd * block && c < (odd + 1) * block;
          // A texture that matches at -4 everywhere, except that the odd block's right pixels match at +9.
          const int source = image == 0 && inOdd ? c + 9 : (image == 0 ? c - 4 : c);
          return static_cast<std::uint8_t>((source * 73 + j * 29) ^ (source >> 2));
        });
        ASSERT_EQ(row.Search(kernel.search), row.Search(&SearchBlockRowScalar))
            << "block " << block << ", odd block " << odd;
      }
    }
  }
}

// Rows of fewer blocks than a register holds, or not a whole number of registers of them, as other
// images than the program's make.
TEST_P(KernelTest, TakesRowsOfAnyLength) {
  struct Case {
    int block, blockCount;
  };
  const Case cases[] = {{1, 1}, {1, 40}, {1, 64}, {1, 65}, {1, 130},
                        {2, 7}, {2, 33}, {3, 5},  {16, 1}, {64, 2}};
  for (const Case& c : cases) {
    BlockRow row(c.block, c.blockCount);
    std::mt19937 generator(static_cast<std::uint32_t>(c.block * 1000 + c.blockCount));
    for (const Pattern& pattern : {kPatterns[0], kPatterns[2], kPatterns[3]}) {
      row.Fill([&](int image, int j, int col) { return pattern.pixel(image, j, col, generator()); });
      ASSERT_EQ(row.Search(kernel.search), row.Search(&SearchBlockRowScalar))
          << "block " << c.block << " x " << c.blockCount << ", " << pattern.name;
    }
  }
}

// The kernel's narrowing gives the scalar one's bytes and verdict: short rows and rows that are not a
// whole number of vectors, and one value outside the grey levels in each place of a row.
TEST_P(KernelTest, NarrowsAsTheScalarOne) {
  struct Outside {
    const char* name;
    std::int32_t value;
  };
  const Outside outsides[] = {
      {"none", 0}, {"256", 256}, {"-1", -1}, {"INT_MIN", INT32_MIN}, {"a high bit over 255", 0x100000FF}};
  std::mt19937 generator(41);
  for (const int count : {1, 17, 31, 32, 33, 63, 64, 65, 100, 256, 319}) {
    for (const int rows : {1, 3}) {
      constexpr std::ptrdiff_t kFromStride = 400;
      constexpr std::ptrdiff_t kToStride = 352;
      std::vector<std::int32_t> from(static_cast<std::size_t>(rows * kFromStride));
      for (std::int32_t& value : from) value = static_cast<std::int32_t>(generator() >> 24);
      for (const Outside& outside : outsides) {
        // The one value outside, if any, at each column of the last row in turn.
        for (int at = 0; at < (outside.value == 0 ? 1 : count); ++at) {
          std::vector<std::int32_t> values = from;
          if (outside.value != 0)
            values[static_cast<std::size_t>((rows - 1) * kFromStride + at)] = outside.value;
          std::vector<std::uint8_t> expected(static_cast<std::size_t>(rows * kToStride), 7);
          std::vector<std::uint8_t> actual = expected;
          const bool expectedGrey =
              NarrowRowsScalar(values.data(), kFromStride, count, rows, expected.data(), kToStride);
          const bool grey = kernel.narrow(values.data(), kFromStride, count, rows, actual.data(), kToStride);
          ASSERT_EQ(grey, expectedGrey) << count << " x " << rows << ", " << outside.name;
          ASSERT_EQ(grey, outside.value == 0);
          if (grey) {
            ASSERT_EQ(actual, expected) << count << " x " << rows;
          }
        }
      }
    }
  }
}

TEST(SearchKernelsTest, ListsTheScalarKernelFirstAndSelectsOneItSupports) {
  ASSERT_FALSE(SupportedKernels().empty());
  EXPECT_EQ(SupportedKernels().front().search, &SearchBlockRowScalar);
  EXPECT_EQ(AllKernels().front().kernel.search, &SearchBlockRowScalar);
  EXPECT_NE(FindSupportedKernel(SelectedKernel().name), nullptr);
  EXPECT_EQ(SelectBlockRowSearch(), SelectedKernel().search);
  EXPECT_EQ(FindSupportedKernel("no such kernel"), nullptr);
  std::string supported;
  for (const BlockRowKernel& kernel : SupportedKernels()) supported += std::string(" ") + kernel.name;
  std::printf("search kernels on this processor:%s; selected: %s\n", supported.c_str(),
              SelectedKernel().name);
}

}  // namespace
}  // namespace vora::detail
