// SPDX-License-Identifier: Apache-2.0
#include "imaging/refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "tests/common/literal_fill.h"

namespace vora {
namespace {

// Checks the background fill, in which a hole takes the smaller of the nearest values to its left
// and right in the same row, or the only one there is, and a row without values stays infinite.
// Hand-written rows hold both FillBackground and the literal fill to that rule; the literal fill
// then gives the expected result on random maps.
constexpr float kInf = std::numeric_limits<float>::infinity();

DisparityImage Row(const std::vector<float>& values) {
  DisparityImage image(1, static_cast<int>(values.size()));
  image.values = values;
  return image;
}

// Bit for bit, so that a NaN left in place compares equal to itself.
bool SameBits(const DisparityImage& a, const DisparityImage& b) {
  // The sizes are compared first, because memcmp reads as many bytes from b as a holds. Bitwise
  // comparison also tells -0 from 0.
  return a.rows == b.rows && a.columns == b.columns &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

// The engine's maps mark "no value" with +infinity (imaging/matching.h); eval's NaN holes are tested
// through Evaluate (tests/imaging/evaluate_test.cc).
struct FillCase {
  const char* name;
  std::vector<float> row;
  std::vector<float> filled;
};

TEST(BackgroundFillTest, Rows) {
  const FillCase cases[] = {
      {"the smaller neighbour, and the one neighbour at each end", {kInf, 4, kInf, kInf, 2, kInf}, {4, 4, 2, 2, 2, 2}},
      {"no holes", {3, 1.5f, 0, -2}, {3, 1.5f, 0, -2}},
      {"negative and zero values are values", {-3, kInf, 0, kInf, 5}, {-3, -3, 0, 0, 5}},
      {"one value", {kInf, kInf, 7, kInf}, {7, 7, 7, 7}},
      {"a single column", {kInf}, {kInf}},
      {"no value at all", {kInf, kInf, kInf}, {kInf, kInf, kInf}},
  };
  for (const FillCase& row : cases) {
    DisparityImage image = Row(row.row);
    FillBackground(image);
    EXPECT_TRUE(SameBits(image, Row(row.filled))) << row.name;
    EXPECT_TRUE(SameBits(test_support::LiteralFillBackground(Row(row.row)), Row(row.filled))) << row.name;
  }
}

TEST(BackgroundFillTest, EqualsTheLiteralFillOnRandomMaps) {
  std::mt19937 random(18);
  std::uniform_real_distribution<float> value(-8, 64);
  for (const auto& [rows, columns, holeShare] : {std::tuple{1, 1, 0.5}, std::tuple{7, 13, 0.3},
                                                std::tuple{16, 40, 0.9}, std::tuple{33, 5, 0.05}}) {
    // A share of 0.9 makes long runs of holes over 40 columns, and 0.05 leaves most rows of 5
    // untouched.
    std::bernoulli_distribution hole(holeShare);
    DisparityImage image(rows, columns);
    for (float& v : image.values) v = hole(random) ? kInf : value(random);
    // Taken before FillBackground, which overwrites the holes in place.
    const DisparityImage expected = test_support::LiteralFillBackground(image);
    FillBackground(image);
    EXPECT_TRUE(SameBits(image, expected)) << columns << " x " << rows;
  }
}

}  // namespace
}  // namespace vora
