// SPDX-License-Identifier: Apache-2.0
#include "imaging/synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/literal_synthesis.h"
#include "tests/common/status_message.h"

namespace vora {
namespace {

using test_support::LiteralRow;

// Checks view synthesis from a right and a left image by running it stage by stage and as a whole.
// Hand-built rows pin the rounding, the depth test and the hole rules with numbers that can be
// worked out on paper. Random rows then go through edge band, warp, crack closing, blend and hole
// filling, and each result must equal the plain versions in test_support exactly. The image tests
// put those same stages together per row, compare them with SynthesizeView, and cover thread
// counts and refused input. Throughout, a NaN disparity marks a column that holds no pixel.
constexpr float N = std::numeric_limits<float>::quiet_NaN();

// NaN-aware, so that empty columns compare equal.
bool SameDisparities(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // NaN compares unequal even to itself, so emptiness has to match first; only then are the
    // numbers compared, exactly and without a tolerance.
    if (std::isnan(a[i]) != std::isnan(b[i])) return false;
    if (!std::isnan(a[i]) && a[i] != b[i]) return false;
  }
  return true;
}

ViewRow MakeRow(const std::vector<std::uint8_t>& values, const std::vector<float>& disparity, int channels = 1) {
  ViewRow row;
  row.channels = channels;
  row.values = values;
  row.disparity = disparity;
  return row;
}

// The channel count is dropped here, so the literal functions take it as an argument of their own.
LiteralRow AsLiteral(const ViewRow& row) { return {row.values, row.disparity}; }

// Both checks are EXPECT, so a wrong row reports its values and its disparities together; the name
// tells which case failed.
void ExpectRow(const ViewRow& row, const std::vector<std::uint8_t>& values, const std::vector<float>& disparity,
               const std::string& name) {
  EXPECT_EQ(row.values, values) << name;
  EXPECT_TRUE(SameDisparities(row.disparity, disparity)) << name;
}

// A random row: disparities from a few levels (so that depth edges, ties and collisions occur), some
// of them NaN; `width` columns of `channels` bytes.
struct RandomRow {
  std::vector<std::uint8_t> values;
  std::vector<float> disparity;
};
// The level is redrawn in about one column of four, which gives runs of equal disparity with steps
// between them, and about one column in nine is NaN on its own, which gives one-pixel gaps. Bytes
// come from the top eight bits of each 32-bit draw. The order of the draws fixes the row for a
// given seed, so adding or moving a draw changes every row after it.
RandomRow MakeRandomRow(std::mt19937& random, int width, int channels) {
  RandomRow row;
  // All the numbers are exact in binary, so steps can equal a depth jump exactly: 2.25 - 1.5 is
  // 0.75, one of the jumps the step test uses.
  const float levels[] = {0.0f, 1.5f, 2.0f, 2.25f, 5.0f, 7.75f, -1.0f, N};
  float current = levels[random() % 8];
  for (int c = 0; c < width; ++c) {
    if (random() % 4 == 0) current = levels[random() % 8];
    row.disparity.push_back(random() % 9 == 0 ? N : current);
    for (int k = 0; k < channels; ++k) row.values.push_back(static_cast<std::uint8_t>(random() >> 24));
  }
  return row;
}

TEST(WarpRowTest, MovesEachViewToItsPositionAndTheNearerPixelWins) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pixels;
    std::vector<float> disparity;
    double shift;
    std::vector<std::uint8_t> values;
    std::vector<float> expected;
  };
  // A pixel at x goes to floor(x + shift x d + 0.5), and a column that nothing reaches holds value
  // 0 and disparity NaN. In "nearer last", column 3 (d 2) moves to 3 - 1 = 2 and beats the pixel
  // with d 0 already there, leaving column 3 empty. In the last case the targets are 0 - 4 = -4
  // and about 5e29; the latter does not fit an int, so the range has to be tested before any
  // conversion.
  const Case cases[] = {
      {"right view at t = 0.5: x + 2 for d = 4",
       {10, 20, 30, 40, 50, 60},
       {4, 4, 4, 4, 4, 4},
       0.5,
       {0, 0, 10, 20, 30, 40},
       {N, N, 4, 4, 4, 4}},
      {"left view at t = 0.5: x - 2 for d = 4",
       {10, 20, 30, 40, 50, 60},
       {4, 4, 4, 4, 4, 4},
       -0.5,
       {30, 40, 50, 60, 0, 0},
       {4, 4, 4, 4, N, N}},
      // Column 1 (d 4) and column 3 (d 0) both land on column 3: the larger disparity wins, whichever
      // comes first in the row.
      {"depth test, nearer first", {1, 2, 3, 4}, {0, 4, 0, 0}, 0.5, {1, 0, 3, 2}, {0, N, 0, 4}},
      {"depth test, nearer last", {1, 2, 3, 4}, {0, 0, 0, 2}, -0.5, {1, 2, 4, 0}, {0, 0, 2, N}},
      {"targets rounded half up: 1 + 0.5 x 1 is column 2", {5, 6, 7}, {N, 1, N}, 0.5, {0, 0, 6}, {N, N, 1}},
      {"targets rounded half up: 1 - 0.5 x 1 is column 1", {5, 6, 7}, {N, 1, N}, -0.5, {0, 6, 0}, {N, 1, N}},
      {"invalid disparities warp nothing",
       {5, 6, 7},
       {N, std::numeric_limits<float>::infinity(), N},
       0.5,
       {0, 0, 0},
       {N, N, N}},
      {"targets outside the row are dropped", {5, 6, 7}, {-8, 1e30f, 0}, 0.5, {0, 0, 7}, {N, N, 0}},
  };
  for (const Case& c : cases) {
    ViewRow out;
    WarpRow(c.pixels, 1, c.disparity, c.shift, out);
    ExpectRow(out, c.values, c.expected, c.name);
  }
}

