// SPDX-License-Identifier: Apache-2.0
#include "imaging/stereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/estimation.h"
#include "imaging/psnr.h"
#include "imaging/reconstruction.h"
#include "tests/common/literal_reference.h"
#include "tests/common/status_message.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(std::span<const std::uint8_t> span) { return {span.begin(), span.end()}; }

ImageStore StoreWith(int rows, int columns, const Bytes& right, const Bytes& left) {
  ImageStore store(rows, columns);
  std::ranges::copy(right, store.right().begin());
  std::ranges::copy(left, store.left().begin());
  return store;
}

TEST(ImageStoreTest, HoldsFourContiguousPlanesOfItsSize) {
  ImageStore store(3, 5);
  EXPECT_EQ(store.rows(), 3);
  EXPECT_EQ(store.columns(), 5);
  EXPECT_EQ(store.planeBytes(), 15u);
  EXPECT_EQ(store.bytes().size(), 60u);
  EXPECT_TRUE(std::ranges::all_of(store.bytes(), [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(store.right().data(), store.bytes().data());
  EXPECT_EQ(store.left().data(), store.bytes().data() + 15);
  EXPECT_EQ(store.disparity().data(), store.bytes().data() + 30);
  EXPECT_EQ(store.ivr().data(), store.bytes().data() + 45);
  EXPECT_EQ(store.plane(ImageStore::kIvr).size(), 15u);
}

TEST(ImageStoreTest, MovesItsPlanesAndLeavesAnEmptyStore) {
  ImageStore store(2, 3);
  store.ivr()[5] = 9;
  ImageStore moved(std::move(store));
  EXPECT_EQ(moved.rows(), 2);
  EXPECT_EQ(moved.ivr()[5], 9);
  EXPECT_EQ(store.rows(), 0);  // the moved-from state is part of the contract
  EXPECT_EQ(store.planeBytes(), 0u);
  EXPECT_TRUE(store.bytes().empty());
  store = std::move(moved);
  EXPECT_EQ(store.columns(), 3);
  EXPECT_EQ(store.ivr()[5], 9);
  EXPECT_TRUE(moved.bytes().empty());
}

TEST(ImageStoreTest, RefusesASizeBeyondTheLimitBeforeAllocating) {
  struct Case {
    int rows, columns;
    const char* message;
  };
  const Case cases[] = {
      {9000, 9000, "9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)"},
      {1, 65536, "65536 x 1 pixels is larger than the limit of 65535 pixels a side"},
      {0, 5, "5 x 0 pixels is not an image size: each side needs at least 1 pixel"},
  };
  for (const Case& c : cases) {
    try {
      ImageStore store(c.rows, c.columns);
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(StereoOptionsTest, NamesWhatIsWrong) {
  struct Case {
    int rows, columns, block, range, threads;
    const char* problem;
  };
  const Case cases[] = {
      {256, 256, 16, 32, 0, ""},
      {256, 256, 21, 32, 0,
       "block size 21 is not admissible; the admissible sizes are 1-20, 22, 24, 26, 27, 29, 30, 32-34, 37, 38, "
       "43-45, 52-54, 64-68, 86-90, 128-136, 256-272"},
      {256, 256, 273, 32, 0,
       "block size 273 is not admissible; the admissible sizes are 1-20, 22, 24, 26, 27, 29, 30, 32-34, 37, 38, "
       "43-45, 52-54, 64-68, 86-90, 128-136, 256-272"},
      // Another range at 256 x 256 is another geometry: every size up to the side.
      {256, 256, 21, 31, 0, ""},
      {256, 256, 257, 31, 0, "block size 257 is not admissible; the admissible sizes are 1-256"},
      {375, 1242, 1242, 256, 8, ""},
      {375, 1242, 1243, 256, 0, "block size 1243 is not admissible; the admissible sizes are 1-1242"},
      {375, 1242, 0, 64, 0, "block size 0 is not admissible; the admissible sizes are 1-1242"},
      {1, 1, 1, 1, 0, ""},
      {1, 1, 2, 1, 0, "block size 2 is not admissible; the admissible sizes are 1"},
      {300, 1, 300, 1, 0, ""},
      {375, 1242, 16, 0, 0, "range 0 is not admissible; the range goes from 1 to 1024"},
      {2000, 2000, 16, 1025, 0, "range 1025 is not admissible; the range goes from 1 to 1024"},
      {2000, 2000, 16, 1024, 0, ""},
      {300, 1, 1, 2, 0,
       "range 2 is not admissible for an image 1 column wide; the range goes from 1 to 1"},
      {256, 200, 16, 201, 0,
       "range 201 is not admissible for an image 200 columns wide; the range goes from 1 to 200"},
      {9000, 9000, 16, 32, 0, "9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)"},
      {375, 1242, 16, 64, -1, "threads -1 is not admissible; give 0 (one per core) or more"},
  };
  for (const Case& c : cases) {
    const StereoOptions options{.blockSize = c.block, .range = c.range, .threads = c.threads};
    EXPECT_EQ(test_support::MessageOf(CheckStereoOptions(c.rows, c.columns, options)), c.problem)
        << c.columns << " x " << c.rows << ", block " << c.block << ", range " << c.range;
  }
}

TEST(StereoBorderTest, AbsorbsEveryReadOutsideTheSeedGeometry) {
  struct Case {
    int rows, columns, block, range, border;
  };
  const Case cases[] = {
      {256, 256, 16, 32, 48},   // the raw road's border
      {256, 256, 272, 32, 48},  //   even where the overhang alone is 16
      {7, 13, 5, 2, 48},        // overhangs 3 and 2 + 2
      {255, 257, 256, 64, 319},  // column overhang 255 + range 64
      {300, 1, 300, 1, 300},    // column overhang 299 + range 1
      {1, 300, 300, 256, 299},  // row overhang 299, beyond 256 + 0
      {375, 1242, 21, 1024, 1042},  // column overhang 1260 - 1242 + 1024, beyond S - 1 = 1023
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StereoBorder(c.rows, c.columns, c.block, c.range), c.border)
        << c.columns << " x " << c.rows << ", block " << c.block << ", range " << c.range;
  }
}

// d x 255 / (2S) + 128, truncating toward zero: 1 to 255 over -(S-1)..S for every S.
TEST(DisparityGreyTest, StaysWithinOneTo255ForEveryRange) {
  struct Case {
    int disparity, range, grey;
  };
  const Case cases[] = {
      {1, 1, 255},       {0, 1, 128},     {2, 2, 255},     {-1, 2, 65},   {-1023, 1024, 1},
      {1024, 1024, 255}, {-1, 1024, 128}, {1, 1024, 128},  {-8, 1024, 128}, {-9, 1024, 127},
      {-127, 128, 2},    {-255, 256, 1},  {33, 33, 255},   {-32, 33, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisparityGrey(c.disparity, c.range), c.grey) << c.disparity << " of range " << c.range;
  }
  for (const int range : {1, 2, 31, 33, 64, 1000, 1024}) {
    for (int d = -(range - 1); d <= range; ++d) {
      const int grey = DisparityGrey(d, range);
      ASSERT_TRUE(grey >= 1 && grey <= 255) << d << " of range " << range;
    }
  }
}

// 2 x 3 images, b 1, S 2: hand-checked. Identical images; each pixel tries 2, 1, 0, -1 on the left image
// clamped at its edges. Columns 0 and 1 match at 0; column 2 matches at every shift from 0 up (all read
// the edge), and 2 is tried first. Rendering: 0 -> 0 x 255 / 4 + 128 = 128, 2 -> 510 / 4 + 128 = 255.
// Reconstruction, flat reads from the left plane's start P = 6: (0, 2) reads P + 2 + 2, the left image's
// (1, 1), on the next row; (1, 2) reads P + 5 + 2, past the left plane into the disparity plane's byte 1.
// PSNR over row 0, columns 0 and 1.
TEST(EstimateStereoTest, RightReferenceOnAHandCheckedPair) {
  const Bytes image = {10, 20, 30, 40, 50, 60};
  ImageStore store = StoreWith(2, 3, image, image);
  const StereoResult result = EstimateStereo(store, {.blockSize = 1, .range = 2});
  EXPECT_EQ(result.blocks.rows(), 2);
  ASSERT_EQ(result.blocks.columns(), 3);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(result.blocks[r][0], 0);
    EXPECT_EQ(result.blocks[r][1], 0);
    EXPECT_EQ(result.blocks[r][2], 2);
  }
  EXPECT_EQ(Of(store.disparity()), (Bytes{128, 128, 255, 128, 128, 255}));
  EXPECT_EQ(Of(store.ivr()), (Bytes{10, 20, 50, 40, 50, 128}));
  ASSERT_TRUE(result.psnr.has_value());
  EXPECT_TRUE(std::isinf(*result.psnr));
  EXPECT_EQ(Of(store.right()), image);
  EXPECT_EQ(Of(store.left()), image);
}

// The same pair with the left reference is the run on mirror(left) = {30 20 10 / 60 50 40} against
// mirror(right), the same pixels: blocks {0 0 2} per row in the mirrored grid, reversed to {2 0 0}. The
// mirrored ivr is {30 20 50 / 60 50 128} (the reads as above, on the mirrored planes), mirrored back
// {50 20 30 / 128 50 60}. PSNR of the left image against it over row 0, columns 0 and 1:
// (10 - 50)^2 / 2 = mse 800.
TEST(EstimateStereoTest, LeftReferenceIsTheMirroredAndSwappedRun) {
  const Bytes image = {10, 20, 30, 40, 50, 60};
  ImageStore store = StoreWith(2, 3, image, image);
  const StereoResult result =
      EstimateStereo(store, {.blockSize = 1, .range = 2, .reference = ReferenceSide::kLeft});
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(result.blocks[r][0], 2);
    EXPECT_EQ(result.blocks[r][1], 0);
    EXPECT_EQ(result.blocks[r][2], 0);
  }
  EXPECT_EQ(Of(store.disparity()), (Bytes{255, 128, 128, 255, 128, 128}));
  EXPECT_EQ(Of(store.ivr()), (Bytes{50, 20, 30, 128, 50, 60}));
  EXPECT_EQ(result.psnr, PsnrOfMeanSquaredError(800));
  EXPECT_EQ(Of(store.right()), image);
  EXPECT_EQ(Of(store.left()), image);
}

// The left reference's convention: a left image whose content sits d columns right of the right
// image's gives d (left(x) = right(x - d)), as the benchmarks' ground truth has it.
TEST(EstimateStereoTest, LeftReferenceMeasuresTheBenchmarksDisparity) {
  std::mt19937 generator(5);
  Bytes right(48 * 96);
  for (std::uint8_t& pixel : right) pixel = static_cast<std::uint8_t>(generator() >> 24);
  Bytes left(right.size());
  for (int r = 0; r < 48; ++r) {
    for (int c = 0; c < 96; ++c) left[r * 96 + c] = right[r * 96 + std::max(c - 7, 0)];
  }
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    // With the right reference the same pair reads right(x) = left(x + 7).
    ImageStore store = StoreWith(48, 96, right, left);
    const StereoResult result = EstimateStereo(store, {.blockSize = 16, .range = 16, .reference = side});
    // The blocks clear of the clamped columns: the right reference's at the left edge, the left's at
    // the right edge (its grid starts there).
    EXPECT_EQ(result.blocks[1][2], 7);
    EXPECT_EQ(result.blocks[2][3], 7);
  }
}

// Block 2 on 3 x 5: the grid is 2 x 3 blocks, the last row and column overhanging; with the left
// reference it is laid from the right edge, so columns 4-3, 2-1 and 0 are block columns 2, 1 and 0.
TEST(PerPixelDisparityTest, GivesEveryPixelItsBlocksDisparityInTheImagesOrientation) {
  StereoResult result{IntMatrix(2, 3), std::nullopt};
  int value = 0;
  for (int p = 0; p < 2; ++p) {
    for (int q = 0; q < 3; ++q) result.blocks[p][q] = value++;
  }
  const DisparityImage right = PerPixelDisparity(result, 3, 5, {.blockSize = 2});
  const DisparityImage left = PerPixelDisparity(result, 3, 5, {.blockSize = 2, .reference = ReferenceSide::kLeft});
  ASSERT_EQ(right.rows, 3);
  ASSERT_EQ(right.columns, 5);
  const std::vector<float> rightExpected = {0, 0, 1, 1, 2, 0, 0, 1, 1, 2, 3, 3, 4, 4, 5};
  const std::vector<float> leftExpected = {0, 1, 1, 2, 2, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5};
  EXPECT_EQ(right.values, rightExpected);
  EXPECT_EQ(left.values, leftExpected);
}

TEST(EstimateStereoTest, RefusesWithTheProblemTouchingNothing) {
  const test_support::SizedPair pair = test_support::SizedPatchyPair(7, 13, 2, 1);
  for (const StereoOptions& options : {StereoOptions{.blockSize = 14, .range = 2},
                                       StereoOptions{.blockSize = 3, .range = 14},
                                       StereoOptions{.blockSize = 3, .range = 2, .threads = -2}}) {
    ImageStore store = test_support::StoreOf(pair);
    const Bytes before = Of(store.bytes());
    try {
      EstimateStereo(store, options);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), test_support::MessageOf(CheckStereoOptions(7, 13, options)));
    }
    EXPECT_EQ(Of(store.bytes()), before);
  }
}

