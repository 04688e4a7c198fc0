// SPDX-License-Identifier: Apache-2.0
// The sized road against the literal definition (tests/common/literal_reference.h): the same block
// disparities, the same four planes and the same PSNR, for sizes from 1 x 1 to 375 x 1242, ranges from 1
// to 256, block sizes from 1 to one above the image, both references and every search kernel this
// processor runs. The literal search costs every pixel of every shift through b x b matrices: the
// largest case takes about two seconds, ten under the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/block_search.h"
#include "imaging/search_kernels.h"
#include "imaging/stereo.h"
#include "tests/common/literal_reference.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

struct Case {
  int rows;
  int columns;
  int range;
  int block;
};

std::string CaseName(const Case& c) {
  return std::to_string(c.columns) + "x" + std::to_string(c.rows) + "_range" + std::to_string(c.range) +
         "_block" + std::to_string(c.block);
}

// Every range the size takes from 1, 2, 31, 33, 64, 128 and 256, each with blocks 1, 21 and one above
// the image, plus a few sizes where the tail columns or the overhang could show, and the range 1024. The literal search on
// 375 x 1242 is seconds a case, so that size has a spread rather than every combination.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  const auto add = [&](int rows, int columns, std::vector<int> ranges, std::vector<int> blocks) {
    for (const int range : ranges) {
      if (range > columns) continue;
      for (const int block : blocks) {
        if (block <= std::max(rows, columns)) cases.push_back({rows, columns, range, block});
      }
    }
  };
  const std::vector<int> ranges = {1, 2, 31, 33, 64, 128, 256};
  add(1, 1, ranges, {1});
  add(1, 300, ranges, {1, 21, 300});
  add(300, 1, ranges, {1, 21, 300});
  add(7, 13, ranges, {1, 2, 3, 5, 7, 13});
  add(255, 257, ranges, {21, 64});
  add(255, 257, {1, 33, 256}, {1, 257});
  add(255, 257, {2, 128}, {3, 7, 16});
  add(375, 1242, {31, 256}, {21});
  add(375, 1242, {64}, {1});
  add(375, 1242, {33}, {1242});
  add(375, 1242, {2, 128}, {16, 375});
  // The largest range, which needs an image at least 1024 columns wide.
  add(7, 1100, {1024}, {1, 21});
  add(40, 1024, {1024}, {16});
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << CaseName(c); }

class StereoDifferentialTest : public ::testing::TestWithParam<Case> {};

