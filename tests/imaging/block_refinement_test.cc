// SPDX-License-Identifier: Apache-2.0
// The block refinement against its literal version (tests/common/literal_block_refinement.h), on small
// random planes where most pixels are near an edge, the grid overhangs and candidates tie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imaging/block_refinement.h"
#include "imaging/image_store.h"
#include "imaging/match_presets.h"
#include "imaging/matching_cost.h"
#include "imaging/stereo.h"
#include "tests/common/literal_block_refinement.h"
#include "tests/common/matching_reference.h"

namespace vora {
namespace {

// Feeds seeded random planes and block grids to RefineBlockDisparities and requires its map to
// equal the literal one exactly, for the supported loop variants and several thread counts. A
// synthetic scene with a known foreground then checks the disparities themselves, and a whole
// EstimateStereo run is rebuilt from literal stages. Planes are flat vectors in row order, with
// pixel (r, c) at r * columns + c, and a grid holds one disparity per block.
std::vector<std::uint8_t> RandomPlane(int rows, int columns, std::uint32_t seed, int levels) {
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(rows) * columns);
  std::mt19937 random(seed);
  // The remainder keeps values in 0 to levels - 1, so levels may be at most 256 for the cast to
  // lose nothing. Using the engine directly, without a standard distribution, gives the same plane
  // with every standard library.
  for (std::uint8_t& v : plane) v = static_cast<std::uint8_t>((random() >> 8) % static_cast<unsigned>(levels));
  return plane;
}

// The block counts round up, so that partial blocks cover the rest: 21 by 30 pixels in blocks of 8
// give 3 by 4 blocks, the last ones 5 rows high and 6 columns wide.
IntMatrix RandomGrid(int rows, int columns, int blockSize, int minDisparity, int range, std::uint32_t seed) {
  IntMatrix blocks((rows + blockSize - 1) / blockSize, (columns + blockSize - 1) / blockSize);
  std::mt19937 random(seed);
  for (int p = 0; p < blocks.rows(); ++p) {
    for (int q = 0; q < blocks.columns(); ++q) {
      // Both ends are included: -5 to 5 draws from 11 values. The remainder is cast to int before
      // the sum, so that a negative minimum stays signed.
      blocks[p][q] = minDisparity + static_cast<int>(random() % static_cast<unsigned>(range - minDisparity + 1));
    }
  }
  return blocks;
}

void ExpectSame(const DisparityImage& shipped, const DisparityImage& literal, const std::string& name) {
  ASSERT_EQ(shipped.rows, literal.rows) << name;
  ASSERT_EQ(shipped.columns, literal.columns) << name;
  for (std::size_t i = 0; i < shipped.values.size(); ++i) {
    // Exact equality also holds for two infinities, but not for a NaN. A failed ASSERT leaves only
    // this helper, so the caller goes on to its next comparison.
    ASSERT_EQ(shipped.values[i], literal.values[i])
        << name << " at row " << i / shipped.columns << ", column " << i % shipped.columns;
  }
}

const std::pair<RefineLoops, const char*> kLoops[] = {{RefineLoops::kBaseline, "baseline"},
                                                      {RefineLoops::kAvx2, "avx2"}};

TEST(BlockRefinementTest, EveryPixelTakesTheBestOfItsNeighbourhoodAsDefined) {
  struct Case {
    const char* name;
    int rows, columns, blockSize, minDisparity, range, levels;
  };
  const Case cases[] = {
      {"blocks of 8, the grid overhanging both edges", 21, 30, 8, 0, 6, 63},
      {"blocks of 1: nine single pixels", 7, 9, 1, 0, 3, 63},
      {"negative disparities", 12, 17, 4, -5, 5, 255},
      {"few levels: ties go to the smallest disparity", 13, 19, 5, 0, 4, 2},
      {"one block larger than the image", 3, 4, 16, 0, 2, 63},
      {"one row, one column of blocks", 1, 40, 3, 0, 7, 63},
      {"shifts past the right edge", 10, 12, 3, 0, 12, 255},
      {"blocks of two vectors, the largest costs", 40, 70, 21, 0, 30, 255},
      {"blocks of three vectors", 40, 70, 30, -3, 30, 63},
  };
  // Each case takes the next three seeds (8, 9 and 10 for the first), so a case inserted in the
  // middle changes the data of those after it.
  std::uint32_t seed = 7;
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> reference = RandomPlane(c.rows, c.columns, ++seed, c.levels);
    const std::vector<std::uint8_t> other = RandomPlane(c.rows, c.columns, ++seed, c.levels);
    const IntMatrix blocks = RandomGrid(c.rows, c.columns, c.blockSize, c.minDisparity, c.range, ++seed);
    const DisparityImage literal =
        test_support::LiteralBlockRefinement(reference, other, c.rows, c.columns, c.blockSize, blocks);
    for (const auto& [loops, name] : kLoops) {
      // A processor without AVX2 skips that variant instead of failing; the literal map is made
      // once and serves each variant that runs.
      if (!RefineLoopsSupported(loops)) continue;
      ExpectSame(RefineBlockDisparities(reference, other, c.rows, c.columns, c.blockSize, blocks, c.minDisparity,
                                        c.range, 1, loops),
                 literal, std::string(c.name) + ", " + name);
    }
  }
}