TEST(WarpRowTest, ColourPixelsMoveWhole) {
  ViewRow out;
  // Two pixels of three bytes: the first moves by 0.5 x 2 = 1 column with all its bytes, the
  // second has no disparity and goes nowhere, so column 0 stays empty.
  WarpRow(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}, 3, std::vector<float>{2, N}, 0.5, out);
  ExpectRow(out, {0, 0, 0, 1, 2, 3}, {N, 2}, "rgb");
}

TEST(SynthesisStepsTest, HandBuiltRows) {
  {
    ViewRow row = MakeRow({10, 0, 31, 0, 0, 50}, {1, N, 1.5f, N, N, 1});
    // The neighbours differ by 0.5, within the jump of 1, so the gap gets their mean: (10 + 31) /
    // 2 = 20.5 rounds to 21, and the disparity is (1 + 1.5) / 2 = 1.25.
    CloseCracks(row, 1.0f);
    ExpectRow(row, {10, 21, 31, 0, 0, 50}, {1, 1.25f, 1.5f, N, N, 1}, "one-pixel crack closed; two-pixel gap kept");
  }
  {
    ViewRow row = MakeRow({10, 0, 30}, {1, N, 4});
    // Here the neighbours differ by 3, more than the jump of 1, so averaging them would invent a
    // surface between the two.
    CloseCracks(row, 1.0f);
    ExpectRow(row, {10, 0, 30}, {1, N, 4}, "a gap between two surfaces is no crack");
  }
  {
    ViewRow out;
    // Column 0 also blends the disparities: 0.75 x 2 + 0.25 x 2.5 = 2.125. Column 3 is covered by
    // the right row alone and is taken unweighted; column 4 is covered by neither and stays empty.
    BlendRows(MakeRow({100, 100, 100, 7, 0}, {2, 2, 9, 3, N}), MakeRow({200, 201, 50, 0, 0}, {2.5f, 2, 2, N, N}), 0.25,
              1.0f, out);
    // 0.75 x 100 + 0.25 x 200 = 125; 0.75 x 100 + 0.25 x 201 = 125.25 -> 125; 9 against 2: the right alone.
    ExpectRow(out, {125, 125, 100, 7, 0}, {2.125f, 2, 9, 3, N}, "blend weights (1 - t) right, t left");
  }
  {
    ViewRow out;
    BlendRows(MakeRow({1, 10}, {2, 2}), MakeRow({2, 40}, {2, 9}), 0.5, 1.0f, out);
    ExpectRow(out, {2, 40}, {2, 9}, "1.5 rounds half up; the nearer left pixel alone");
  }
  {
    ViewRow row = MakeRow({0, 50, 0, 0, 20, 0, 90, 0}, {N, 8, N, N, 2, N, 2, N});
    // Starting from 7, a value the mask does not use, shows that FillHoles writes every entry: 0
    // for the pixels as well as 255 for the holes.
    std::vector<std::uint8_t> mask(8, 7);
    // The count and the mask describe the holes as they were before filling, so both still report
    // the five columns that now have a value.
    EXPECT_EQ(FillHoles(row, true, 0, mask), 5);
    // Columns 2-3 lie between 8 and 2: the background (2) fills them. Column 5 between 2 and 2: the left
    // one. Column 0 has only a right neighbour, column 7 only a left one.
    ExpectRow(row, {50, 50, 20, 20, 20, 20, 90, 90}, {8, 8, 2, 2, 2, 2, 2, 2}, "holes from the background");
    EXPECT_EQ(mask, (std::vector<std::uint8_t>{255, 0, 255, 255, 0, 255, 0, 255}));
  }
  {
    ViewRow row = MakeRow({0, 50, 0}, {N, 8, N});
    std::vector<std::uint8_t> mask(3);
    // Without filling, holes get the marker 9 as their value but keep NaN as their disparity, so
    // they still read as empty.
    EXPECT_EQ(FillHoles(row, false, 9, mask), 2);
    ExpectRow(row, {9, 50, 9}, {N, 8, N}, "holes left at the marker");
  }
  {
    std::vector<float> out(10);
    // The edges lie between columns 2 and 3 and between columns 7 and 8. Each takes two columns
    // from the side with disparity 8, so 3, 4, 6 and 7 go and 5 survives; the background keeps all
    // its columns.
    DropEdgeBand(std::vector<float>{2, 2, 2, 8, 8, 8, 8, 8, 2, N}, 2, 1.0f, out);
    EXPECT_TRUE(SameDisparities(out, {2, 2, 2, N, N, 8, N, N, 2, N})) << "bands of 2 on the foreground side";
    std::vector<float> unchanged(6);
    // The step from 2 to 3 equals the jump of 1 and is kept: only a larger step is an edge.
    DropEdgeBand(std::vector<float>{2, 2, 3, 3, N, 9}, 3, 1.0f, unchanged);
    EXPECT_TRUE(SameDisparities(unchanged, {2, 2, 3, 3, N, 9})) << "no edge: a step of 1, a NaN neighbour";
  }
}

