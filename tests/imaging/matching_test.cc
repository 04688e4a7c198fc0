// SPDX-License-Identifier: Apache-2.0
// The per-pixel pipeline as a whole: options, refusals, memory, and runs on pairs of known disparity.
#include "imaging/matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/sample_pair.h"
#include "imaging/refinement.h"
#include "imaging/run_control.h"
#include "imaging/search_kernels.h"
#include "imaging/stereo.h"
#include "tests/common/matching_reference.h"
#include "tests/common/status_message.h"

namespace vora {
namespace {

// Checks the matcher from outside, on pairs whose true disparity is known: random textures that
// Moved shifts by a few columns, and a generated scene that UnevenScene makes harder. MatchPixels
// is judged by the maps it returns. EstimateStereo needs both images copied into an ImageStore
// first, and its disparity and rebuilt planes are then read back and worked out again from the
// returned map. Other tests fix the refusals, the defaults, the memory estimate, the block
// search's window, and the progress reports and stopping of a run.
GreyImage Texture(int rows, int columns, std::uint32_t seed) {
  GreyImage image(rows, columns);
  std::mt19937 random(seed);
  for (std::uint8_t& v : image.values) v = static_cast<std::uint8_t>(random() >> 24);
  return image;
}

// out(r, c) = image(r, clamp(c - k)): the content moved k columns to the right.
GreyImage Moved(const GreyImage& image, int k) {
  GreyImage out(image.rows, image.columns);
  for (int r = 0; r < image.rows; ++r) {
    // With k = 5, column 7 takes the content of column 2, while columns 0 to 5 all repeat column
    // 0. The first k columns therefore hold no moved content, and tests that want exact shifts
    // keep away from them.
    for (int c = 0; c < image.columns; ++c) out.at(r, c) = image.at(r, std::clamp(c - k, 0, image.columns - 1));
  }
  return out;
}

TEST(MatchPixelsTest, FindsAUniformShiftFromEitherReference) {
  const GreyImage right = Texture(40, 60, 7);
  const GreyImage left = Moved(right, 5);  // right(x) matches left(x + 5); left(x) matches right(x - 5)
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    for (const MatchCost cost : {MatchCost::kSad, MatchCost::kSobel, MatchCost::kCensus}) {
      for (const int paths : {8, 5}) {
        StereoOptions options{.range = 12, .reference = side, .method = MatchMethod::kSgm};
        options.cost = cost;
        options.paths = paths;
        const PixelDisparities result = MatchPixels(right, left, options);
        int right5 = 0;
        int inside = 0;
        for (int r = 3; r < 37; ++r) {
          // The margins keep every candidate inside the row: with range 12, column 15 of the left
          // image reaches back to column 3 of the right, and column 44 of the right reaches on to
          // column 56 of the left, out of 60.
          for (int c = 15; c < 45; ++c) {
            ++inside;
            // An invalid pixel is infinite, so the comparison is false and it counts as a miss.
            // The test thus asks that all 34 * 30 = 1020 inner pixels are both valid and within
            // half a column of 5.
            right5 += std::abs(result.reference.at(r, c) - 5.0f) < 0.5f;
          }
        }
        EXPECT_EQ(right5, inside) << static_cast<int>(side) << " cost " << static_cast<int>(cost) << " paths " << paths;
        EXPECT_FALSE(result.other.empty());
      }
    }
  }
}

TEST(MatchPixelsTest, RefusesWithOneSentenceNamingTheOption) {
  struct Case {
    const char* name;
    StereoOptions options;
    int rows;
    int columns;
    std::string problem;
  };
  const auto sgm = [](auto edit) {
    StereoOptions options{.method = MatchMethod::kSgm};
    edit(options);
    return options;
  };
  // Sentences are compared word for word, so a change of wording has to be made here too. The
  // limits follow from the default range 32: the minimum goes from -(32 - 1) = -31 up to 32. P1
  // 5000 also exceeds the default P2, which is itself admissible and so at most 4000; the expected
  // sentence fixes that the penalty range is reported before the order of P1 and P2.
  const std::vector<Case> cases = {
      {"min above range", sgm([](StereoOptions& o) { o.minDisparity = 40; }), 50, 50,
       "minimum disparity 40 is not admissible with range 32; it goes from -31 to 32"},
      {"min below", sgm([](StereoOptions& o) { o.minDisparity = -32; }), 50, 50,
       "minimum disparity -32 is not admissible with range 32; it goes from -31 to 32"},
      {"census too wide", sgm([](StereoOptions& o) { o.cost = MatchCost::kCensus; o.census = CensusWindow::k9x7; o.range = 4; }), 4, 5,
       "the census window 9x7 does not fit an image 5 columns wide and 4 rows high"},
      {"p2 below p1", sgm([](StereoOptions& o) { o.p1 = 8; o.p2 = 4; }), 50, 50,
       "P2 4 is below P1 8; P2 needs to be at least P1"},
      {"p1 too large", sgm([](StereoOptions& o) { o.p1 = 5000; }), 50, 50,
       "P1 5000 is not admissible; the penalties go from 0 to 4000"},
      {"paths", sgm([](StereoOptions& o) { o.paths = 6; }), 50, 50, "paths 6 is not admissible; give 8 or 5"},
      {"uniqueness", sgm([](StereoOptions& o) { o.uniqueness = 100; }), 50, 50,
       "uniqueness 100 is not admissible; it goes from 0 (off) to 99"},
      {"median", sgm([](StereoOptions& o) { o.range = 1; }), 1, 2,
       "the 3x3 median does not fit an image 2 columns wide and 1 row high"},
      {"speckle", sgm([](StereoOptions& o) { o.speckleSize = -1; }), 50, 50,
       "the speckle size -1 is not admissible; give 0 (off) or more"},
      {"block with census", StereoOptions{.cost = MatchCost::kCensus}, 50, 50,
       "the block method does not take cost census; use method sgm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test_support::MessageOf(CheckStereoOptions(c.rows, c.columns, c.options)), c.problem) << c.name;
  }
  // An empty message means the options are accepted. Without this case, a check that refused
  // everything could still pass much of the table above.
  EXPECT_EQ(test_support::MessageOf(CheckStereoOptions(50, 50, sgm([](StereoOptions&) {}))), "");
  // A block size the block method would refuse means nothing to the per-pixel methods.
  EXPECT_EQ(test_support::MessageOf(CheckStereoOptions(50, 50, sgm([](StereoOptions& o) { o.blockSize = 5000; }))), "");
}

TEST(MatchPixelsTest, DefaultsFollowTheMethod) {
  // Resolving has to fill the optional fields, as they are read here without asking whether they
  // hold a value. With range 32 the block method searches -31 to 32, which is 64 shifts, and sgm 0
  // to 32, which is 33.
  const StereoOptions block = ResolvedOptions({});
  EXPECT_EQ(*block.minDisparity, -31);
  EXPECT_FALSE(*block.leftRightCheck);
  EXPECT_FALSE(*block.subPixel);
  EXPECT_EQ(*block.uniqueness, 0);
  const StereoOptions sgm = ResolvedOptions({.method = MatchMethod::kSgm});
  EXPECT_EQ(*sgm.minDisparity, 0);
  EXPECT_TRUE(*sgm.leftRightCheck);
  EXPECT_TRUE(*sgm.subPixel);
  EXPECT_TRUE(*sgm.median);
  EXPECT_EQ(sgm.leftRightTolerance, 1);
  EXPECT_EQ(sgm.sobelCap, 31);
  EXPECT_FALSE(sgm.fillBackground);
}

TEST(MatchPixelsTest, TheMemoryEstimateGrowsWithThePathsMode) {
  // Range 63 from a minimum of 0 makes 64 shifts, the factor 64 in the bounds below. The first
  // bound is 62 kept rows * 3 paths * 1000 columns * 64 shifts * 2 bytes, or 23,808,000 bytes, as
  // 1000 / 16 is rounded down.
  StereoOptions options{.range = 63, .method = MatchMethod::kSgm};
  const std::uint64_t eight = EstimateMemoryBytes(1000, 1000, options);
  options.paths = 5;
  const std::uint64_t five = EstimateMemoryBytes(1000, 1000, options);
  // 8 paths keep the three paths from above at every 16th row (a 16-bit L for each pixel and shift);
  // neither mode keeps a cost or a sum of every pixel and shift.
  EXPECT_GT(eight - five, std::uint64_t{1000} / 16 * 3 * 1000 * 64 * 2);
  // A 16-bit sum for every pixel and shift would take 128,000,000 bytes by itself, so staying
  // below that shows that no such volume is counted.
  EXPECT_LT(eight, std::uint64_t{1000} * 1000 * 64 * 2);
  // The same for a single byte of cost at each pixel and shift, 64,000,000 bytes.
  EXPECT_LT(five, std::uint64_t{1000} * 1000 * 64);
  EXPECT_EQ(MemoryText(1536ull << 20), "1.5 GiB");
  EXPECT_EQ(MemoryText(100), "100 bytes");
}

TEST(BlockWindowTest, AMinimumDisparityKeepsTheOrderWithinTheWindowOnEveryKernel) {
  // 21 and 37 are multiples of none of the block sizes above 1 except 3, which divides 21, so most
  // cases have cut-off blocks at the right and lower edges.
  const int rows = 21;
  const int columns = 37;
  const GreyImage right = Texture(rows, columns, 17);
  GreyImage left = Moved(right, 3);
  for (int c = 20; c < columns; ++c) left.at(5, c) = right.at(5, c);  // a stretch at 0 among shifts of 3
  for (const detail::BlockRowKernel& kernel : detail::SupportedKernels()) {
    // The override has to be a named object: it holds for as long as it lives, and an unnamed
    // temporary would be gone before the search below starts.
    const detail::KernelOverride use(kernel);
    for (const int block : {1, 2, 3, 8, 16}) {
      for (const int range : {4, 9}) {
        // From the lowest minimum admitted to the highest. For range 4 these are -3, -2, 0, 2 and
        // 4, which leave windows of 8, 7, 5, 3 and 1 shifts.
        for (const int minimum : {-(range - 1), -2, 0, 2, range}) {
          // The block counts are rounded up so that cut-off blocks have an entry: for blocks of 8,
          // 21 rows give 3 and 37 columns give 5, the size used again below.
          IntMatrix found((rows + block - 1) / block, (columns + block - 1) / block);
          SearchGreyDisparities(right.values, left.values, rows, columns, block, range, found, 1, minimum);
          EXPECT_EQ(found, test_support::LiteralWindowSearch(right.values, left.values, rows, columns, block, range, minimum))
              << kernel.name << ", block " << block << ", range " << range << ", from " << minimum;
        }
      }
    }
  }
  // Without a minimum the window is the whole one, in the order of old.
  IntMatrix whole(3, 5);
  IntMatrix from(3, 5);
  SearchGreyDisparities(right.values, left.values, rows, columns, 8, 9, whole, 1);
  // -8 is -(9 - 1), the lowest minimum for range 9, so naming it must give the same result as
  // leaving it out, including which shift wins a tie.
  SearchGreyDisparities(right.values, left.values, rows, columns, 8, 9, from, 1, -8);
  EXPECT_EQ(whole, from);
  // 10 lies above the range of 9 and would leave an empty window. The search itself reports this
  // by throwing, while CheckStereoOptions returns a message.
  EXPECT_THROW(SearchGreyDisparities(right.values, left.values, rows, columns, 8, 9, whole, 1, 10), std::invalid_argument);
}

TEST(EstimateStereoTest, APerPixelMethodRendersReconstructsAndLeavesInvalidPixelsOut) {
  const GreyImage right = Texture(30, 50, 3);
  const GreyImage left = Moved(right, 4);
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    for (const bool check : {true, false}) {
      const bool fromLeft = side == ReferenceSide::kLeft;
      // Holds all planes of the run on one thread, which the run on five threads must match byte
      // for byte.
      std::vector<std::uint8_t> firstPlanes;
      for (const int threads : {1, 5}) {
        ImageStore store(30, 50);
        std::copy(right.values.begin(), right.values.end(), store.right().begin());
        std::copy(left.values.begin(), left.values.end(), store.left().begin());
        StereoOptions options{.range = 8, .reference = side, .threads = threads, .method = MatchMethod::kSgm};
        options.leftRightCheck = check;
        const StereoResult result = EstimateStereo(store, options);
        const DisparityImage& map = result.pixels.reference;
        // For a per-pixel method the disparities by pixel are the map itself, with its invalid
        // pixels. The expectations below can therefore be worked out from the map alone.
        ASSERT_EQ(PerPixelDisparity(result, 30, 50, options), map);
        std::int64_t invalid = 0;
        std::int64_t excluded = 0;
        for (int r = 0; r < 30; ++r) {
          for (int c = 0; c < 50; ++c) {
            const float d = map.at(r, c);
            const std::size_t at = static_cast<std::size_t>(r) * 50 + c;
            if (std::isinf(d)) {
              ++invalid;
              // The last row and the last column do not count here, so an invalid pixel there adds
              // to invalidPixels but not to psnrExcludedPixels.
              excluded += r < 29 && c < 49;
              // Valid disparities from 0 to 8 are drawn as 128 to 255, so a 0 in this plane cannot
              // be mistaken for one of them.
              EXPECT_EQ(store.disparity()[at], 0);
              EXPECT_EQ(store.ivr()[at], 0);
              continue;
            }
            // The divisor 16 is twice the range. A disparity of 4 gives 4 * 255 / 16 = 63.75, cut
            // to 63, and so the grey level 191.
            EXPECT_EQ(store.disparity()[at], 128 + static_cast<int>(std::trunc(d * 255.0 / 16)));
            // The nearest whole shift, read from the other view where it stays in the row.
            const long from = fromLeft ? c - std::lround(d) : c + std::lround(d);
            // For the right reference the source can lie beyond the row's end. Pixel (2, 48) with
            // disparity 4 has flat index 148 and reads index 152 of the left plane, which is row
            // 3, column 2. In the last row the same sum leads into the disparity plane, so that
            // plane has to be finished before the view is rebuilt.
            if (from >= 0 && from < 50) {
              EXPECT_EQ(store.ivr()[at], (fromLeft ? right : left).at(r, static_cast<int>(from))) << r << ", " << c;
            } else if (!fromLeft) {
              // The flat read runs on into the next row, past the last one into the finished disparity plane.
              EXPECT_EQ(store.ivr()[at], store.bytes()[store.planeBytes() + at + static_cast<std::size_t>(std::lround(d))]);
            }
          }
        }
        EXPECT_EQ(result.invalidPixels, invalid);
        EXPECT_EQ(result.psnrExcludedPixels, excluded);
        ASSERT_TRUE(result.psnr.has_value());
        if (check) {
          EXPECT_GT(invalid, 0);           // the left-right check leaves the occluded edge out
          EXPECT_GT(*result.psnr, 30.0f);  // and the moved texture is rebuilt wherever the map holds
        }
        // The images themselves come back as they were.
        EXPECT_TRUE(std::equal(right.values.begin(), right.values.end(), store.right().begin()));
        // Input and output planes share one store, so a write that ran over a plane's end could
        // damage an image; both are compared with their sources.
        EXPECT_TRUE(std::equal(left.values.begin(), left.values.end(), store.left().begin()));
        const std::vector<std::uint8_t> planes(store.bytes().begin(), store.bytes().end());
        if (firstPlanes.empty()) {
          firstPlanes = planes;
        } else {
          EXPECT_EQ(planes, firstPlanes) << "threads " << threads;
        }
    }
    }
  }
}

// The views of the generated scene as two real cameras would differ: the left one brighter by a gain
// and an offset, and both with their own noise. A grey-level cost is thrown by that; the census is not.
sample::ScenePair UnevenScene() {
  sample::ScenePair scene = sample::MakeScenePair(sample::PNG_SCENE);
  std::mt19937 random(77);
  // Adds from -3 to 3 and clamps to 0 to 255. Both images draw from the one generator, right
  // first, so swapping the two loops would change the noise and with it the measured figures in
  // the tests.
  const auto noisy = [&](int value) { return std::clamp(value + static_cast<int>(random() % 7) - 3, 0, 255); };
  for (std::uint8_t& v : scene.right.values) v = static_cast<std::uint8_t>(noisy(v));
  // A level of 100 becomes 130 before the noise. From 205 on the result would pass 255 and is
  // clamped, so bright areas also lose contrast, which no gain or offset could undo.
  for (std::uint8_t& v : scene.left.values) v = static_cast<std::uint8_t>(noisy(static_cast<int>(v * 1.2 + 10)));
  return scene;
}

// Dense bad2 in percent: every pixel of the true map, holes filled from the background first.
double DenseBad2(DisparityImage estimate, const DisparityImage& truth) {
  // The estimate is taken by value, so filling its holes leaves the caller's map alone.
  FillBackground(estimate);
  int bad = 0;
  for (std::size_t i = 0; i < truth.values.size(); ++i) {
    // Written as a negated <= so that an infinity or a NaN left after the fill counts as bad. An
    // error of exactly 2 still counts as good.
    bad += !(std::abs(estimate.values[i] - truth.values[i]) <= 2.0f);
  }
  return 100.0 * bad / static_cast<double>(truth.values.size());
}

TEST(MatchPixelsTest, TheCensusCostHoldsUpUnderGainOffsetAndNoise) {
  const sample::ScenePair scene = UnevenScene();
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    const DisparityImage& truth = side == ReferenceSide::kRight ? scene.rightDisparity : scene.leftDisparity;
    StereoOptions options{.range = 31, .reference = side, .method = MatchMethod::kSgm};
    options.cost = MatchCost::kCensus;
    options.census = CensusWindow::k9x7;
    const double census = DenseBad2(MatchPixels(scene.right, scene.left, options).reference, truth);
    options.paths = 5;
    const double sweep = DenseBad2(MatchPixels(scene.right, scene.left, options).reference, truth);
    // The paths go back to 8, so the run with sad differs from the first census run in its cost
    // alone.
    options.paths = 8;
    options.cost = MatchCost::kSad;
    const double sad = DenseBad2(MatchPixels(scene.right, scene.left, options).reference, truth);
    // Measured: 0.10 and 0.07 % with 8 paths, 0.50 and 0.41 % with 5, 94 and 92 % with sad.
    EXPECT_LT(census, 1.0);
    EXPECT_LT(sweep, 2.0);
    // Proves that the scene is hard: if it lost its gain, offset or noise and sad did well on it,
    // the low census figures would show nothing.
    EXPECT_GT(sad, 50.0);
  }
}

