// SPDX-License-Identifier: Apache-2.0
// Every stage of the per-pixel matcher against its literal version (tests/common/matching_reference.h),
// on small random images whose every pixel is near an edge or a path's start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "imaging/matching.h"
#include "imaging/matching_cost.h"
#include "imaging/refinement.h"
#include "imaging/selection_kernels.h"
#include "imaging/semi_global.h"
#include "tests/common/literal_fill.h"
#include "tests/common/matching_reference.h"

namespace vora {
namespace {

using test_support::LiteralAggregate;
using test_support::LiteralCosts;
using test_support::LiteralPath;

// Runs each stage of the per-pixel matcher and its literal counterpart on the same seeded random
// input and asks for equal results, without a tolerance. The stages are met in pipeline order:
// cost volumes, path sums, the choice of winners, the checks and filters on maps, and last
// MatchPixels as a whole. Cost and path kernels come in as test parameters, the winners' kernels
// through a loop. Volumes are compared as vectors of int through Widened, maps through
// ExpectSameMap. The infinity declared here marks a pixel without a disparity.
constexpr float kNone = std::numeric_limits<float>::infinity();

// Grey levels from 0 to levels - 1: few levels give ties and flat runs, many give texture.
GreyImage RandomImage(int rows, int columns, std::uint32_t seed, int levels = 256) {
  GreyImage image(rows, columns);
  std::mt19937 random(seed);
  // The low 8 bits of each draw are dropped before the remainder is taken, so 3 levels give 0, 1
  // or 2. `levels` has to lie from 1 to 256: 0 would divide by zero, and more would wrap in the
  // cast to a byte.
  for (std::uint8_t& v : image.values) v = static_cast<std::uint8_t>((random() >> 8) % static_cast<unsigned>(levels));
  return image;
}

// Disparities of a few values (so that regions and ties form), about one in `holes` without one.
DisparityImage RandomMap(int rows, int columns, std::uint32_t seed, int holes) {
  DisparityImage map(rows, columns);
  std::mt19937 random(seed);
  for (float& v : map.values) {
    // The first draw decides on a hole: with holes = 2 about half the pixels have none, with 1000
    // hardly any. Otherwise two more draws give a value from 0 to 3.5 in steps of 0.5, so 3 and 1
    // make 3.5. Floats hold such steps exactly, which lets the maps be compared with ==.
    v = random() % static_cast<unsigned>(holes) == 0 ? kNone : static_cast<float>(random() % 4) + 0.5f * (random() % 2);
  }
  return map;
}

// The literal versions work in int while the kernels give bytes or 16-bit words. Widening the
// kernel's side keeps every value, whereas narrowing the literal side could hide an overflow.
std::vector<int> Widened(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<int> Widened(const std::vector<std::uint16_t>& words) { return {words.begin(), words.end()}; }

// NaN-free maps compare with ==, +infinity equal to itself.
void ExpectSameMap(const DisparityImage& shipped, const DisparityImage& literal, const std::string& name) {
  // The shapes are compared first because the loop below uses one index for both maps. An ASSERT
  // in a helper leaves only the helper, so the calling test goes on with its next case.
  ASSERT_EQ(shipped.rows, literal.rows) << name;
  ASSERT_EQ(shipped.columns, literal.columns) << name;
  for (std::size_t i = 0; i < shipped.values.size(); ++i) {
    // Stops at the first difference, so one wrong map gives one message. The flat index is turned
    // back into a place: in a map of 11 columns, 25 is row 2, column 3.
    ASSERT_EQ(shipped.values[i], literal.values[i])
        << name << " at row " << i / shipped.columns << ", column " << i % shipped.columns;
  }
}

class CostKernelTest : public testing::TestWithParam<CostKernel> {};
}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
// namespace. That is why the unnamed namespace is closed before this function and opened again
// after it.
void PrintTo(const CostKernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

// Each kernel is run over ten cases, both reference sides and two counts of grey levels, 40
// volumes in all, and each volume is compared whole, including the costs of shifts that point
// outside the image.
TEST_P(CostKernelTest, EveryCostEqualsItsDefinition) {
  struct Case {
    const char* name;
    MatchCost cost;
    CensusWindow census;
    int sobelCap;
    int rows, columns, range;
    std::optional<int> minDisparity;
  };
  // The number of shifts is range - minimum + 1, and an empty minimum means 0 for this method:
  // range 40 gives 41 shifts, range 28 from -3 gives 32. Several ranges are one less than the
  // width, such as 7 in 8 columns, so that the largest shift leaves a single column with a partner
  // inside the row.
  const Case cases[] = {
      {"sad", MatchCost::kSad, CensusWindow::k5x5, 31, 6, 11, 4, {}},
      {"sad, negative shifts", MatchCost::kSad, CensusWindow::k5x5, 31, 4, 9, 5, -4},
      {"sobel, cap 31", MatchCost::kSobel, CensusWindow::k5x5, 31, 5, 12, 6, {}},
      {"sobel, cap 1 (every response clipped)", MatchCost::kSobel, CensusWindow::k5x5, 1, 3, 7, 3, 1},
      {"sobel, cap 127", MatchCost::kSobel, CensusWindow::k5x5, 127, 2, 8, 7, {}},
      {"census 5x5", MatchCost::kCensus, CensusWindow::k5x5, 31, 5, 10, 5, {}},
      {"census 9x7", MatchCost::kCensus, CensusWindow::k9x7, 31, 7, 9, 8, -3},
      {"census 9x7, larger", MatchCost::kCensus, CensusWindow::k9x7, 31, 11, 23, 12, 2},
      // Whole vectors of 16 shifts and a part of one, and exactly two.
      {"census 9x7, 41 shifts", MatchCost::kCensus, CensusWindow::k9x7, 31, 8, 50, 40, {}},
      {"census 5x5, 32 shifts", MatchCost::kCensus, CensusWindow::k5x5, 31, 6, 40, 28, -3},
  };
  for (const Case& c : cases) {
    for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
      // With 3 levels many neighbours are equal, which tries the comparisons on ties; with 256
      // they mostly differ.
      for (const int levels : {256, 3}) {
        StereoOptions options{.range = c.range, .reference = side, .method = MatchMethod::kSgm};
        options.cost = c.cost;
        options.census = c.census;
        options.sobelCap = c.sobelCap;
        options.minDisparity = c.minDisparity;
        // The two seeds make unrelated images, so no shift is a true match and the costs vary over
        // the whole volume.
        const GreyImage reference = RandomImage(c.rows, c.columns, 11, levels);
        const GreyImage other = RandomImage(c.rows, c.columns, 12, levels);
        EXPECT_EQ(Widened(CostVolume(reference, other, options, GetParam())), LiteralCosts(reference, other, options))
            << c.name << (side == ReferenceSide::kLeft ? ", left reference" : "") << ", levels " << levels;
      }
    }
  }
}

// The kernel's name becomes the end of the test's name, so GoogleTest needs it to be unique within
// the list and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Kernels, CostKernelTest, testing::ValuesIn(SupportedCostKernels()),
                         [](const testing::TestParamInfo<CostKernel>& info) { return std::string(info.param.name); });

class PathKernelTest : public testing::TestWithParam<PathKernel> {};
}  // namespace