// Each stage takes the output of the one before, already shown equal to the literal result. The
// ASSERTs therefore stop at the first stage that differs, and a failure names the trial.
TEST(SynthesisStepsTest, EveryStepIsItsLiteralVersion) {
  std::mt19937 random(1919);
  for (int trial = 0; trial < 400; ++trial) {
    const int width = 1 + static_cast<int>(random() % 40);
    const int channels = trial % 3 == 0 ? 3 : 1;
    const RandomRow source = MakeRandomRow(random, width, channels);
    // Positions are eighths from 0 to 1, both ends included. They are exact in binary, so targets
    // can fall exactly on a half, as 0.5 x 5 = 2.5 does, and the rounding rule is put to the test.
    const double position = (random() % 9) / 8.0;
    const float jump = (random() % 3) * 0.75f;
    const int band = static_cast<int>(random() % 4);
    const std::string name = "trial " + std::to_string(trial);

    std::vector<float> banded(source.disparity.size());
    DropEdgeBand(source.disparity, band, jump, banded);
    ASSERT_TRUE(SameDisparities(banded, test_support::LiteralEdgeBand(source.disparity, band, jump))) << name;

    ViewRow right;
    ViewRow left;
    WarpRow(source.values, channels, banded, RightShift(position), right);
    // The literal warp takes the signed shift itself, which for the right view is the position
    // unchanged.
    const LiteralRow literalRight = test_support::LiteralWarp(source.values, channels, banded, position);
    ASSERT_EQ(right.values, literalRight.values) << name;
    ASSERT_TRUE(SameDisparities(right.disparity, literalRight.disparity)) << name;
    // The same row as the left view, for the blend's other input.
    WarpRow(source.values, channels, source.disparity, LeftShift(position), left);

    // The literal result has to be taken first, because CloseCracks changes the row in place; the
    // same holds for FillHoles below.
    const LiteralRow literalCracks = test_support::LiteralCloseCracks(AsLiteral(right), channels, jump);
    CloseCracks(right, jump);
    ASSERT_EQ(right.values, literalCracks.values) << name;
    ASSERT_TRUE(SameDisparities(right.disparity, literalCracks.disparity)) << name;

    ViewRow blended;
    BlendRows(right, left, position, jump, blended);
    const LiteralRow literalBlend =
        test_support::LiteralBlend(AsLiteral(right), AsLiteral(left), channels, position, jump);
    ASSERT_EQ(blended.values, literalBlend.values) << name;
    ASSERT_TRUE(SameDisparities(blended.disparity, literalBlend.disparity)) << name;

    const bool fill = trial % 2 == 0;
    std::vector<std::uint8_t> literalMask;
    const LiteralRow literalFilled = test_support::LiteralFillHoles(AsLiteral(blended), channels, fill, 3, literalMask);
    // The mask for FillHoles is given its size here, one entry per column, while the literal
    // version receives an empty vector.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width));
    FillHoles(blended, fill, 3, mask);
    ASSERT_EQ(blended.values, literalFilled.values) << name;
    ASSERT_TRUE(SameDisparities(blended.disparity, literalFilled.disparity)) << name;
    ASSERT_EQ(mask, literalMask) << name;
  }
}