// The raw road's geometry through the sized road: the raw road's planes byte for byte and its PSNR.
TEST(EstimateStereoTest, TheSeedGeometryGivesTheRawRoadsRun) {
  const test_support::StereoPair pair = test_support::PatchyPair(7);
  for (const int block : {1, 3, 16, 45, 272}) {
    PlaneStore raw;
    test_support::LoadPair(pair, raw);
    EstimationScratch scratch;
    ASSERT_TRUE(RunEstimationInStore(raw, block, scratch).ok());
    ImageStore sized(IMAGE_SIDE, IMAGE_SIDE);
    std::ranges::copy(raw.right(), sized.right().begin());
    std::ranges::copy(raw.left(), sized.left().begin());
    const StereoResult result = EstimateStereo(sized, {.blockSize = block});
    EXPECT_TRUE(std::ranges::equal(sized.bytes(), raw.bytes())) << block;
    for (int p = 0; p < result.blocks.rows(); ++p) {
      for (int q = 0; q < result.blocks.columns(); ++q) ASSERT_EQ(result.blocks[p][q], scratch.disparity[p][q]);
    }
    EXPECT_EQ(result.psnr, ComputePsnr(raw.right(), raw.ivr())) << block;
  }
}

// The border is only a margin of repeated edge pixels: the literal definition at StereoBorder's width
// and at wider ones gives the same run, which is the shipped one.
TEST(EstimateStereoTest, NoResultDependsOnTheBorderWidth) {
  struct Case {
    int rows, columns, block, range;
  };
  for (const Case& c : {Case{7, 13, 5, 2}, Case{40, 70, 21, 33}, Case{20, 9, 20, 9}}) {
    const test_support::SizedPair pair = test_support::SizedPatchyPair(c.rows, c.columns, c.range, 3);
    const int border = StereoBorder(c.rows, c.columns, c.block, c.range);
    for (const bool left : {false, true}) {
      ImageStore shipped = test_support::StoreOf(pair);
      const StereoResult result = EstimateStereo(
          shipped, {.blockSize = c.block, .range = c.range, .reference = left ? ReferenceSide::kLeft : ReferenceSide::kRight});
      for (const int wider : {0, 1, 17, 200}) {
        ImageStore literal = test_support::StoreOf(pair);
        const test_support::LiteralStereoResult expected =
            test_support::LiteralStereo(literal.bytes(), c.rows, c.columns, c.block, border + wider, c.range, left);
        EXPECT_EQ(result.blocks, expected.blocks) << pair.name << ", border " << border + wider;
        EXPECT_TRUE(std::ranges::equal(shipped.bytes(), literal.bytes())) << pair.name << ", border " << border + wider;
        EXPECT_EQ(result.psnr, expected.psnr);
      }
    }
  }
}