TEST(EstimateStereoTest, TheBlockMethodTakesTheSobelCostAndTheChecksPerPixel) {
  const sample::ScenePair scene = UnevenScene();
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    const DisparityImage& truth = side == ReferenceSide::kRight ? scene.rightDisparity : scene.leftDisparity;
    std::vector<double> bad;
    // The order matters: the results are pushed in turn, so bad[0] is the Sobel cost and bad[1]
    // the grey levels.
    for (const MatchCost cost : {MatchCost::kSobel, MatchCost::kSad}) {
      ImageStore store(scene.right.rows, scene.right.columns);
      std::copy(scene.right.values.begin(), scene.right.values.end(), store.right().begin());
      std::copy(scene.left.values.begin(), scene.left.values.end(), store.left().begin());
      StereoOptions options{.blockSize = 8, .range = 31, .reference = side, .minDisparity = 0};
      options.cost = cost;
      // The block method leaves this check off by default. Turned on, it makes the run fill
      // pixels.reference, which PerPixelDisparity then returns with its invalid pixels.
      options.leftRightCheck = true;
      const StereoResult result = EstimateStereo(store, options);
      const DisparityImage map = PerPixelDisparity(result, scene.right.rows, scene.right.columns, options);
      EXPECT_EQ(map, result.pixels.reference);
      EXPECT_GT(result.invalidPixels, 0);
      EXPECT_EQ(result.blocks.rows(), 30);  // the reference's blocks, as without the check
      bad.push_back(DenseBad2(map, truth));
    }
    // Measured: 1.95 % with the Sobel cost from either side, 91 % with grey levels.
    EXPECT_LT(bad[0], 3.0);
    EXPECT_GT(bad[1], 50.0);
  }
}

