// SPDX-License-Identifier: Apache-2.0
#include "imaging/block_search.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "imaging/border.h"
#include "tests/common/literal_reference.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using test_support::FilledMatrix;
using test_support::MatrixOf;

// Checks the block search in three ways: against answers worked out by hand, against a literal
// reference search, and with arguments it must refuse. The comparison helpers fill a matrix with
// one value that no search writes, run one search and return the whole matrix, so an equality test
// also covers the entries outside the block grid. The tests go from the cost of one window,
// through the rule for usable block sizes, to the searches on padded matrices, plain images and
// grey planes. The generators used here have fixed seeds, so a failure repeats.
constexpr std::int32_t kUnwritten = 999;  // no shift has this value
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

IntMatrix Padded(const IntMatrix& image, int border = BORDER_WIDTH) {
  return test_support::PaddedMatrix(image, border);
}

// SearchDisparities on two images of any size, into a matrix of kUnwritten.
IntMatrix Search(const IntMatrix& right, const IntMatrix& left, int block, int border = BORDER_WIDTH,
                 int range = SEARCH_RANGE) {
  // The result stays IMAGE_SIDE square whatever the image size, so a case's grid must fit in it:
  // 17 x 300 with block 5 fills 4 x 60 entries.
  IntMatrix disparity = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, kUnwritten);
  // The sizes passed are those of the unpadded images; the padded matrices are larger by twice the
  // border in each direction.
  SearchDisparities(Padded(right, border), Padded(left, border), disparity, right.rows(), right.columns(),
                    block, border, range);
  return disparity;
}

IntMatrix Search(const ImagePlane& right, const ImagePlane& left, int block) {
  return Search(MatrixOf(right), MatrixOf(left), block);
}

// Hands the images over unpadded, together with the border. It starts from kUnwritten as Search
// does, so an entry that just one of the two writes makes the results differ.
IntMatrix Literal(const IntMatrix& right, const IntMatrix& left, int block, int border = BORDER_WIDTH,
                  int range = SEARCH_RANGE) {
  IntMatrix disparity = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, kUnwritten);
  test_support::LiteralSearch(right, left, disparity, right.rows(), right.columns(), block, border, range);
  return disparity;
}

// Rounds up, since a last partial block still has an entry: block 3 gives 258 / 3 = 86, while 256
// and 272 both give 1. Valid for images of IMAGE_SIDE only.
int GridSide(int block) { return (IMAGE_SIDE + block - 1) / block; }

// Results are compared without a tolerance. The fraction allows this because 1 / 3 / 1 rounds
// exactly as the expected 1.0 / 3.0 does. In the last case the difference is 2^32 - 1, too large
// for a signed 32-bit value, so it has to be taken in a wider type.
TEST(MeanAbsDiffTest, SumsThenDividesByWidthThenHeight) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> a, b;
    int width, height;
    double expected;
  };
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {"one row", {0, 10}, {5, 5}, 2, 1, 5.0},
      {"signs do not matter", {-3, 3, 0, 0}, {3, -3, 0, 0}, 2, 2, 3.0},
      {"a fraction", {1, 0, 0}, {0, 0, 0}, 3, 1, 1.0 / 3.0},
      {"identical", {7, 7, 7, 7}, {7, 7, 7, 7}, 2, 2, 0.0},
      {"extremes are exact", {kMax}, {kMin}, 1, 1, 4294967295.0},
  };
  for (const Case& c : cases) {
    IntMatrix a(c.height, c.width);
    IntMatrix b(c.height, c.width);
    for (int i = 0; i < c.height; ++i) {
      for (int j = 0; j < c.width; ++j) {
        // The lists hold a window row by row: element (1, 0) of a window 2 wide is at index 2.
        a[i][j] = c.a[static_cast<std::size_t>(i * c.width + j)];
        b[i][j] = c.b[static_cast<std::size_t>(i * c.width + j)];
      }
    }
    EXPECT_EQ(MeanAbsDiff(a, b, c.width, c.height), c.expected) << c.name;
  }
}

TEST(MeanAbsDiffTest, ComparesOnlyTheWindow) {
  // The eight elements outside the 1 x 1 window differ by 100, so including one of them would move
  // the result away from 4.
  IntMatrix a = FilledMatrix(3, 3, 0);
  IntMatrix b = FilledMatrix(3, 3, 100);
  b[0][0] = 4;
  EXPECT_EQ(MeanAbsDiff(a, b, 1, 1), 4.0);
}

