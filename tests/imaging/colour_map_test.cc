// SPDX-License-Identifier: Apache-2.0
#include "imaging/colour_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vora {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

DisparityImage Row(const std::vector<float>& values) {
  DisparityImage image(1, static_cast<int>(values.size()));
  image.values = values;
  return image;
}

Rgb PixelOf(const RgbImage& image, int r, int c) { return {image.at(r, c, 0), image.at(r, c, 1), image.at(r, c, 2)}; }

std::vector<Rgb> Pixels(const RgbImage& image) {
  std::vector<Rgb> pixels;
  for (int r = 0; r < image.rows; ++r) {
    for (int c = 0; c < image.columns; ++c) pixels.push_back(PixelOf(image, r, c));
  }
  return pixels;
}

struct MapCase {
  double v;
  Rgb expected;
};

TEST(ColourMapTest, Kitti) {
  // Bins start at 0, 114, 299, 413, 587, 701, 886 thousandths; channels x 255 truncated.
  const MapCase cases[] = {
      {0, {0, 0, 0}},
      {0.057, {0, 0, 127}},      // half way from black to blue: 127.5
      {0.114, {0, 0, 255}},      // blue
      {0.2065, {127, 0, 127}},   // half way from blue to red
      {0.5, {127, 127, 127}},    // half way from magenta to green
      {0.8, {136, 255, 118}},    // 99/185 of the way from cyan to yellow: 136.46, 118.54
      {1, {255, 255, 255}},
      {-3, {0, 0, 0}},           // clamped
      {7, {255, 255, 255}},
  };
  for (const MapCase& c : cases) EXPECT_EQ(KittiColour(c.v), c.expected) << c.v;
}

TEST(ColourMapTest, Turbo) {
  const MapCase cases[] = {
      {0, {35, 23, 27}},        // 34.61, 23.31, 27.20
      {0.25, {38, 189, 225}},   // 37.82, 188.82, 224.58
      {0.5, {150, 250, 80}},    // 150.07, 250.38, 79.86
      {0.75, {255, 128, 29}},   // red 260.26 clamped; 127.94, 29.07
      {1, {144, 13, 0}},        // 144.29, 12.85, blue -6.51 clamped
      {2, {144, 13, 0}},        // clamped to 1
  };
  for (const MapCase& c : cases) EXPECT_EQ(TurboColour(c.v), c.expected) << c.v;
}

TEST(ColourMapTest, Jet) {
  const MapCase cases[] = {
      {0.598, {250, 255, 5}},   // x = 0.62: 249.9, 260.1 clamped, 5.1
      {1, {159, 0, 0}},         // x = 0.96957: red 158.54
      {-0.5, {0, 0, 185}},      // pushed to -0.05: x = 0.05652, blue 185.15
      {1.5, {114, 0, 0}},       // pushed to 1.05: x = 1.01304, red 114.20
  };
  for (const MapCase& c : cases) EXPECT_EQ(JetColour(c.v), c.expected) << c.v;
}

// Missing values take a colour none of the map's own comes near: black where the map has no dark colours
// (jet), brown where it starts at black (kitti) or reaches near-black (grey, turbo's (35, 23, 27)).
TEST(ColourMapTest, ColourDisparityMapsTheRangeAndGivesMissingValuesTheMapsInvalidColour) {
  // [lo, hi] = [-100, 900]: d = 498 is v = 0.598, d = -100 is v = 0, d = 1400 is v = 1.5.
  const DisparityImage disparity = Row({498, -100, 1400, kNaN, kInf, -kInf});
  const ColourRange range{-100, 900};
  const Rgb black{0, 0, 0};
  const Rgb brown{128, 96, 0};
  EXPECT_EQ(Pixels(ColourDisparity(disparity, ColourMap::kJet, range, 32)),
            (std::vector<Rgb>{{250, 255, 5}, JetColour(0), {114, 0, 0}, black, black, black}));
  EXPECT_EQ(Pixels(ColourDisparity(disparity, ColourMap::kKitti, range, 32)),
            (std::vector<Rgb>{KittiColour(0.598), {0, 0, 0}, {255, 255, 255}, brown, brown, brown}));
  EXPECT_EQ(Pixels(ColourDisparity(disparity, ColourMap::kTurbo, range, 32)),
            (std::vector<Rgb>{TurboColour(0.598), {35, 23, 27}, {144, 13, 0}, brown, brown, brown}));
}