// A pair of a random texture and its copy moved 4 columns (right(x) = left(x + 4)), estimated with either
// reference by the block method: both per-pixel maps send their view to the other camera's place.
TEST(SynthesizeViewTest, TheEnginesMapsOfBothReferencesMeetAtEveryPosition) {
  constexpr int kRows = 16;
  constexpr int kColumns = 64;
  constexpr int kShift = 4;
  std::mt19937 random(7);
  GreyImage right(kRows, kColumns);
  GreyImage left(kRows, kColumns);
  // Each texture row is 4 columns wider than the images, so that both copies can be cut from it
  // without running past its end.
  std::vector<std::uint8_t> texture(kRows * (kColumns + kShift));
  for (std::uint8_t& value : texture) value = static_cast<std::uint8_t>(random() >> 24);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      right.at(r, c) = texture[static_cast<std::size_t>(r * (kColumns + kShift) + c + kShift)];
      left.at(r, c) = texture[static_cast<std::size_t>(r * (kColumns + kShift) + c)];
    }
  }
  // right(x) = texture(x + 4) = left(x + 4).
  const ViewDisparities estimated = EstimateViewDisparities(right, left, {.blockSize = 8, .range = 8, .threads = 1});
  // Index 0 is the right view's map and index 1 the left view's, the order in which SynthesizeView
  // takes them.
  const DisparityImage maps[2] = {estimated.right, estimated.left};
  // Away from the edge blocks that have no match inside the image, both maps hold 4.
  for (int r = 0; r < kRows; ++r) {
    for (int c = 8; c < kColumns - 8; ++c) {
      ASSERT_EQ(maps[0].at(r, c), kShift);
      ASSERT_EQ(maps[1].at(r, c), kShift);
    }
  }
  SynthesisOptions options;
  // With filling off, a column the warp missed shows the hole value and not a neighbour's colour,
  // so a gap is not disguised as a pixel.
  options.fillHoles = false;
  // These positions move the pixels by whole columns, 0, 2 and 4 from the right view, so the
  // expected view needs no rounding.
  for (const double t : {0.0, 0.5, 1.0}) {
    options.position = t;
    const SynthesisResult<1> fromRight = SynthesizeView(right, left, maps[0], DisparityImage(), options);
    const SynthesisResult<1> fromLeft = SynthesizeView(right, left, DisparityImage(), maps[1], options);
    const int moved = static_cast<int>(t * kShift);
    for (int r = 0; r < kRows; ++r) {
      // The margin keeps every source column within the range checked above: from the right view c
      // - 4 to c, at least 12, and from the left view c to c + 4, at most 51.
      for (int c = 16; c < kColumns - 16; ++c) {
        // The view at t is the texture at x + (1 - t) x 4.
        const std::uint8_t truth = right.at(r, c - moved);
        ASSERT_EQ(fromRight.view.at(r, c), truth) << "right view, t " << t << " column " << c;
        ASSERT_EQ(fromLeft.view.at(r, c), truth) << "left view, t " << t << " column " << c;
      }
    }
  }
  // At either end, the map of the far camera alone has to reproduce the other camera's image: at
  // 1, right column 26 lands on column 30, and at 0, left column 34 does.
  options.position = 1.0;
  EXPECT_EQ(SynthesizeView(right, left, maps[0], DisparityImage(), options).view.at(3, 30), left.at(3, 30));
  options.position = 0.0;
  EXPECT_EQ(SynthesizeView(right, left, DisparityImage(), maps[1], options).view.at(3, 30), right.at(3, 30));
}