void PrintTo(const PathKernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

// Costs near the top of their byte in places and the largest penalty: the sums' 16 bits are used up to
// their limit without saturating.
std::vector<int> RandomCosts(int pixels, int count, std::uint32_t seed) {
  std::vector<int> costs(static_cast<std::size_t>(pixels) * count);
  std::mt19937 random(seed);
  // About one cost in seven lies from 253 to 255 and the others from 0 to 63. All of them must fit
  // a byte, since the tests copy them into bytes for the kernel.
  for (int& v : costs) v = random() % 7 == 0 ? 255 - static_cast<int>(random() % 3) : static_cast<int>(random() % 64);
  return costs;
}

TEST_P(PathKernelTest, EachPathEqualsTheRecurrence) {
  struct Case {
    int rows, columns, count, p1, p2;
    bool adaptive;
  };
  // The counts 15, 16, 17 and 33 lie around whole vectors of 16 shifts, and the 1x1 image has no
  // previous pixel on any path. With penalties of 4000 one path's value is at most 255 + 4000 =
  // 4255, so eight paths add up to at most 34040: this fits 16 unsigned bits but not 16 signed
  // ones.
  const Case cases[] = {
      {1, 1, 1, 3, 10, false},    {4, 7, 2, 3, 10, false},     {5, 6, 15, 8, 32, false},
      {6, 5, 16, 8, 32, true},    {3, 9, 17, 0, 0, false},     {7, 4, 33, 10, 120, true},
      {2, 3, 40, 4000, 4000, false}, {5, 5, 64, 1, 2000, true},
  };
  for (const Case& c : cases) {
    const GreyImage reference = RandomImage(c.rows, c.columns, 5, 6);
    const std::vector<int> costs = RandomCosts(c.rows * c.columns, c.count, 9);
    // The same costs in two forms: bytes for the kernel, int for the literal recurrence.
    const std::vector<std::uint8_t> bytes(costs.begin(), costs.end());
    const std::string name = std::to_string(c.rows) + "x" + std::to_string(c.columns) + ", " +
                             std::to_string(c.count) + " shifts, P1 " + std::to_string(c.p1) + ", P2 " +
                             std::to_string(c.p2) + (c.adaptive ? " adaptive" : "");
    const PathPenalties penalties{c.p1, c.p2, c.adaptive};
    // Each direction is first run alone, so that a failure names the path. If these pass and the
    // sums below fail, the fault lies in how the paths are combined and not in the recurrence of
    // one of them.
    for (int path = 0; path < 8; ++path) {
      const int paths[] = {path};
      const PathStep step = kPathSteps[static_cast<std::size_t>(path)];
      const std::vector<int> literal = LiteralPath(costs, reference, c.count, step.rows, step.columns, c.p1, c.p2, c.adaptive);
      EXPECT_EQ(Widened(AggregateVolume(bytes, reference, c.count, penalties, paths, GetParam(), 1)), literal)
          << name << ", path " << path;
    }
    const std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    // The first five entries of kPathSteps. The literal sum gets the same indices, so both sides
    // add the same directions.
    const std::vector<int> sweep = {0, 1, 2, 3, 4};
    EXPECT_EQ(Widened(AggregateVolume(bytes, reference, c.count, penalties, eight, GetParam(), 1)),
              LiteralAggregate(costs, reference, c.count, eight, c.p1, c.p2, c.adaptive))
        << name << ", 8 paths";
    EXPECT_EQ(Widened(AggregateVolume(bytes, reference, c.count, penalties, sweep, GetParam(), 1)),
              LiteralAggregate(costs, reference, c.count, sweep, c.p1, c.p2, c.adaptive))
        << name << ", 5 paths";
  }
}

// Wide enough for many runs of columns of the wave, tall enough for many rows in flight at once: the
// same sums whichever thread takes which row.
TEST_P(PathKernelTest, EveryThreadCountGivesTheSameSums) {
  const int rows = 40;
  const int columns = 300;
  // One and a half vectors of 16 shifts, so each pixel also has a partly filled vector while the
  // threads run.
  const int count = 24;
  const GreyImage reference = RandomImage(rows, columns, 6, 8);
  const std::vector<int> costs = RandomCosts(rows * columns, count, 10);
  const std::vector<std::uint8_t> bytes(costs.begin(), costs.end());
  const std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
  // The run on one thread is held against the literal sums once and then serves as the expected
  // value for the other thread counts. The slow literal version is thus not repeated for each of
  // them.
  const std::vector<std::uint16_t> one = AggregateVolume(bytes, reference, count, {8, 40, true}, eight, GetParam(), 1);
  EXPECT_EQ(Widened(one), LiteralAggregate(costs, reference, count, eight, 8, 40, true));
  for (const int threads : {2, 3, 8, 16}) {
    EXPECT_EQ(AggregateVolume(bytes, reference, count, {8, 40, true}, eight, GetParam(), threads), one)
        << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PathKernelTest, testing::ValuesIn(SupportedPathKernels()),
                         [](const testing::TestParamInfo<PathKernel>& info) { return std::string(info.param.name); });

// Sums of few values, so that ties and flat minima (the parabola's degenerate cases) occur.
std::vector<std::uint16_t> RandomSums(int pixels, int padded, std::uint32_t seed, int spread) {
  std::vector<std::uint16_t> sums(static_cast<std::size_t>(pixels) * padded, 0xFFFF);
  std::mt19937 random(seed);
  // With spread 3 the sums are 1000 to 1002 and ties are frequent. With 40 they differ by less
  // than 4 %, with 600 by up to about 60 %, so the uniqueness settings below meet both close and
  // clear rivals.
  for (std::uint16_t& v : sums) v = static_cast<std::uint16_t>(1000 + random() % static_cast<unsigned>(spread));
  return sums;
}

// Every kernel of the winners, on sums whose padding past the last shift holds costs too, so that a
// vector that reads it must leave it out.
TEST(RefinementTest, WinnersUniquenessAndSubPixelEqualTheirDefinitions) {
  const int rows = 3;
  const int columns = 9;
  for (const SelectKernel& kernel : SupportedSelectKernels()) {
    // Adds the kernel's name to every failure in this pass of the loop, including those raised
    // inside ExpectSameMap, which does not know the kernel.
    SCOPED_TRACE(kernel.name);
    // One shift has neither a rival nor a neighbour for the parabola, and two shifts leave every
    // winner at an end of the window. 16 fills a vector, while 20 and 33 leave a part of one.
    for (const int count : {1, 2, 3, 7, 16, 20, 33}) {
      for (const int spread : {3, 40, 600}) {
        const int padded = PaddedShifts(count);
        const std::vector<std::uint16_t> sums = RandomSums(rows * columns, padded, 21, spread);
        std::vector<int> plain;
        for (int p = 0; p < rows * columns; ++p) {
          // Drops the padding for the literal versions. Pixel p starts at p * padded in the sums
          // but at p * count here: were 20 shifts padded to 32, pixel 2 would start at 64 there
          // and at 40 here.
          for (int k = 0; k < count; ++k) plain.push_back(sums[static_cast<std::size_t>(p) * padded + k]);
        }
        for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
          for (const int minDisparity : {0, -2, 3}) {
            const ShiftWindow window{minDisparity, count, side};
            for (const int uniqueness : {0, 5, 50}) {
              for (const bool subPixel : {false, true}) {
                DisparityImage shipped(rows, columns);
                for (int r = 0; r < rows; ++r) {
                  kernel.row(sums.data() + static_cast<std::size_t>(r) * columns * padded, padded, columns, window,
                             uniqueness, subPixel, shipped.row(r));
                }
                // The literal choice takes no side, so the kernel has to give the same disparities
                // for both values in the window.
                ExpectSameMap(shipped,
                              test_support::LiteralSelect(plain, rows, columns, minDisparity, count, uniqueness, subPixel),
                              "select, " + std::to_string(count) + " shifts, uniqueness " + std::to_string(uniqueness));
              }
            }
            DisparityImage other(rows, columns);
            for (int r = 0; r < rows; ++r) {
              // In two runs of pixels, as threads take them.
              const std::uint16_t* row = sums.data() + static_cast<std::size_t>(r) * columns * padded;
              // The bounds are half open: with 9 columns the runs are 0 to 3 and 3 to 9, meeting
              // without a gap or an overlap. Both calls get the start of the whole row and of its
              // output, so the bounds are column numbers and not offsets from the run's start.
              kernel.otherRow(row, padded, columns, window, 0, columns / 3, other.row(r));
              kernel.otherRow(row, padded, columns, window, columns / 3, columns, other.row(r));
            }
            ExpectSameMap(other, test_support::LiteralOther(plain, rows, columns, minDisparity, count, side),
                          "other view, " + std::to_string(count) + " shifts from " + std::to_string(minDisparity));
          }
        }
      }
    }
  }
}

TEST(RefinementTest, TheChecksAndFiltersEqualTheirDefinitions) {
  for (const int holes : {2, 5, 1000}) {
    // A single pixel, a single row and a single column have no whole 3x3 window and lack
    // neighbours on two or more sides; 8x11 has an interior as well.
    for (const auto& [rows, columns] : {std::pair{1, 1}, std::pair{1, 12}, std::pair{9, 1}, std::pair{8, 11}}) {
      const std::string name = std::to_string(rows) + "x" + std::to_string(columns) + ", holes 1 in " + std::to_string(holes);
      const DisparityImage map = RandomMap(rows, columns, 31, holes);
      const DisparityImage other = RandomMap(rows, columns, 32, holes);
      for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
        for (const int tolerance : {0, 1}) {
          // The check works in place, so it gets a copy and the literal version reads the
          // untouched map. The speckle filter and the fill below are handled the same way, while
          // the median returns a new map.
          DisparityImage checked = map;
          LeftRightCheck(checked, other, side, tolerance);
          ExpectSameMap(checked, test_support::LiteralLeftRight(map, other, side, tolerance), "left-right, " + name);
        }
      }
      ExpectSameMap(Median3x3(map), test_support::LiteralMedian(map), "median, " + name);
      for (const int size : {0, 1, 3, 20}) {
        // Neighbouring values differ by multiples of 0.5, so these limits fall exactly on
        // differences that occur. A comparison with < in place of <= would therefore show up.
        for (const float difference : {0.0f, 0.5f, 1.0f}) {
          DisparityImage filtered = map;
          FilterSpeckles(filtered, size, difference);
          ExpectSameMap(filtered, test_support::LiteralSpeckles(map, size, difference),
                        "speckles of " + std::to_string(size) + ", " + name);
        }
      }
      DisparityImage filled = map;
      FillBackground(filled);
      ExpectSameMap(filled, test_support::LiteralFillBackground(map), "fill, " + name);
    }
  }
}