TEST(AdmissibleBlockSizesTest, FixedGeometryList) {
  // With border 48 and range 32, the last block may overhang the image by at most 16. Size 22
  // takes 12 blocks, 264 columns, and overhangs by 8; size 23 also takes 12, 276 columns,
  // overhangs by 20 and is left out.
  std::vector<int> expected;
  for (int b = 1; b <= 20; ++b) expected.push_back(b);
  for (int b : {22, 24, 26, 27, 29, 30, 32, 33, 34, 37,  38,  43,  44,  45,  52,  53,  54,  64,
                65, 66, 67, 68, 86, 87, 88, 89, 90, 128, 129, 130, 131, 132, 133, 134, 135, 136}) {
    expected.push_back(b);
  }
  // One block covers the image here, so the overhang is b - 256 and reaches the limit of 16 at
  // 272. Sizes 137 to 255 take two blocks and overhang by at least 2 x 137 - 256 = 18.
  for (int b = 256; b <= 272; ++b) expected.push_back(b);
  EXPECT_EQ(AdmissibleBlockSizes(), expected);
  EXPECT_EQ(expected.size(), 73u);
  // Runs of three or more sizes are joined with a dash, but a pair is listed singly: 32-34 against
  // 37, 38.
  EXPECT_EQ(AdmissibleBlockSizesText(),
            "1-20, 22, 24, 26, 27, 29, 30, 32-34, 37, 38, 43-45, 52-54, 64-68, 86-90, 128-136, 256-272");
}

TEST(AdmissibleBlockSizesTest, RefusedSizesAndGeometries) {
  struct Case {
    const char* reason;
    int block, rows, columns, border, range;
  };
  // Block 16 divides 256 without overhang, so in the rows that use it the range, the border or the
  // row count is the only reason to refuse. In the last row 256 + 2 x (INT_MAX / 2) = 2147483902
  // is more than an int holds.
  const Case cases[] = {
      {"zero would never advance", 0, 256, 256, 48, 32},
      {"negative", -8, 256, 256, 48, 32},
      {"21: overhang 17 exceeds 16", 21, 256, 256, 48, 32},
      {"50: overhang 44", 50, 256, 256, 48, 32},
      {"273: overhang 17", 273, 256, 256, 48, 32},
      {"INT_MAX: overhang overflows 32 bits", kIntMax, 256, 256, 48, 32},
      {"INT_MIN", kIntMin, 256, 256, 48, 32},
      {"range beyond the border", 16, 256, 256, 48, 50},
      {"range 0", 16, 256, 256, 48, 0},
      {"negative border", 16, 256, 256, -1, 32},
      {"no rows", 16, 0, 256, 48, 32},
      {"padded size beyond int", 1, 256, 256, kIntMax / 2, 32},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(IsAdmissibleBlockSize(c.block, c.rows, c.columns, c.border, c.range)) << c.reason;
  }
  EXPECT_TRUE(IsAdmissibleBlockSize(257));
  EXPECT_TRUE(IsAdmissibleBlockSize(7, 100, 100, 13, 8));  // column overhang 5 + range 8 fills a border of 13
  // With one column of border less than above, the last block at its widest shift would reach past
  // the padding.
  EXPECT_FALSE(IsAdmissibleBlockSize(7, 100, 100, 12, 8));
}

// All shifts cost 0 here, so the answer shows the tie rule alone: shifts are tried from 32
// downwards, and a later equal cost does not replace the best.
TEST(SearchDisparitiesTest, UniformImagesGiveTheFirstShiftForEverySize) {
  const ImagePlane grey = test_support::UniformPlane(100);
  for (const int block : AdmissibleBlockSizes()) {
    const IntMatrix disparity = Search(grey, grey, block);
    for (int p = 0; p < GridSide(block); ++p) {
      for (int q = 0; q < GridSide(block); ++q) ASSERT_EQ(disparity[p][q], 32) << "block " << block;
    }
  }
}

TEST(SearchDisparitiesTest, TexturesFindTheirShift) {
  const ImagePlane texture = test_support::RandomTexture(5);
  struct Case {
    const char* name;
    ImagePlane left;
    std::int32_t expected;
    bool everyBlock;  // otherwise only blocks whose shifted copy stays inside the image
  };
  const Case cases[] = {
      {"same texture", texture, 0, true},
      {"left moved 5 to the right", test_support::ShiftedBy(texture, 5), 5, true},
      {"left moved 3 to the left", test_support::ShiftedBy(texture, -3), -3, true},
      {"left moved 32 to the right", test_support::ShiftedBy(texture, 32), 32, false},
      {"left moved 31 to the left", test_support::ShiftedBy(texture, -31), -31, false},
  };
  for (const Case& c : cases) {
    const IntMatrix disparity = Search(texture, c.left, 16);
    for (int p = 0; p < 16; ++p) {
      for (int q = 0; q < 16; ++q) {
        // A block spans columns 16q to 16q + 15. Moved by 32, the blocks from q = 14 on leave the
        // image (224 + 15 + 32 = 271); moved by -31, those at q = 0 and 1 do (16 - 31 = -15).
        const bool inside = q * 16 + c.expected >= 0 && q * 16 + 15 + c.expected <= 255;
        if (c.everyBlock || inside) {
          EXPECT_EQ(disparity[p][q], c.expected) << c.name << " at " << p << ", " << q;
        }
      }
    }
  }
}