// Rebuilds the view row by row from the literal stages and compares pixels, hole mask and hole
// count. An ASSERT here leaves only this function, so the calling test goes on with its next
// settings.
template <int Channels>
void ExpectLiteralView(std::uint32_t seed, const SynthesisOptions& options) {
  std::mt19937 random(seed);
  const int rows = 5;
  const int columns = 30;
  BasicImage<std::uint8_t, Channels> images[2] = {{rows, columns}, {rows, columns}};
  DisparityImage maps[2] = {{rows, columns}, {rows, columns}};
  for (int side = 0; side < 2; ++side) {
    for (int r = 0; r < rows; ++r) {
      const RandomRow row = MakeRandomRow(random, columns, Channels);
      std::copy(row.values.begin(), row.values.end(), images[side].row(r));
      std::copy(row.disparity.begin(), row.disparity.end(), maps[side].row(r));
    }
  }
  const SynthesisResult<Channels> result = SynthesizeView(images[0], images[1], maps[0], maps[1], options);
  std::int64_t holes = 0;
  for (int r = 0; r < rows; ++r) {
    LiteralRow warped[2];
    for (int side = 0; side < 2; ++side) {
      const std::vector<std::uint8_t> pixels(images[side].row(r), images[side].row(r) + columns * Channels);
      const std::vector<float> map(maps[side].row(r), maps[side].row(r) + columns);
      // The right view moves by t x d and the left by (t - 1) x d, so the two meet at the same
      // place: for t = 0.3 and d = 10, by 3 and by -7.
      const double shift = side == 0 ? options.position : options.position - 1.0;
      // The band is cut before the warp, while the map is still in its own camera's columns, and
      // cracks are closed in each view before the blend.
      warped[side] = test_support::LiteralCloseCracks(
          test_support::LiteralWarp(pixels, Channels,
                                    test_support::LiteralEdgeBand(map, options.edgeBand, options.depthJump), shift),
          Channels, options.depthJump);
    }
    std::vector<std::uint8_t> mask;
    const LiteralRow view = test_support::LiteralFillHoles(
        test_support::LiteralBlend(warped[0], warped[1], Channels, options.position, options.depthJump), Channels,
        options.fillHoles, options.holeValue, mask);
    ASSERT_EQ(std::vector<std::uint8_t>(result.view.row(r), result.view.row(r) + columns * Channels), view.values)
        << "row " << r;
    ASSERT_EQ(std::vector<std::uint8_t>(result.holes.row(r), result.holes.row(r) + columns), mask) << "row " << r;
    // Filled holes count too, since the mask keeps 255 for them.
    for (const std::uint8_t m : mask) holes += m == 255;
  }
  EXPECT_EQ(result.holeCount, holes);
}

TEST(SynthesizeViewTest, IsTheLiteralStepsInGreyAndColour) {
  SynthesisOptions options;
  for (const double t : {0.0, 0.3, 0.5, 1.0}) {
    options.position = t;
    // The edge band is on only at 0.3 and filling is off only at 0.5, so the few positions cover
    // both settings of each option. The comparison with 0.3 is exact because t comes from the same
    // literal.
    options.edgeBand = t == 0.3 ? 2 : 0;
    options.fillHoles = t != 0.5;
    ExpectLiteralView<1>(11, options);
    ExpectLiteralView<3>(12, options);
  }
}