// Block rows, rendering, reconstruction and PSNR are shared among the threads; none of it may depend on
// how many there are. Odd sizes, so that no split comes out even.
TEST(EstimateStereoTest, GivesTheSameRunForAnyThreadCount) {
  struct Case {
    int rows, columns, range, block;
  };
  for (const Case& c : {Case{255, 257, 64, 1}, Case{255, 257, 128, 7}, Case{375, 1242, 256, 21},
                        Case{375, 1242, 33, 3}}) {
    const test_support::SizedPair pair = test_support::SizedPatchyPair(c.rows, c.columns, c.range, 11);
    for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
      ImageStore alone = test_support::StoreOf(pair);
      const StereoOptions options{.blockSize = c.block, .range = c.range, .reference = side, .threads = 1};
      const StereoResult expected = EstimateStereo(alone, options);
      for (const int threads : {2, 3, 8}) {
        ImageStore shared = test_support::StoreOf(pair);
        StereoOptions more = options;
        more.threads = threads;
        const StereoResult result = EstimateStereo(shared, more);
        EXPECT_EQ(result.blocks, expected.blocks) << pair.name << ", " << threads << " threads";
        EXPECT_TRUE(std::ranges::equal(shared.bytes(), alone.bytes())) << pair.name << ", " << threads;
        EXPECT_EQ(result.psnr, expected.psnr);
      }
    }
  }
}

}  // namespace
}  // namespace vora
