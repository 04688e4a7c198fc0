// SPDX-License-Identifier: Apache-2.0
#include "imaging/psnr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "imageio/psnr_text.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

constexpr std::uint64_t kWindow = 255 * 255;

// A measured plane whose squared differences from an all-zero reference sum to `sum` over the compared
// window: greedy squares, largest first, one pixel each.
ImagePlane WithSquaredSum(std::uint64_t sum) {
  ImagePlane plane{};
  std::size_t pixel = 0;
  while (sum > 0) {
    std::uint64_t d =
        std::min<std::uint64_t>(255, static_cast<std::uint64_t>(std::sqrt(static_cast<double>(sum))));
    while (d * d > sum) --d;
    plane[pixel / 255 * IMAGE_SIDE + pixel % 255] = static_cast<std::uint8_t>(d);
    sum -= d * d;
    ++pixel;
  }
  return plane;
}

TEST(ComputePsnrTest, SinglePrecisionStepsGiveTheseDigits) {
  struct Case {
    const char* name;
    std::uint64_t sum;
    const char* expected;
  };
  const Case cases[] = {
      {"mse 1", kWindow, "48.13080"},
      {"mse 2", 2 * kWindow, "45.12050"},
      {"mse 4: single precision, not 42.11020", 4 * kWindow, "42.11021"},
      {"mse 5: single precision, not 41.14110", 5 * kWindow, "41.14111"},
      {"mse 10", 10 * kWindow, "38.13080"},
      {"mse 100", 100 * kWindow, "28.13080"},
      {"remainder dropped: 2 * 65025 - 1 is mse 1", 2 * kWindow - 1, "48.13080"},
      {"one pixel off by 255 is exactly mse 1", kWindow, "48.13080"},
      {"below one window's worth is mse 0", kWindow - 1, "inf"},
      {"identical", 0, "inf"},
  };
  const ImagePlane zero{};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPsnrValue(ComputePsnr(zero, WithSquaredSum(c.sum))), c.expected) << c.name;
  }
}

// The values above come out the same whether rmse is rounded to single precision or kept in double.
// These do not: among all 65025 whole-number mse values, these are some where only the single-precision
// rmse gives the digits shown (found once by running both forms over every value).
TEST(ComputePsnrTest, SinglePrecisionRmseDecidesTheFifthDecimal) {
  struct Case {
    std::uint64_t mse;
    const char* expected;
    const char* withDoubleRmse;  // what keeping rmse in double precision would show
  };
  const Case cases[] = {
      {57, "30.57206", "30.57205"},
      {106, "27.87774", "27.87775"},
      {139, "26.70065", "26.70066"},  // also what double precision throughout would show
      {280, "23.65923", "23.65922"},  // likewise
  };
  const ImagePlane zero{};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPsnrValue(ComputePsnr(zero, WithSquaredSum(c.mse * kWindow))), c.expected)
        << "mse " << c.mse << ", not " << c.withDoubleRmse;
    EXPECT_EQ(FormatPsnrValue(PsnrOfMeanSquaredError(static_cast<double>(c.mse))), c.expected) << c.mse;
  }
}

TEST(ComputePsnrTest, EveryPixelOffByOneIsMseOne) {
  const ImagePlane reference = test_support::RandomTexture(41);
  ImagePlane measured = reference;
  for (std::uint8_t& v : measured) v = static_cast<std::uint8_t>(v == 255 ? 254 : v + 1);
  EXPECT_EQ(FormatPsnrValue(ComputePsnr(reference, measured)), "48.13080");
}

TEST(ComputePsnrTest, BlackAgainstWhiteIsZeroEitherWay) {
  const ImagePlane black = test_support::UniformPlane(0);
  const ImagePlane white = test_support::UniformPlane(255);
  EXPECT_EQ(ComputePsnr(black, white), 0.0f);
  EXPECT_EQ(ComputePsnr(white, black), 0.0f);
  EXPECT_EQ(FormatPsnrValue(ComputePsnr(white, black)), "0.00000");
}

TEST(ComputePsnrTest, RowAndColumn255AreNeverCompared) {
  const ImagePlane reference = test_support::RandomTexture(42);
  ImagePlane measured = reference;
  for (int i = 0; i < IMAGE_SIDE; ++i) {
    measured[static_cast<std::size_t>(255 * IMAGE_SIDE + i)] ^= 0xFF;
    measured[static_cast<std::size_t>(i * IMAGE_SIDE + 255)] ^= 0xFF;
  }
  EXPECT_EQ(ComputePsnr(reference, measured), std::numeric_limits<float>::infinity());
}