TEST(RefinementTest, TheFiltersAreTheSameOnManyThreads) {
  // Large enough to be shared out; few holes or many, so that the median takes its whole windows' fast
  // path and the windows with holes.
  for (const int holes : {6, 1000}) {
    const DisparityImage map = RandomMap(260, 300, 33, holes);
    const DisparityImage other = RandomMap(260, 300, 34, holes);
    // The literal results do not depend on threads and are worked out once for each pair of maps,
    // before the loop over thread counts.
    const DisparityImage median = test_support::LiteralMedian(map);
    const DisparityImage checked = test_support::LiteralLeftRight(map, other, ReferenceSide::kLeft, 1);
    const DisparityImage filled = test_support::LiteralFillBackground(map);
    for (const int threads : {1, 4, 0}) {
      const std::string name = "holes 1 in " + std::to_string(holes) + ", threads " + std::to_string(threads);
      ExpectSameMap(Median3x3(map, threads), median, "median, " + name);
      DisparityImage check = map;
      LeftRightCheck(check, other, ReferenceSide::kLeft, 1, threads);
      ExpectSameMap(check, checked, "left-right, " + name);
      DisparityImage fill = map;
      FillBackground(fill, threads);
      ExpectSameMap(fill, filled, "fill, " + name);
    }
    // The speckle filter is called without a thread count, so it stands outside that loop and is
    // only tried on the large map.
    DisparityImage speckles = map;
    FilterSpeckles(speckles, 50, 0.5f);
    ExpectSameMap(speckles, test_support::LiteralSpeckles(map, 50, 0.5f), "speckles, holes 1 in " + std::to_string(holes));
  }
}

