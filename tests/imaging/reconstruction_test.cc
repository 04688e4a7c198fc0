// SPDX-License-Identifier: Apache-2.0
#include "imaging/reconstruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "imaging/block_search.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

// Checks the two steps that turn a block disparity matrix into pictures: RenderDisparity paints
// each block with the grey of its disparity, and ReconstructView fills the ivr plane by reading
// the left plane at the pixel's flat position plus its block's disparity. Since the planes lie
// back to back, such a read may run into the next row or a neighbouring plane, and the tests pin
// down where it lands. Both take n = IMAGE_SIDE / block blocks per side from the matrix's top left
// corner, and refused arguments must leave the outputs as they were.
IntMatrix Constant(std::int32_t d, int side = IMAGE_SIDE) {
  return test_support::FilledMatrix(side, side, d);
}

// Right, left and disparity planes of unrelated textures, ivr all 7, so that every read shows its source.
void FillStore(PlaneStore& store) {
  const ImagePlane planes[] = {test_support::RandomTexture(31), test_support::RandomTexture(32),
                               test_support::RandomTexture(33), test_support::UniformPlane(7)};
  // The loop index is cast to a plane, so the textures above must stand in the order of the
  // enumeration: right, left, disparity, ivr.
  for (int i = 0; i < 4; ++i) {
    std::copy(planes[i].begin(), planes[i].end(), store.plane(static_cast<PlaneStore::Plane>(i)).begin());
  }
}

TEST(DisparityGreyTest, TruncatesTowardZero) {
  struct Case {
    int disparity;
    int grey;
  };
  // These greys fit 128 + d * 127 / 32 with the division cut toward zero. For -16 the quotient is
  // -63.5, which becomes -63 and gives 65; rounding down would give 64.
  const Case cases[] = {{-31, 5}, {-16, 65}, {-1, 125}, {0, 128}, {1, 131}, {16, 191}, {31, 251}, {32, 255}};
  for (const Case& c : cases) EXPECT_EQ(DisparityGrey(c.disparity, SEARCH_RANGE), c.grey) << c.disparity;
}

TEST(RenderDisparityTest, PaintsEachBlockWithItsGrey) {
  // The matrix is 256 x 256, but blocks of 64 use only its top left 4 x 4 entries. Entry [0][1]
  // covers rows 0 to 63 and columns 64 to 127.
  IntMatrix disparity = Constant(0);
  disparity[0][1] = 32;
  disparity[3][2] = -31;
  // Grey 1 is none of the expected values, so a pixel left unpainted would show.
  ImagePlane out = test_support::UniformPlane(1);
  RenderDisparity(disparity, 64, SEARCH_RANGE, out);
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      const int expected = (r / 64 == 0 && c / 64 == 1) ? 255 : (r / 64 == 3 && c / 64 == 2) ? 5 : 128;
      ASSERT_EQ(test_support::PixelAt(out, r, c), expected) << r << ", " << c;
    }
  }
}

TEST(ReconstructViewTest, ReadsFlatAcrossRowsAndPlanes) {
  struct Case {
    const char* name;
    int disparity, row, column;
    PlaneStore::Plane source;
    int sourceRow, sourceColumn;
  };
  // First case: row 10, column 250 and disparity 10 give 10 * 256 + 260 = 2820, which is row 11,
  // column 4.
  const Case cases[] = {
      {"past the row end into the next row", 10, 10, 250, PlaneStore::kLeft, 11, 4},
      {"before row 0 into the right plane", -5, 0, 2, PlaneStore::kRight, 255, 253},
      {"past row 255 into the disparity plane", 10, 255, 250, PlaneStore::kDisparity, 0, 4},
      {"inside the row", 10, 100, 20, PlaneStore::kLeft, 100, 30},
  };
  for (const Case& c : cases) {
    PlaneStore store;
    FillStore(store);
    ReconstructView(Constant(c.disparity), 16, store);
    EXPECT_EQ(test_support::PixelAt(store.ivr(), c.row, c.column),
              test_support::PixelAt(store.plane(c.source), c.sourceRow, c.sourceColumn))
        << c.name;
  }
}

TEST(ReconstructViewTest, DisparityZeroCopiesTheLeftImage) {
  PlaneStore store;
  FillStore(store);
  ReconstructView(Constant(0), 16, store);
  EXPECT_TRUE(std::ranges::equal(store.ivr(), store.left()));
}

