// SPDX-License-Identifier: Apache-2.0
#include "imaging/evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tests/common/status_message.h"

namespace vora {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

DisparityImage Disparities(int rows, int columns, const std::vector<float>& values) {
  DisparityImage image(rows, columns);
  image.values = values;
  return image;
}

GreyImage Mask(int rows, int columns, const std::vector<std::uint8_t>& values) {
  GreyImage image(rows, columns);
  image.values = values;
  return image;
}

// Twelve pixels with every kind of unknown value. Pixel by pixel (G, D -> err):
//   0 (1, 1.5 -> 0.5)   1 (2, 2 -> 0)       2 (3, 6.5 -> 3.5)    3 (10, 10.75 -> 0.75)
//   4 (0, 4.5 -> 4.5)   5 (100, 104 -> 4)   6 (NaN: not in a set)  7 (+inf: not in a set)
//   8 (5, NaN: invalid) 9 (6, -inf: invalid) 10 (-inf: not in a set) 11 (7, +inf: invalid)
// G = 0 is a known value; so all has n = 9, m = 6.
const DisparityImage kTruth =
    Disparities(2, 6, {1, 2, 3, 10, 0, 100, kNaN, kInf, 5, 6, -kInf, 7});
const DisparityImage kEstimate =
    Disparities(2, 6, {1.5f, 2, 6.5f, 10.75f, 4.5f, 104, 7, 3, kNaN, -kInf, 1, kInf});
// nonocc keeps pixels 0, 1, 3, 5, 8 (255); 4 is marked "no ground truth" but its G is known, so it stays
// in all; 6 is 255 but its G is unknown.
const GreyImage kMask = Mask(2, 6, {255, 255, 128, 255, 0, 255, 255, 128, 255, 128, 0, 128});

TEST(EvaluateTest, AllSetOfTheFixture) {
  const Measures measures = Evaluate(kEstimate, kTruth, nullptr);
  const SetMeasures& all = measures.all;
  EXPECT_FALSE(measures.nonocc.has_value());
  EXPECT_EQ(all.n, 9);
  // err > 0.5: 3.5, 0.75, 4.5, 4; > 1 and > 2: 3.5, 4.5, 4; > 4: 4.5 (4 is not above 4).
  EXPECT_EQ(all.bad05, 44.44444444444444);
  EXPECT_EQ(all.bad1, 33.333333333333336);
  EXPECT_EQ(all.bad2, 33.333333333333336);
  EXPECT_EQ(all.bad4, 11.11111111111111);
  EXPECT_EQ(all.invalid, 33.333333333333336);  // 3 of 9
  EXPECT_EQ(all.avgerr, 2.2083333333333335);   // 13.25 / 6
  EXPECT_EQ(all.rms, 2.8668362352949286);      // sqrt(49.3125 / 6)
  // Sorted: 0, 0.5, 0.75, 3.5, 4, 4.5; ranks ceil(3) = 3, ceil(5.4) = ceil(5.7) = ceil(5.94) = 6.
  EXPECT_EQ(all.a50, 0.75);
  EXPECT_EQ(all.a90, 4.5);
  EXPECT_EQ(all.a95, 4.5);
  EXPECT_EQ(all.a99, 4.5);
  // Outliers: pixel 2 (3.5 > 3 and > 0.15), pixel 4 (4.5 > 3 and > 0), not pixel 5 (4 is not above 5),
  // and the 3 invalid pixels: 5 of 9.
  EXPECT_EQ(all.d1, 55.55555555555556);
}

TEST(EvaluateTest, NonoccSetOfTheFixture) {
  const Measures measures = Evaluate(kEstimate, kTruth, &kMask);
  ASSERT_TRUE(measures.nonocc.has_value());
  const SetMeasures& nonocc = *measures.nonocc;
  EXPECT_EQ(measures.all, Evaluate(kEstimate, kTruth, nullptr).all);  // the mask leaves all alone
  EXPECT_EQ(nonocc.n, 5);  // errors 0.5, 0, 0.75, 4 and pixel 8 without an estimate
  EXPECT_EQ(nonocc.bad05, 40);
  EXPECT_EQ(nonocc.bad1, 20);
  EXPECT_EQ(nonocc.bad2, 20);
  EXPECT_EQ(nonocc.bad4, 0);
  EXPECT_EQ(nonocc.invalid, 20);
  EXPECT_EQ(nonocc.avgerr, 1.3125);
  EXPECT_EQ(nonocc.rms, 2.050152433357091);  // sqrt(16.8125 / 4)
  EXPECT_EQ(nonocc.a50, 0.5);                // rank ceil(2) = 2 of 0, 0.5, 0.75, 4
  EXPECT_EQ(nonocc.a90, 4);
  EXPECT_EQ(nonocc.a95, 4);
  EXPECT_EQ(nonocc.a99, 4);
  EXPECT_EQ(nonocc.d1, 20);  // only the invalid pixel
}

TEST(EvaluateTest, DenseSetsOfTheFixtureAfterBackgroundFilling) {
  // Filled, the second row of the estimate [7, 3, NaN, -inf, 1, inf] reads [7, 3, 1, 1, 1, 1]: pixel 8
  // (G 5) has err 4, pixel 9 (G 6) 5, pixel 11 (G 7) 6; the first row is as it was.
  const Measures measures = Evaluate(kEstimate, kTruth, &kMask);
  const DenseMeasures& dense = measures.dense;
  EXPECT_EQ(dense.density, 100.0 * 6 / 9);  // the valid share of all before filling
  EXPECT_EQ(dense.all.n, 9);
  EXPECT_EQ(dense.all.invalid, 0);
  // err > 2: 3.5, 4.5, 4 and 4, 5, 6.
  EXPECT_EQ(dense.all.bad2, 100.0 * 6 / 9);
  // D1 outliers: 3.5 (G 3), 4.5 (G 0), not 4 (G 100), 4 (G 5), 5, 6.
  EXPECT_EQ(dense.all.d1, 100.0 * 5 / 9);
  ASSERT_TRUE(dense.nonocc.has_value());
  EXPECT_EQ(dense.nonocc->n, 5);  // errors 0.5, 0, 0.75, 4 and pixel 8's filled 4
  EXPECT_EQ(dense.nonocc->bad2, 40);
  EXPECT_EQ(dense.nonocc->invalid, 0);
  EXPECT_EQ(dense.nonocc->avgerr, 9.25 / 5);
  // The measures before filling are those of the fixture's own tests.
  EXPECT_EQ(measures.all.invalid, 33.333333333333336);

  EXPECT_FALSE(Evaluate(kEstimate, kTruth, nullptr).dense.nonocc.has_value());
  // A row without a value keeps its holes; an empty set has no density.
  const Measures unfilled = Evaluate(Disparities(1, 2, {kNaN, kInf}), Disparities(1, 2, {1, 2}), nullptr);
  EXPECT_EQ(unfilled.dense.all.invalid, 100);
  EXPECT_EQ(unfilled.dense.density, 0);
  EXPECT_FALSE(Evaluate(Disparities(1, 1, {1}), Disparities(1, 1, {kNaN}), nullptr).dense.density.has_value());
}

TEST(EvaluateTest, NearestRankQuantiles) {
  struct Case {
    const char* name;
    std::vector<float> errors;
    double a50, a90, a95, a99;
  };
  const Case cases[] = {
      {"one pixel: every quantile is it", {2.5f}, 2.5, 2.5, 2.5, 2.5},
      {"ten pixels: ranks 5, 9, 10, 10", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 5, 9, 10, 10},
      {"twenty pixels: ranks 10, 18, 19, 20",
       {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
       10, 18, 19, 20},
      {"a hundred pixels: ranks 50, 90, 95, 99", {}, 50, 90, 95, 99},
  };
  for (const Case& c : cases) {
    std::vector<float> errors = c.errors;
    if (errors.empty()) {
      for (int e = 100; e >= 1; --e) errors.push_back(static_cast<float>(e));
    }
    const int size = static_cast<int>(errors.size());
    const DisparityImage truth(1, size);  // all 0, known
    const SetMeasures all = Evaluate(Disparities(1, size, errors), truth, nullptr).all;
    EXPECT_EQ(all.a50, c.a50) << c.name;
    EXPECT_EQ(all.a90, c.a90) << c.name;
    EXPECT_EQ(all.a95, c.a95) << c.name;
    EXPECT_EQ(all.a99, c.a99) << c.name;
  }
}

TEST(EvaluateTest, AnEmptySetIsNotApplicableThroughout) {
  const DisparityImage truth = Disparities(1, 3, {kNaN, kInf, -kInf});
  const DisparityImage estimate = Disparities(1, 3, {1, 2, 3});
  const GreyImage mask = Mask(1, 3, {255, 255, 255});
  const Measures measures = Evaluate(estimate, truth, &mask);
  const SetMeasures empty{};  // n = 0, every measure absent
  EXPECT_EQ(measures.all, empty);
  EXPECT_EQ(measures.nonocc, empty);

  // An empty nonocc beside a full all: every known pixel occluded.
  const DisparityImage known = Disparities(1, 3, {1, 2, 3});
  const GreyImage occluded = Mask(1, 3, {128, 128, 0});
  const Measures onlyAll = Evaluate(estimate, known, &occluded);
  EXPECT_EQ(onlyAll.all.n, 3);
  EXPECT_EQ(onlyAll.all.bad05, 0);
  EXPECT_EQ(onlyAll.nonocc, empty);
}

TEST(EvaluateTest, NothingEstimated) {
  const DisparityImage truth = Disparities(1, 4, {1, 0, 3, kNaN});
  const DisparityImage estimate = Disparities(1, 4, {kNaN, kInf, -kInf, 2});
  const SetMeasures all = Evaluate(estimate, truth, nullptr).all;
  SetMeasures expected;
  expected.n = 3;
  expected.bad05 = expected.bad1 = expected.bad2 = expected.bad4 = 0;
  expected.invalid = 100;
  expected.d1 = 100;
  EXPECT_EQ(all, expected);  // avgerr, rms and the quantiles absent
}

TEST(EvaluateTest, D1ThresholdsAreStrict) {
  // err 3 (not above 3), err 4 with |G| 80 (not above 4), err 4 with |G| 79, err 3.5 with G = -60 (|G|).
  const DisparityImage truth = Disparities(1, 4, {10, 80, 79, -60});
  const DisparityImage estimate = Disparities(1, 4, {13, 84, 83, -56.5f});
  EXPECT_EQ(Evaluate(estimate, truth, nullptr).all.d1, 50);
}

TEST(EvaluateTest, EnlargesTheEstimateToTheGroundTruth) {
  // Factor 2: D = [1, NaN] becomes [2 2 NaN NaN; 2 2 NaN NaN].
  const DisparityImage estimate = Disparities(1, 2, {1, kNaN});
  const DisparityImage truth = Disparities(2, 4, {2, 2.5f, 1, 1, 3, 1.5f, 1, kNaN});
  const SetMeasures all = Evaluate(estimate, truth, nullptr).all;
  EXPECT_EQ(all.n, 7);
  EXPECT_EQ(all.avgerr, 0.5);  // errors 0, 0.5, 1, 0.5
  EXPECT_EQ(all.bad05, 100.0 / 7);
  EXPECT_EQ(all.invalid, 300.0 / 7);

  // Factor 4: each pixel a 4 x 4 block, the disparity times 4.
  const DisparityImage enlarged = EnlargeDisparity(Disparities(1, 2, {0.75f, -2}), 4);
  ASSERT_EQ(enlarged.rows, 4);
  ASSERT_EQ(enlarged.columns, 8);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(enlarged.at(r, c), c < 4 ? 3 : -8) << r << ", " << c;
  }
  const DisparityImage truth4(4, 8);  // all 0
  EXPECT_EQ(Evaluate(Disparities(1, 2, {0.75f, -2}), truth4, nullptr).all.avgerr, 5.5);
}

TEST(EvaluateTest, EnlargementFactors) {
  struct Case {
    int rows, columns, truthRows, truthColumns, factor;
  };
  const Case cases[] = {
      {3, 5, 3, 5, 1},  {3, 5, 6, 10, 2}, {3, 5, 12, 20, 4}, {3, 5, 9, 15, 0},
      {3, 5, 6, 5, 0},  {3, 5, 3, 10, 0}, {3, 5, 6, 20, 0},  {3, 5, 2, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnlargementFactor(c.rows, c.columns, c.truthRows, c.truthColumns), c.factor)
        << c.rows << "x" << c.columns << " -> " << c.truthRows << "x" << c.truthColumns;
  }
}

TEST(EvaluateTest, RefusesInputsThatDoNotFit) {
  struct Case {
    const char* name;
    DisparityImage estimate, truth;
    std::optional<GreyImage> mask;
    const char* message;
  };
  const Case cases[] = {
      {"three times the size", DisparityImage(2, 3), DisparityImage(6, 9), std::nullopt,
       "the ground truth is 9 x 6 pixels but the estimate is 3 x 2 pixels; the ground truth must be the "
       "estimate's size or exactly 2 or 4 times it"},
      {"twice in one direction only", DisparityImage(2, 3), DisparityImage(4, 3), std::nullopt,
       "the ground truth is 3 x 4 pixels but the estimate is 3 x 2 pixels; the ground truth must be the "
       "estimate's size or exactly 2 or 4 times it"},
      {"a mask of the estimate's size, not the ground truth's", DisparityImage(2, 3), DisparityImage(4, 6),
       GreyImage(2, 3),
       "the mask is 3 x 2 pixels but the ground truth is 6 x 4 pixels; they must be the same size"},
      {"a mask value outside the convention", DisparityImage(1, 3), DisparityImage(1, 3),
       Mask(1, 3, {255, 0, 127}),
       "the mask has the value 127 at row 0, column 2; a mask holds only 255 (not occluded), 128 (occluded) "
       "and 0 (no ground truth)"},
  };
  for (const Case& c : cases) {
    const GreyImage* mask = c.mask ? &*c.mask : nullptr;
    EXPECT_EQ(test_support::MessageOf(CheckEvaluation(c.estimate, c.truth, mask)), c.message) << c.name;
    try {
      Evaluate(c.estimate, c.truth, mask);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  EXPECT_EQ(test_support::MessageOf(CheckEvaluation(DisparityImage(2, 3), DisparityImage(8, 12), nullptr)), "");
}

TEST(GroundTruthFromGreyTest, DividesByTheScaleWithZeroUnknown) {
  const DisparityImage truth = GroundTruthFromGrey(Mask(1, 4, {0, 1, 200, 255}), 4);
  EXPECT_TRUE(std::isnan(truth.values[0]));
  EXPECT_EQ(truth.values[1], 0.25f);
  EXPECT_EQ(truth.values[2], 50);
  EXPECT_EQ(truth.values[3], 63.75f);
  for (double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(GroundTruthFromGrey(Mask(1, 1, {1}), scale), std::invalid_argument) << scale;
  }
}

}  // namespace
}  // namespace vora