// Shifts of 10, 20 and 30 all match; 30 is tried first, until it reaches the replicated right edge.
TEST(SearchDisparitiesTest, PeriodicPatternTakesTheFirstMatchingShift) {
  const ImagePlane pattern = test_support::PeriodicPattern();
  const IntMatrix disparity = Search(pattern, pattern, 16);
  // The block at q = 13 ends at column 223, and a shift of 30 takes it to 253, still inside. At q
  // = 14 it ends at 239: 30 and 20 pass column 255, 10 gives 249. At q = 15 it ends at 255, so 0
  // is the largest matching shift that stays inside.
  for (int p = 0; p < 16; ++p) {
    for (int q = 0; q < 14; ++q) EXPECT_EQ(disparity[p][q], 30) << p << ", " << q;
    EXPECT_EQ(disparity[p][14], 10) << p;
    EXPECT_EQ(disparity[p][15], 0) << p;
  }
}

TEST(SearchDisparitiesTest, WritesExactlyTheBlockGrid) {
  const ImagePlane right = test_support::RandomTexture(6);
  const ImagePlane left = test_support::RandomTexture(7);
  // Block 3 overhangs by 2, 256 fits exactly and 272 is the largest usable size; the last two
  // write a single entry.
  for (const int block : {3, 256, 272}) {
    const IntMatrix disparity = Search(right, left, block);
    const int side = GridSide(block);
    for (int p = 0; p < IMAGE_SIDE; ++p) {
      for (int q = 0; q < IMAGE_SIDE; ++q) {
        if (p < side && q < side) {
          ASSERT_GE(disparity[p][q], -31) << block;
          ASSERT_LE(disparity[p][q], 32) << block;
        } else {
          ASSERT_EQ(disparity[p][q], kUnwritten) << "block " << block << " at " << p << ", " << q;
        }
      }
    }
  }
  EXPECT_EQ(GridSide(3), 86);
  EXPECT_EQ(GridSide(256), 1);
}

TEST(SearchDisparitiesTest, LeavesItsInputsAlone) {
  const IntMatrix right = Padded(MatrixOf(test_support::RandomTexture(8)));
  const IntMatrix left = Padded(MatrixOf(test_support::RandomTexture(9)));
  // The copies include the border, so a write into the padding would show as well as one into the
  // image.
  const IntMatrix rightBefore = right;
  const IntMatrix leftBefore = left;
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  SearchDisparities(right, left, disparity, IMAGE_SIDE, IMAGE_SIDE, 16, BORDER_WIDTH, SEARCH_RANGE);
  EXPECT_EQ(right, rightBefore);
  EXPECT_EQ(left, leftBefore);
}

// Beyond grey levels the integer sums could rank shifts differently from the double means; the search
// must then give exactly what the literal costs give.
TEST(SearchDisparitiesTest, ValuesBeyondGreyLevelsMatchTheLiteralSearch) {
  std::mt19937 generator(17);
  IntMatrix right(IMAGE_SIDE, IMAGE_SIDE);
  IntMatrix left(IMAGE_SIDE, IMAGE_SIDE);
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      // The remainder is unsigned, so it is cast before 300 is subtracted; an unsigned 0 - 300
      // would wrap.
      right[r][c] = static_cast<std::int32_t>(generator() % 1301) - 300;  // -300 .. 1000
      left[r][c] = static_cast<std::int32_t>(generator() % 1301) - 300;
    }
  }
  left[0][0] = 256;  // one element out of range is enough to leave the integer path
  for (const int block : {1, 3, 16, 64, 272}) {
    EXPECT_EQ(Search(right, left, block), Literal(right, left, block)) << "block " << block;
  }
}