TEST_P(StereoDifferentialTest, EqualsTheLiteralRunWithEveryKernelAndBothReferences) {
  const Case& c = GetParam();
  const test_support::SizedPair pair = test_support::SizedPatchyPair(c.rows, c.columns, c.range, 17);
  const int border = StereoBorder(c.rows, c.columns, c.block, c.range);
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    const bool left = side == ReferenceSide::kLeft;
    ImageStore literal = test_support::StoreOf(pair);
    const test_support::LiteralStereoResult expected =
        test_support::LiteralStereo(literal.bytes(), c.rows, c.columns, c.block, border, c.range, left);
    for (const detail::BlockRowKernel& kernel : detail::SupportedKernels()) {
      const detail::KernelOverride use(kernel);
      ImageStore shipped = test_support::StoreOf(pair);
      const StereoResult result =
          EstimateStereo(shipped, {.blockSize = c.block, .range = c.range, .reference = side});
      const std::string where = std::string(kernel.name) + (left ? ", left reference" : ", right reference");
      ASSERT_EQ(result.blocks, expected.blocks) << where;
      ASSERT_TRUE(std::ranges::equal(shipped.bytes(), literal.bytes())) << where;
      ASSERT_EQ(result.psnr, expected.psnr) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SizesRangesBlocks, StereoDifferentialTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

// Small geometries drawn at random (a fixed seed): any size up to 40 x 70, any range the width takes,
// any block size, either reference, where the table's corners may miss a case.
TEST(StereoRandomGeometryTest, EqualsTheLiteralRun) {
  std::mt19937 generator(20261222);
  const auto below = [&](int n) { return static_cast<int>(generator() % static_cast<std::uint32_t>(n)); };
  for (int round = 0; round < 300; ++round) {
    const int rows = 1 + below(40);
    const int columns = 1 + below(70);
    const int range = 1 + below(columns);
    const int block = 1 + below(std::max(rows, columns));
    const bool left = below(2) == 1;
    const test_support::SizedPair pair = test_support::SizedPatchyPair(rows, columns, range, generator());
    ImageStore literal = test_support::StoreOf(pair);
    const test_support::LiteralStereoResult expected = test_support::LiteralStereo(
        literal.bytes(), rows, columns, block, StereoBorder(rows, columns, block, range), range, left);
    ImageStore shipped = test_support::StoreOf(pair);
    const StereoResult result = EstimateStereo(
        shipped, {.blockSize = block, .range = range, .reference = left ? ReferenceSide::kLeft : ReferenceSide::kRight});
    const std::string where = pair.name + ", block " + std::to_string(block) + (left ? ", left" : ", right");
    ASSERT_EQ(result.blocks, expected.blocks) << where;
    ASSERT_TRUE(std::ranges::equal(shipped.bytes(), literal.bytes())) << where;
    ASSERT_EQ(result.psnr, expected.psnr) << where;
  }
}

// The search that reads the planes in place, for blocks whose byte rows would not fit in memory, on
// cases small enough for the literal search: blocks taller, wider or both than the image, and ordinary
// ones.
TEST(InPlaceSearchTest, EqualsTheLiteralSearch) {
  struct Small {
    int rows, columns, range, block;
  };
  const Small cases[] = {{1, 1, 1, 1},      {1, 300, 33, 300}, {300, 1, 1, 300}, {7, 13, 2, 13},
                         {7, 13, 13, 5},    {40, 70, 33, 21},  {3, 90, 64, 90},  {90, 3, 2, 90},
                         {20, 20, 20, 1}};
  for (const Small& c : cases) {
    const test_support::SizedPair pair = test_support::SizedPatchyPair(c.rows, c.columns, c.range, 29);
    const int border = StereoBorder(c.rows, c.columns, c.block, c.range);
    IntMatrix right(c.rows, c.columns);
    IntMatrix left(c.rows, c.columns);
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.columns; ++col) {
        right[r][col] = pair.right.at(r, col);
        left[r][col] = pair.left.at(r, col);
      }
    }
    const int blockRows = (c.rows + c.block - 1) / c.block;
    const int blockColumns = (c.columns + c.block - 1) / c.block;
    IntMatrix expected(blockRows, blockColumns);
    test_support::LiteralSearch(right, left, expected, c.rows, c.columns, c.block, border, c.range);
    for (const int threads : {1, 3}) {
      IntMatrix found(blockRows, blockColumns);
      detail::SearchGreyDisparitiesInPlace(pair.right.values, pair.left.values, c.rows, c.columns, c.block,
                                           c.range, found, threads);
      EXPECT_EQ(found, expected) << pair.name << ", block " << c.block << ", " << threads << " threads";
    }
  }
}

// A block as wide as a 65535-pixel row, at the largest range: its byte rows would take 65535 rows of
// 67000 bytes for both images, about 8.8 GB; read in place it is a moment's work.
TEST(InPlaceSearchTest, TakesTheWidestBlockOfTheLongestRow) {
  constexpr int kColumns = 65535;
  std::mt19937 generator(31);
  ImageStore store(1, kColumns);
  for (std::uint8_t& pixel : store.right()) pixel = static_cast<std::uint8_t>(generator() >> 24);
  // left(x) = right(x - 5): right(x) matches left(x + 5).
  for (int c = 0; c < kColumns; ++c) store.left()[static_cast<std::size_t>(c)] = store.right()[static_cast<std::size_t>(std::max(c - 5, 0))];
  const StereoResult result = EstimateStereo(store, {.blockSize = kColumns, .range = 1024});
  ASSERT_EQ(result.blocks.rows(), 1);
  ASSERT_EQ(result.blocks.columns(), 1);
  EXPECT_EQ(result.blocks[0][0], 5);
  EXPECT_FALSE(result.psnr.has_value());
}

}  // namespace
}  // namespace vora