TEST(SynthesizeViewTest, GivesTheSameViewForAnyThreadCount) {
  std::mt19937 random(5);
  const int rows = 300;
  const int columns = 400;
  RgbImage right(rows, columns);
  RgbImage left(rows, columns);
  DisparityImage map(rows, columns);
  for (std::uint8_t& v : right.values) v = static_cast<std::uint8_t>(random() >> 24);
  for (std::uint8_t& v : left.values) v = static_cast<std::uint8_t>(random() >> 24);
  for (int r = 0; r < rows; ++r) {
    // Stripes of 37 columns, offset every 23 rows, with disparities 0, 3.5, 7, 10.5 and 14;
    // neighbouring stripes move by different amounts and open holes between them.
    for (int c = 0; c < columns; ++c) map.at(r, c) = static_cast<float>((c / 37 + r / 23) % 5) * 3.5f;
  }
  SynthesisOptions options;
  options.threads = 1;
  // The right view alone, so that its disocclusions stay holes.
  const SynthesisResult<3> one = SynthesizeView(right, left, map, DisparityImage(), options);
  options.threads = 8;
  const SynthesisResult<3> eight = SynthesizeView(right, left, map, DisparityImage(), options);
  EXPECT_EQ(one.view, eight.view);
  EXPECT_EQ(one.holes, eight.holes);
  // Without any hole, equal masks and counts would show nothing about how threads handle them.
  EXPECT_GT(one.holeCount, 0);
  EXPECT_EQ(one.holeCount, eight.holeCount);
}

TEST(SynthesisProblemTest, NamesWhatIsWrong) {
  const DisparityImage map(240, 320);
  struct Case {
    const char* name;
    int leftColumns;
    DisparityImage right;
    DisparityImage left;
    SynthesisOptions options;
    const char* expected;
  };
  // Each refused case breaks a single rule, so the expected message does not depend on the order
  // of the checks. An empty message means the input is accepted.
  const Case cases[] = {
      {"fine", 320, map, map, {}, ""},
      {"right map alone", 320, map, {}, {}, ""},
      {"position above 1",
       320,
       map,
       map,
       {.position = 1.5},
       "position 1.5 is outside 0 to 1: 0 is the right camera, 1 the left camera"},
      {"position below 0",
       320,
       map,
       map,
       {.position = -0.25},
       "position -0.25 is outside 0 to 1: 0 is the right camera, 1 the left camera"},
      {"views of two sizes",
       300,
       map,
       map,
       {},
       "the right view is 320 x 240 pixels but the left view is 300 x 240 pixels; both views need the same size"},
      {"no maps", 320, {}, {}, {}, "no disparities: give the right view's, the left view's or both"},
      {"left map of another size",
       320,
       map,
       DisparityImage(50, 100),
       {},
       "the left disparities are 100 x 50 pixels but the views are 320 x 240 pixels; the disparities need the "
       "views' size"},
      {"negative band",
       320,
       map,
       map,
       {.edgeBand = -1},
       "edge band -1 is not admissible; give 0 (none) or more pixels"},
      {"negative jump", 320, map, map, {.depthJump = -1.0f}, "depth jump -1 is not admissible; give 0 or more pixels"},
      {"negative threads",
       320,
       map,
       map,
       {.threads = -1},
       "threads -1 is not admissible; give 0 (one per core) or more"},
  };
  for (const Case& c : cases) {
    // Sizes are passed as rows, then columns, but the messages give width first: 240, 320 reads as
    // 320 x 240.
    EXPECT_EQ(test_support::MessageOf(CheckSynthesis(240, 320, 240, c.leftColumns, c.right, c.left, c.options)),
              c.expected)
        << c.name;
  }
  const GreyImage image(240, 320);
  // SynthesizeView itself turns such a problem into an exception; having no map for either view is
  // enough.
  EXPECT_THROW(SynthesizeView(image, image, DisparityImage(), DisparityImage(), {}), std::invalid_argument);
}

}  // namespace
}  // namespace vora