TEST(BlockRefinementTest, TheResultIsTheSameOnManyThreads) {
  // Neither size is a multiple of 8: the grid is 23 by 33 blocks with partial ones at both edges,
  // and three threads cannot share 181 rows evenly.
  const int rows = 181;
  const int columns = 263;
  const std::vector<std::uint8_t> reference = RandomPlane(rows, columns, 1, 63);
  const std::vector<std::uint8_t> other = RandomPlane(rows, columns, 2, 63);
  const IntMatrix blocks = RandomGrid(rows, columns, 8, 0, 20, 3);
  const DisparityImage literal = test_support::LiteralBlockRefinement(reference, other, rows, columns, 8, blocks);
  for (const int threads : {1, 3, 0}) {
    ExpectSame(RefineBlockDisparities(reference, other, rows, columns, 8, blocks, 0, 20, threads), literal,
               "threads " + std::to_string(threads));
  }
}

TEST(BlockRefinementTest, ABlockOnAnEdgeGivesEachSideItsOwnDisparity) {
  // A textured background at 2 and a foreground rectangle at 6 whose edge crosses the blocks: the grid
  // holds the true disparity only in blocks wholly on one side, and the refinement puts each pixel on
  // its side (away from the occluded band left of the foreground in the other view).
  const int rows = 32;
  const int columns = 48;
  // Texture rows are 16 longer than image rows, hence the different stride in the indices below.
  const std::vector<std::uint8_t> texture = RandomPlane(rows, columns + 16, 11, 63);
  std::vector<std::uint8_t> reference(static_cast<std::size_t>(rows) * columns);
  std::vector<std::uint8_t> other(reference.size());
  // The rectangle is 16 by 16. Its rows 8 to 23 fall on block borders, but its columns 13 to 28
  // begin and end inside a block.
  const auto foreground = [](int r, int c) { return r >= 8 && r < 24 && c >= 13 && c < 29; };
  const auto disparity = [&](int r, int c) { return foreground(r, c) ? 6 : 2; };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) reference[static_cast<std::size_t>(r) * columns + c] = texture[r * (columns + 16) + c];
    // Fills the whole row first, because the shifted pixels leave gaps: background columns 0 to 12
    // land on 2 to 14 and the foreground starts at 13 + 6 = 19, so columns 15 to 18 keep this
    // texture.
    for (int x = 0; x < columns; ++x) other[static_cast<std::size_t>(r) * columns + x] = texture[r * (columns + 16) + x];
    // other(x + d) shows reference(x): the background first, the foreground on top.
    for (const bool front : {false, true}) {
      // The foreground pass must come second. Reference columns 29 to 32 at disparity 2 and 25 to
      // 28 at 6 both land on 31 to 34, and the nearer surface has to win.
      for (int c = 0; c < columns; ++c) {
        if (foreground(r, c) != front) continue;
        const int x = c + disparity(r, c);
        if (x < columns) other[static_cast<std::size_t>(r) * columns + x] = reference[static_cast<std::size_t>(r) * columns + c];
      }
    }
  }
  IntMatrix blocks(4, 6);
  for (int p = 0; p < 4; ++p) {
    // A block takes the disparity of its centre pixel. Block column 1 has its centre at column 12
    // and gets 2, though columns 13 to 15 are foreground; block column 3 has it at 28 and gets 6,
    // though 29 to 31 are background.
    for (int q = 0; q < 6; ++q) blocks[p][q] = foreground(p * 8 + 4, q * 8 + 4) ? 6 : 2;
  }
  const DisparityImage map = RefineBlockDisparities(reference, other, rows, columns, 8, blocks, 0, 6, 1);
  int wrong = 0;
  for (int r = 2; r < rows - 2; ++r) {
    // Stopping at column 37 keeps even a shift of 6 inside the other image, at column 43 of 48.
    for (int c = 2; c < columns - 10; ++c) wrong += map.at(r, c) != static_cast<float>(disparity(r, c));
  }
  // Only the pixels whose window reaches the occluded band may go either way.
  EXPECT_LE(wrong, 16 * 4);
}

// Flipping both views turns the direction of the shift round, so that the literal stages, written
// for the right view as reference, also serve the left one.
std::vector<std::uint8_t> Mirrored(const std::vector<std::uint8_t>& plane, int rows, int columns) {
  std::vector<std::uint8_t> mirrored(plane.size());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) mirrored[r * columns + c] = plane[r * columns + columns - 1 - c];
  }
  return mirrored;
}