TEST(ReconstructViewTest, DisparityMinusThreeReachesBack) {
  PlaneStore store;
  FillStore(store);
  ReconstructView(Constant(-3), 16, store);
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      // Three sources: the same row, the end of the row above, or, in row 0, the end of the right
      // plane. Pixel (5, 0) reads 5 * 256 - 3 = 1277, which is row 4, column 253.
      const std::uint8_t expected = c >= 3   ? test_support::PixelAt(store.left(), r, c - 3)
                                    : r >= 1 ? test_support::PixelAt(store.left(), r - 1, 253 + c)
                                             : test_support::PixelAt(store.right(), 255, 253 + c);
      ASSERT_EQ(test_support::PixelAt(store.ivr(), r, c), expected) << r << ", " << c;
    }
  }
}

// n = 256 / b blocks per side: with b = 3 that is 85, so row 255 and column 255 keep their bytes;
// above 256 nothing is rendered at all.
TEST(ReconstructViewTest, OnlyTheRenderedGridChanges) {
  for (const int block : {3, 260}) {
    PlaneStore store;
    FillStore(store);
    // Despite its name, this keeps the disparity plane as it was before rendering, to compare the
    // uncovered pixels with.
    ImagePlane rendered;
    std::copy(store.disparity().begin(), store.disparity().end(), rendered.begin());
    const ImagePlane ivrBefore = test_support::UniformPlane(7);
    RenderDisparity(Constant(1), block, SEARCH_RANGE, store.disparity());
    ReconstructView(Constant(1), block, store);
    // Integer division comes first: block 3 gives 85 * 3 = 255, block 260 gives 0, so that every
    // pixel then takes the else branch.
    const int covered = IMAGE_SIDE / block * block;
    for (int r = 0; r < IMAGE_SIDE; ++r) {
      for (int c = 0; c < IMAGE_SIDE; ++c) {
        if (r < covered && c < covered) {
          ASSERT_EQ(test_support::PixelAt(store.disparity(), r, c), 131);
          // Covered columns end at 254, so the read at c + 1 stays within the left plane's row and
          // never meets bytes that the two calls have written.
          ASSERT_EQ(test_support::PixelAt(store.ivr(), r, c), store.FromLeft(r * IMAGE_SIDE + c + 1));
        } else {
          ASSERT_EQ(test_support::PixelAt(store.disparity(), r, c), test_support::PixelAt(rendered, r, c))
              << block << ": " << r << ", " << c;
          ASSERT_EQ(test_support::PixelAt(store.ivr(), r, c), test_support::PixelAt(ivrBefore, r, c))
              << block << ": " << r << ", " << c;
        }
      }
    }
  }
}

TEST(ReconstructViewTest, RefusesReadsOutsideTheStore) {
  struct Case {
    const char* reason;
    IntMatrix disparity;
    int block;
  };
  IntMatrix far = Constant(0);
  // Only the last block is out of bounds, so a check made while writing would already have changed
  // other blocks. Its last pixel would read offset 65535 + 65537 = 131072, still inside the store:
  // the limit is on the disparity itself.
  far[15][15] = PLANE_BYTES + 1;
  const Case cases[] = {
      {"a disparity beyond a whole plane", far, 16},
      {"matrix smaller than the grid", Constant(0, 15), 16},
      {"block size 0", Constant(0), 0},
  };
  for (const Case& c : cases) {
    PlaneStore store;
    FillStore(store);
    EXPECT_THROW(ReconstructView(c.disparity, c.block, store), std::invalid_argument) << c.reason;
    // 7 is the value FillStore gave the ivr plane; the refusal has to come before the first write.
    EXPECT_TRUE(std::ranges::all_of(store.ivr(), [](std::uint8_t v) { return v == 7; })) << c.reason;
    ImagePlane out = test_support::UniformPlane(1);
    // The far matrix is left out here, as its size and block suit the grid; the other two cases
    // must be refused by RenderDisparity as well.
    if (c.block != 16 || c.disparity.rows() < 16) {
      EXPECT_THROW(RenderDisparity(c.disparity, c.block, SEARCH_RANGE, out), std::invalid_argument)
          << c.reason;
      EXPECT_EQ(out, test_support::UniformPlane(1)) << c.reason;
    }
  }
}

}  // namespace
}  // namespace vora