// Costs of 5,000,000 exceed the starting best of 4161600: no shift is ever taken and the entries keep
// what they held, as in the literal search.
TEST(SearchDisparitiesTest, CostsAboveTheStartingBestLeaveEntriesUnwritten) {
  const IntMatrix right = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, 0);
  IntMatrix left = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, 5'000'000);
  // Row 100 lies in block row 3, rows 96 to 127. At 4,000,000 its own cost is below the starting
  // best, but the block mean is (31 x 5,000,000 + 4,000,000) / 32 = 4,968,750, still above it.
  for (int c = 0; c < IMAGE_SIDE; ++c) left[100][c] = -4'000'000;  // some blocks see a mix
  const IntMatrix disparity = Search(right, left, 32);
  EXPECT_EQ(disparity, Literal(right, left, 32));
  EXPECT_EQ(disparity[0][0], kUnwritten);
}

// Other images, borders and ranges: the 8-shift range still takes the integer path, range 40 does not.
TEST(SearchDisparitiesTest, OtherGeometriesMatchTheLiteralSearch) {
  struct Case {
    const char* name;
    int rows, columns, block, border, range;
  };
  const Case cases[] = {
      {"100 x 130, block 7, border 12, range 8", 100, 130, 7, 12, 8},
      {"256 x 256, block 16, border 48, range 40", 256, 256, 16, 48, 40},
      {"17 x 300, block 5, border 20, range 1", 17, 300, 5, 20, 1},
      {"40 x 40, block 40, border 33, range 32", 40, 40, 40, 33, 32},
  };
  std::mt19937 generator(23);
  for (const Case& c : cases) {
    // The range widens the need for border in columns only. For 100 x 130 with block 7, the
    // columns overhang by 3, and 3 + 8 = 11 fits in 12; the rows overhang by 5 and need no more
    // than that.
    ASSERT_TRUE(IsAdmissibleBlockSize(c.block, c.rows, c.columns, c.border, c.range)) << c.name;
    IntMatrix right(c.rows, c.columns);
    IntMatrix left(c.rows, c.columns);
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.columns; ++col) {
        right[r][col] = static_cast<std::int32_t>(generator() >> 24);
        // The left image is the right one moved 3 columns to the right, with the first columns
        // clamped to column 0. The XOR with 0 to 3 changes only the two lowest bits, so values
        // stay within 0 to 255 but the match is no longer exact.
        left[r][col] = right[r][std::max(col - 3, 0)] ^ static_cast<std::int32_t>(generator() >> 30);
      }
    }
    EXPECT_EQ(Search(right, left, c.block, c.border, c.range),
              Literal(right, left, c.block, c.border, c.range))
        << c.name;
  }
}

// The search on the images themselves gives what the search on their padded matrices gives: grey
// images take the byte rows made straight from the image rows, others the padded matrices.
TEST(SearchImageDisparitiesTest, EqualsTheSearchOfThePaddedImages) {
  struct Case {
    const char* name;
    int rows, columns, block, border, range;
    std::int32_t lowest, highest;  // of the random values
    int outlierRow = -1;           // a row of the left image with one value of 256 in it
  };
  const Case cases[] = {
      {"grey, block 3 with overhang", 256, 256, 3, 48, 32, 0, 255},
      {"grey, block 16", 256, 256, 16, 48, 32, 0, 255},
      {"grey, block 272, one block wider than the image", 256, 256, 272, 48, 32, 0, 255},
      {"grey, few levels (ties)", 256, 256, 5, 48, 32, 0, 2},
      {"beyond grey levels", 256, 256, 7, 48, 32, -300, 1000},
      {"grey but one value in row 200, found after many block rows", 256, 256, 9, 48, 32, 0, 255, 200},
      {"100 x 130, block 7, border 12, range 8", 100, 130, 7, 12, 8, 0, 255},
      {"17 x 300, block 5, border 20, range 1", 17, 300, 5, 20, 1, 0, 255},
      {"40 x 40, block 40, border 33, range 32", 40, 40, 40, 33, 32, 0, 255},
      {"range 40: double costs", 64, 64, 16, 48, 40, 0, 255},
  };
  std::mt19937 generator(31);
  for (const Case& c : cases) {
    IntMatrix right(c.rows, c.columns);
    IntMatrix left(c.rows, c.columns);
    // Both ends count: -300 to 1000 gives 1301 values, 0 to 2 gives 3.
    const std::uint32_t span = static_cast<std::uint32_t>(c.highest - c.lowest + 1);
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.columns; ++col) {
        right[r][col] = c.lowest + static_cast<std::int32_t>(generator() % span);
        left[r][col] = c.lowest + static_cast<std::int32_t>(generator() % span);
      }
    }
    // Set after the random fill, which would overwrite it. With block 9, row 200 lies in block row
    // 22 (rows 198 to 206), so 22 block rows of the left image hold grey levels only before it
    // turns up.
    if (c.outlierRow >= 0) left[c.outlierRow][c.columns / 2] = 256;
    IntMatrix direct = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, kUnwritten);
    SearchImageDisparities(right, left, direct, c.rows, c.columns, c.block, c.border, c.range);
    EXPECT_EQ(direct, Search(right, left, c.block, c.border, c.range)) << c.name;
  }
}