TEST(ColourMapTest, GreyIsTheRenderingAndIgnoresTheRange) {
  // Range 32: -31 -> 5, -1 -> 125, 0 -> 128, 1 -> 131, 32 -> 255; halves round away from zero; values
  // outside the search range clamp to it.
  const DisparityImage disparity = Row({0.4f, 0.5f, -0.5f, -31, 32, 100, -100, kNaN});
  const std::vector<Rgb> expected = {{128, 128, 128}, {131, 131, 131}, {125, 125, 125}, {5, 5, 5},
                                     {255, 255, 255}, {255, 255, 255}, {5, 5, 5},       {128, 96, 0}};
  EXPECT_EQ(Pixels(ColourDisparity(disparity, ColourMap::kGrey, SearchColourRange(32), 32)), expected);
  EXPECT_EQ(Pixels(ColourDisparity(disparity, ColourMap::kGrey, ColourRange{0, 1}, 32)), expected);
  // Range 64: 10 x 255 / 128 = 19.9 -> 19, + 128.
  EXPECT_EQ(PixelOf(ColourDisparity(Row({10}), ColourMap::kGrey, SearchColourRange(64), 64), 0, 0),
            (Rgb{147, 147, 147}));
}

// The rendering keeps its bytes; its holes are brown, also where the rendering's byte is dark.
TEST(ColourMapTest, MarkInvalidPixelsKeepsTheRenderingAndMarksItsHoles) {
  const std::vector<std::uint8_t> rendered = {128, 0, 5, 255};
  EXPECT_EQ(Pixels(MarkInvalidPixels(rendered, Row({0, kInf, -31, kNaN}))),
            (std::vector<Rgb>{{128, 128, 128}, {128, 96, 0}, {5, 5, 5}, {128, 96, 0}}));
  EXPECT_THROW(MarkInvalidPixels(rendered, Row({0, 1, 2})), std::invalid_argument);
}

TEST(ColourMapTest, NamesRangesAndBadArguments) {
  EXPECT_EQ(ColourMapFromName("kitti"), ColourMap::kKitti);
  EXPECT_EQ(ColourMapFromName("turbo"), ColourMap::kTurbo);
  EXPECT_EQ(ColourMapFromName("jet"), ColourMap::kJet);
  EXPECT_EQ(ColourMapFromName("grey"), ColourMap::kGrey);
  EXPECT_EQ(ColourMapFromName("gray"), std::nullopt);
  EXPECT_EQ(ColourMapFromName("Jet"), std::nullopt);
  EXPECT_EQ(SearchColourRange(32).lo, -31);
  EXPECT_EQ(SearchColourRange(32).hi, 32);
  EXPECT_EQ(SearchColourRange(1).lo, 0);
  const DisparityImage one = Row({1});
  EXPECT_THROW(ColourDisparity(one, ColourMap::kJet, ColourRange{2, 2}, 32), std::invalid_argument);
  EXPECT_THROW(ColourDisparity(one, ColourMap::kJet, ColourRange{3, 2}, 32), std::invalid_argument);
  EXPECT_THROW(ColourDisparity(one, ColourMap::kJet, ColourRange{0, kInf}, 32), std::invalid_argument);
  EXPECT_THROW(ColourDisparity(one, ColourMap::kGrey, ColourRange{0, 1}, 0), std::invalid_argument);
}