TEST(EstimateStereoTest, APerPixelRunReportsItsUnitsInOrderAndStopsWhenAsked) {
  const GreyImage right = Texture(20, 40, 5);
  const GreyImage left = Moved(right, 2);
  struct Case {
    const char* name;
    int paths;
    std::int64_t units;
  };
  // The image has 20 rows: 41 units are two for each row and one more, 21 are one for each row and
  // one more. A change in how the work is reported has to be carried over here.
  for (const Case& c : {Case{"8 paths", 8, 41}, Case{"5 paths", 5, 21}}) {
    // Counting starts at 1, so a stopAt of 0 is never met and that run goes to its end.
    for (const std::int64_t stopAt : {std::int64_t{0}, std::int64_t{3}}) {
      ImageStore store(20, 40);
      std::copy(right.values.begin(), right.values.end(), store.right().begin());
      std::copy(left.values.begin(), left.values.end(), store.left().begin());
      // Two different marks show afterwards whether a stopped run wrote to either output plane, or
      // copied one over the other.
      std::fill(store.disparity().begin(), store.disparity().end(), std::uint8_t{0x33});
      std::fill(store.ivr().begin(), store.ivr().end(), std::uint8_t{0x44});
      std::vector<std::int64_t> seen;
      // The callback has to stop the very control it is being built into, so it goes through a
      // pointer that is set once the object exists. No report may come before that; the first one
      // comes from EstimateStereo.
      RunControl* self = nullptr;
      RunControl control([&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, c.units) << c.name;
        // The vector has no lock of its own, so the reports must come one at a time although three
        // threads share the work.
        seen.push_back(done);
        if (done == stopAt) self->RequestStop();
      });
      self = &control;
      StereoOptions options{.range = 6, .threads = 3, .control = &control, .method = MatchMethod::kSgm};
      options.paths = c.paths;
      const StereoResult result = EstimateStereo(store, options);
      if (stopAt == 0) {
        EXPECT_FALSE(result.cancelled) << c.name;
        ASSERT_EQ(static_cast<std::int64_t>(seen.size()), c.units) << c.name;
        // The reports must be exactly 1, 2, 3 and so on up to the total, with none missing,
        // repeated or out of order.
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<std::int64_t>(i) + 1);
      } else {
        EXPECT_TRUE(result.cancelled) << c.name;
        // Stopped at the next look: before the next row that a thread takes.
        EXPECT_GE(static_cast<std::int64_t>(seen.size()), stopAt) << c.name;
        // The stop is asked for at the third report. Rows already taken by other threads may still
        // be reported, so the count has a lower bound of 3 and no exact value, but it must stay
        // below the total.
        EXPECT_LT(static_cast<std::int64_t>(seen.size()), c.units) << c.name;
        EXPECT_TRUE(std::all_of(store.disparity().begin(), store.disparity().end(), [](std::uint8_t v) { return v == 0x33; }));
        EXPECT_TRUE(std::all_of(store.ivr().begin(), store.ivr().end(), [](std::uint8_t v) { return v == 0x44; }));
      }
    }
  }
}

}  // namespace
}  // namespace vora