// Images of two grey levels make equal sums at many shifts of a block: the integer sums of the search
// must keep exactly the ties, and the winners, of the double means, at every size and in both forms of
// the grey search.
TEST(SearchGreyDisparitiesTest, TiesFallAsTheDoubleMeansFall) {
  std::mt19937 generator(41);
  ImagePlane right;
  ImagePlane left;
  for (int k = 0; k < PLANE_BYTES; ++k) {
    right[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(generator() % 2 * 255);
    left[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(generator() % 2 * 255);
  }
  // Differences are 0 or 255, so a block of 2 has only five possible sums, 0 to 4 times 255, for
  // its 64 shifts, and ties are certain.
  for (const int block : {1, 2, 3, 7, 16, 27, 64, 133, 272}) {
    const IntMatrix literal = Literal(MatrixOf(right), MatrixOf(left), block);
    IntMatrix kernels = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, kUnwritten);
    SearchGreyDisparities(right, left, IMAGE_SIDE, IMAGE_SIDE, block, SEARCH_RANGE, kernels);
    IntMatrix inPlace = FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, kUnwritten);
    detail::SearchGreyDisparitiesInPlace(right, left, IMAGE_SIDE, IMAGE_SIDE, block, SEARCH_RANGE, inPlace);
    // Each form is compared with the literal result, not with the other form, so a tie that both
    // broke the same wrong way would still fail.
    EXPECT_EQ(kernels, literal) << "block " << block;
    EXPECT_EQ(inPlace, literal) << "block " << block;
  }
}

TEST(SearchImageDisparitiesTest, RefusesWhatItCannotSearch) {
  const IntMatrix image(IMAGE_SIDE, IMAGE_SIDE);
  const IntMatrix small(IMAGE_SIDE - 1, IMAGE_SIDE);
  struct Case {
    const char* reason;
    const IntMatrix* left;
    int disparitySide, block;
  };
  // Each case breaks one condition and meets the others: block 21 needs just 13 x 13 of the 256 x
  // 256 entries, and a side of 15 is one short of the 16 that block 16 fills.
  const Case cases[] = {
      {"inadmissible block 21", &image, 256, 21},
      {"left image too small", &small, 256, 16},
      {"disparity smaller than the grid", &image, 15, 16},
  };
  for (const Case& c : cases) {
    IntMatrix disparity = FilledMatrix(c.disparitySide, c.disparitySide, kUnwritten);
    const IntMatrix before = disparity;
    EXPECT_THROW(SearchImageDisparities(image, *c.left, disparity, IMAGE_SIDE, IMAGE_SIDE, c.block,
                                        BORDER_WIDTH, SEARCH_RANGE),
                 std::invalid_argument)
        << c.reason;
    // A refusal must come before the first write, so the matrix still holds kUnwritten throughout.
    EXPECT_EQ(disparity, before) << c.reason;
  }
}

TEST(SearchDisparitiesTest, RefusesWhatItCannotSearch) {
  // Serves as the left matrix in each case, and as the right one wherever the right matrix is not
  // what is being refused.
  const IntMatrix padded(IMAGE_SIDE + 2 * BORDER_WIDTH, IMAGE_SIDE + 2 * BORDER_WIDTH);
  const IntMatrix small(IMAGE_SIDE, IMAGE_SIDE);
  struct Case {
    const char* reason;
    const IntMatrix* right;
    int disparitySide, block;
  };
  // Block 0 has to be refused before a grid side is worked out, since that divides by the block.
  // The unpadded matrix is 2 x BORDER_WIDTH short in both directions.
  const Case cases[] = {
      {"inadmissible block 21", &padded, 256, 21},
      {"inadmissible block 0", &padded, 256, 0},
      {"unpadded right matrix", &small, 256, 16},
      {"disparity smaller than the grid", &padded, 15, 16},
  };
  for (const Case& c : cases) {
    IntMatrix disparity = FilledMatrix(c.disparitySide, c.disparitySide, kUnwritten);
    const IntMatrix before = disparity;
    EXPECT_THROW(SearchDisparities(*c.right, padded, disparity, IMAGE_SIDE, IMAGE_SIDE, c.block, BORDER_WIDTH,
                                   SEARCH_RANGE),
                 std::invalid_argument)
        << c.reason;
    EXPECT_EQ(disparity, before) << c.reason;
  }
}

}  // namespace
}  // namespace vora