TEST(MatchPixelsTest, ThePipelineIsItsStagesInOrderAtEveryThreadCount) {
  struct Case {
    const char* name;
    StereoOptions options;
  };
  // Starts each case from range 6 and the sgm method and lets the case change what it names.
  // Optional fields it leaves alone stay empty, so MatchPixels and LiteralMatch both have to
  // settle the defaults themselves.
  const auto sgm = [](auto edit) {
    StereoOptions options{.range = 6, .method = MatchMethod::kSgm};
    edit(options);
    return options;
  };
  const Case cases[] = {
      {"defaults", sgm([](StereoOptions&) {})},
      {"5 paths, left reference", sgm([](StereoOptions& o) { o.paths = 5; o.reference = ReferenceSide::kLeft; })},
      {"census 9x7, adaptive P2, fill",
       sgm([](StereoOptions& o) { o.cost = MatchCost::kCensus; o.census = CensusWindow::k9x7; o.adaptiveP2 = true; o.fillBackground = true; })},
      {"sobel, negative shifts, no checks",
       sgm([](StereoOptions& o) { o.cost = MatchCost::kSobel; o.minDisparity = -3; o.uniqueness = 0; o.leftRightCheck = false; o.median = false; o.speckleSize = 0; })},
      {"census 5x5, 5 paths, tolerance 0, small speckles",
       sgm([](StereoOptions& o) { o.cost = MatchCost::kCensus; o.paths = 5; o.leftRightTolerance = 0; o.speckleSize = 3; })},
  };
  const GreyImage right = RandomImage(13, 29, 41, 16);
  GreyImage left = RandomImage(13, 29, 42, 16);
  // A right pixel at column c reappears in the left image at c + 3, within the range of 6. The
  // left image's columns 0 to 2 keep their own texture and have no true partner, which gives the
  // checks something to reject.
  for (int r = 0; r < 13; ++r) {
    for (int c = 3; c < 29; ++c) left.at(r, c) = right.at(r, c - 3);  // most of it a shift of 3
  }
  for (const Case& c : cases) {
    const PixelDisparities literal = test_support::LiteralMatch(right, left, c.options);
    for (const int threads : {1, 2, 7}) {
      StereoOptions options = c.options;
      // The thread count is set on a copy, as the literal result was made from the case's own
      // options. Seven threads share only 13 rows here.
      options.threads = threads;
      const PixelDisparities shipped = MatchPixels(right, left, options);
      ExpectSameMap(shipped.reference, literal.reference, std::string(c.name) + ", threads " + std::to_string(threads));
      // The other view's map is part of the result as well, so a stage that changed it out of turn
      // would fail here even with a correct reference map.
      ExpectSameMap(shipped.other, literal.other, std::string(c.name) + ", other view");
    }
  }
}

}  // namespace
}  // namespace vora