TEST(ErrorMapTest, BinsOfTheNormalisedError) {
  struct Case {
    const char* name;
    double err, truth;
    Rgb expected;
  };
  const Case cases[] = {
      {"no error", 0, 10, {49, 54, 149}},
      {"just below 1/16", 0.18, 10, {49, 54, 149}},                  // 0.06
      {"exactly 1/16 starts the second bin", 0.1875, 10, {69, 117, 180}},
      {"20 err / |G| is the smaller: 0.2", 1, 100, {116, 173, 209}},
      {"err / 3 is the smaller: 1/3", 1, 10, {171, 217, 233}},
      {"negative G by its magnitude", 1, -100, {116, 173, 209}},
      {"0.75", 2.25, 10, {224, 243, 248}},
      {"exactly 1", 3, 10, {254, 224, 144}},
      {"3", 9, 10, {253, 174, 97}},
      {"6", 18, 10, {244, 109, 67}},
      {"12", 36, 10, {215, 48, 39}},
      {"G = 0 takes err / 3: exactly 16", 48, 0, {165, 0, 38}},
      {"far off", 1e6, 0, {165, 0, 38}},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorColour(NormalisedError(c.err, c.truth)), c.expected) << c.name;
  EXPECT_EQ(NormalisedError(1, 10), 1.0 / 3);
  EXPECT_EQ(NormalisedError(1, 100), 0.2);
  EXPECT_EQ(ErrorMapKey().front().lower, 0);
  EXPECT_EQ(ErrorMapKey()[1].lower, 0.0625);
}

TEST(ErrorMapTest, PixelsUnknownsAndOcclusion) {
  // G = 10 everywhere known; D gives err 1 (-> (171, 217, 233)) or no value.
  DisparityImage truth(2, 3);
  truth.values = {10, 10, kNaN, 10, 10, 10};
  DisparityImage estimate(2, 3);
  estimate.values = {11, 9, 11, kNaN, 11, 11};
  GreyImage mask(2, 3);
  mask.values = {255, 128, 255, 255, 0, 128};
  const Rgb black{0, 0, 0};
  const Rgb err1{171, 217, 233};
  const Rgb halved{85, 108, 116};
  EXPECT_EQ(Pixels(ErrorMap(estimate, truth, nullptr)), (std::vector<Rgb>{err1, err1, black, black, err1, err1}));
  EXPECT_EQ(Pixels(ErrorMap(estimate, truth, &mask)), (std::vector<Rgb>{err1, halved, black, black, err1, halved}));
}

TEST(ErrorMapTest, AtTheGroundTruthsSize) {
  // D = [2] enlarged by 2 is 4 everywhere; G = [4 5; 7 16]: errors 0, 1 (1/3), 3 (1), 12 (4).
  DisparityImage truth(2, 2);
  truth.values = {4, 5, 7, 16};
  const RgbImage map = ErrorMap(Row({2}), truth, nullptr);
  ASSERT_EQ(map.rows, 2);
  ASSERT_EQ(map.columns, 2);
  EXPECT_EQ(Pixels(map), (std::vector<Rgb>{{49, 54, 149}, {171, 217, 233}, {254, 224, 144}, {244, 109, 67}}));
  EXPECT_THROW(ErrorMap(Row({2}), DisparityImage(3, 3), nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace vora

namespace vora {
namespace {

TEST(ValidColourRangeTest, SpansThe1stTo99thPercentileInWholeNumbers) {
  DisparityImage hundred(10, 10);
  for (int i = 0; i < 100; ++i) hundred.values[std::size_t(i)] = float(99 - i);  // any order
  EXPECT_EQ(ValidColourRange(hundred, 32).lo, 0);
  EXPECT_EQ(ValidColourRange(hundred, 32).hi, 98);
  // Values without a disparity do not count; halves round away from zero.
  DisparityImage holes(1, 5);
  holes.values = {2.5f, std::numeric_limits<float>::quiet_NaN(), 7.4f, -std::numeric_limits<float>::infinity(), 4.0f};
  const ColourRange span = ValidColourRange(holes, 32);
  EXPECT_EQ(span.lo, 3);  // rank ceil(0.01 x 3) = 1: 2.5
  EXPECT_EQ(span.hi, 7);  // rank ceil(0.99 x 3) = 3: 7.4
  DisparityImage flat(2, 2);
  flat.values = {5, 5, 5, 5};
  EXPECT_EQ(ValidColourRange(flat, 32).hi, 6);
  DisparityImage none(1, 2);
  none.values = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
  EXPECT_EQ(ValidColourRange(none, 32).lo, -31);
  EXPECT_EQ(ValidColourRange(none, 32).hi, 32);
}

}  // namespace
}  // namespace vora