TEST(MeanSquaredErrorTest, WholeNumberOverTheWindow) {
  struct Case {
    const char* name;
    std::uint64_t sum;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"identical", 0, 0},
      {"one below a window's worth drops to 0", kWindow - 1, 0},
      {"one pixel off by 255", kWindow, 1},
      {"remainder dropped", 5 * kWindow - 1, 4},
      {"all 0 against all 255", kWindow * kWindow, kWindow},
  };
  const ImagePlane zero{};
  for (const Case& c : cases) {
    const ImagePlane measured = WithSquaredSum(c.sum);
    EXPECT_EQ(MeanSquaredError(zero, measured), c.expected) << c.name;
    EXPECT_EQ(ComputePsnr(zero, measured), PsnrOfMeanSquaredError(static_cast<double>(c.expected))) << c.name;
  }
  const ImagePlane texture = test_support::RandomTexture(43);
  ImagePlane edges = texture;
  edges[static_cast<std::size_t>(255 * IMAGE_SIDE + 7)] ^= 0xFF;
  EXPECT_EQ(MeanSquaredError(texture, edges), 0u) << "row 255 is not compared";
}

// A mean over several images need not be whole; it takes the same single-precision steps.
TEST(MeanSquaredErrorTest, FractionalMseTakesTheSameSteps) {
  EXPECT_EQ(FormatPsnrValue(PsnrOfMeanSquaredError(0.5)), "51.14111") << "double throughout gives 51.14110";
  EXPECT_EQ(FormatPsnrValue(PsnrOfMeanSquaredError(2.5)), "44.15140");
  EXPECT_EQ(PsnrOfMeanSquaredError(0.0), std::numeric_limits<float>::infinity());
}

TEST(FormatPsnrTest, MessageText) {
  EXPECT_EQ(FormatPsnrResult(ComputePsnr(ImagePlane{}, WithSquaredSum(4 * kWindow))),
            "psnr은 : 42.11021 DB 입니다.");
  EXPECT_EQ(FormatPsnrResult(std::numeric_limits<float>::infinity()), "psnr은 : inf DB 입니다.");
}

}  // namespace
}  // namespace vora

namespace vora {
namespace {

// Images of any size: the sum over all but the last row and column, divided by (R-1)(C-1), remainder
// dropped.
TEST(ImagePsnrTest, ComparesAllButTheLastRowAndColumnOfAnySize) {
  struct Case {
    const char* name;
    int rows, columns;
    std::vector<std::uint8_t> reference, measured;
    std::optional<std::uint64_t> mse;  // none: no PSNR
  };
  const Case cases[] = {
      // 3 x 4: 6 pixels compared; one off by 5 gives 25 / 6 = 4.
      {"one pixel off", 3, 4, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       {10, 10, 15, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 4},
      // The last column and the last row differ by 255 everywhere: never compared.
      {"last row and column", 3, 4, {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      // 2 x 2: one pixel compared.
      {"one pixel compared", 2, 2, {0, 9, 9, 9}, {3, 0, 0, 0}, 9},
      {"one row", 1, 5, {0, 0, 0, 0, 0}, {9, 9, 9, 9, 9}, std::nullopt},
      {"one column", 4, 1, {0, 0, 0, 0}, {9, 9, 9, 9}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> psnr = ComputeImagePsnr(c.reference, c.measured, c.rows, c.columns);
    ASSERT_EQ(psnr.has_value(), c.mse.has_value()) << c.name;
    if (!c.mse) continue;
    EXPECT_EQ(MeanSquaredError(c.reference, c.measured, c.rows, c.columns), *c.mse) << c.name;
    EXPECT_EQ(*psnr, PsnrOfMeanSquaredError(static_cast<double>(*c.mse))) << c.name;
  }
  const std::vector<std::uint8_t> oneOff = {10, 10, 15, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  EXPECT_EQ(FormatPsnrValue(*ComputeImagePsnr(std::vector<std::uint8_t>(12, 10), oneOff, 3, 4)), "42.11021");
}

// Large images share their rows among threads; the sum is exact, so the count changes nothing.
TEST(ImagePsnrTest, GivesTheSameMseForAnyThreadCount) {
  constexpr int kRows = 1001;
  constexpr int kColumns = 1237;
  std::vector<std::uint8_t> a(kRows * kColumns);
  std::vector<std::uint8_t> b(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<std::uint8_t>(i * 7);
    b[i] = static_cast<std::uint8_t>(i * 13 + i / 977);
  }
  const std::uint64_t alone = MeanSquaredError(a, b, kRows, kColumns, 1);
  for (const int threads : {0, 2, 3, 8}) EXPECT_EQ(MeanSquaredError(a, b, kRows, kColumns, threads), alone);
}

}  // namespace
}  // namespace vora