// One side of the block run with the refinement, from the literal stages: the search and the refinement
// of `reference` against `other` as the right reference sees them, the left side on both mirrored.
DisparityImage LiteralRefinedSide(const std::vector<std::uint8_t>& right, const std::vector<std::uint8_t>& left,
                                  int rows, int columns, int blockSize, int range, ReferenceSide side) {
  const bool mirrored = side == ReferenceSide::kLeft;
  const std::vector<std::uint8_t> reference = mirrored ? Mirrored(left, rows, columns) : right;
  const std::vector<std::uint8_t> other = mirrored ? Mirrored(right, rows, columns) : left;
  const IntMatrix blocks = test_support::LiteralWindowSearch(reference, other, rows, columns, blockSize, range, 0);
  DisparityImage map = test_support::LiteralBlockRefinement(reference, other, rows, columns, blockSize, blocks);
  if (mirrored) {
    // Flips the map back into the left view's own columns; the disparities themselves do not
    // change.
    for (int r = 0; r < rows; ++r) std::reverse(map.row(r), map.row(r) + columns);
  }
  return map;
}

// The fast preset's run, which the block run makes of the refinement of both views and the left-right
// check, equals those stages taken literally, with either view as the reference.
TEST(BlockRefinementTest, TheFastPresetIsItsStagesInOrder) {
  const int rows = 27;
  const int columns = 41;
  const std::vector<std::uint8_t> right = RandomPlane(rows, columns, 21, 256);
  std::vector<std::uint8_t> left(right.size());
  std::mt19937 random(22);
  for (int r = 0; r < rows; ++r) {
    // The left view: the right one moved 3 columns (5 in a band of rows), with a little noise.
    for (int c = 0; c < columns; ++c) {
      // Both shifts lie within the searched range of 8, and the step between them gives blocks
      // that straddle two disparities.
      const int shift = r >= 10 && r < 18 ? 5 : 3;
      // The noise is -4 to 4, and the clamp keeps the sum from wrapping in the cast. Columns left
      // of the shift repeat the row's first pixel.
      left[r * columns + c] = static_cast<std::uint8_t>(
          std::clamp(right[r * columns + std::max(0, c - shift)] + static_cast<int>(random() % 9) - 4, 0, 255));
    }
  }
  // The literal stages start from features, not grey values, so these settings must agree with
  // what the fast preset uses, or the maps differ.
  const auto features = [&](const std::vector<std::uint8_t>& plane) {
    GreyImage image(rows, columns);
    image.values = plane;
    return ComputeFeatures(image, MatchCost::kSobel, kDefaultSobelCap, CensusWindow::k5x5, SupportedCostKernels()[0], 1)
        .bytes;
  };
  const std::vector<std::uint8_t> rightFeatures = features(right);
  const std::vector<std::uint8_t> leftFeatures = features(left);
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    const ReferenceSide otherSide = side == ReferenceSide::kRight ? ReferenceSide::kLeft : ReferenceSide::kRight;
    StereoOptions options{.range = 8, .reference = side, .threads = 1};
    options = WithPreset(options, MatchPreset::kFast);
    // Set after WithPreset, so that the preset cannot replace it; the literal stages below use the
    // same 4.
    options.blockSize = 4;
    ImageStore store(rows, columns);
    std::copy(right.begin(), right.end(), store.right().begin());
    std::copy(left.begin(), left.end(), store.left().begin());
    const StereoResult result = EstimateStereo(store, options);
    // The left-right check needs both maps, the one of the reference side first.
    const DisparityImage literal = test_support::LiteralLeftRight(
        LiteralRefinedSide(rightFeatures, leftFeatures, rows, columns, 4, 8, side),
        LiteralRefinedSide(rightFeatures, leftFeatures, rows, columns, 4, 8, otherSide), side, 1);
    ExpectSame(result.pixels.reference, literal, side == ReferenceSide::kRight ? "right reference" : "left reference");
    // Guards against an empty comparison: the check must reject some pixels and still keep more
    // than half.
    EXPECT_GT(result.invalidPixels, 0);
    EXPECT_LT(result.invalidPixels, rows * columns / 2);
  }
}

TEST(BlockRefinementTest, BadInputIsRefused) {
  const std::vector<std::uint8_t> plane(20, 0);
  IntMatrix blocks(2, 2);
  // The 2 by 2 grid is right for 4 by 6 pixels in blocks of 3, so only the plane's size is at
  // fault.
  EXPECT_THROW(RefineBlockDisparities(plane, plane, 4, 6, 3, blocks, 0, 2), std::invalid_argument)  // 20 < 24
      << "a plane smaller than the image";
  // Here the plane fits, but 4 by 5 pixels in blocks of 2 need 2 by 3 blocks.
  EXPECT_THROW(RefineBlockDisparities(plane, plane, 4, 5, 2, blocks, 0, 2), std::invalid_argument)
      << "a grid smaller than the blocks";
  // Plane and grid both fit the last call; only this 3 lies above the window of 0 to 2.
  blocks[1][1] = 3;
  EXPECT_THROW(RefineBlockDisparities(plane, plane, 4, 5, 3, blocks, 0, 2), std::invalid_argument)
      << "a disparity outside the window";
}

}  // namespace
}  // namespace vora
