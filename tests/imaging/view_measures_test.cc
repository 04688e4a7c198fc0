// SPDX-License-Identifier: Apache-2.0
#include "imaging/view_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "tests/common/literal_synthesis.h"
#include "tests/common/status_message.h"

namespace vora {
namespace {

// Checks the measures that compare a synthesized view with the original image: PSNR, with or
// without the holes, and SSIM. PSNR is worked out by hand on tiny images, while SSIM is held
// against a literal version on random and smooth images. RandomImage supplies the random ones, and
// since successive calls draw from one generator, their order decides the contents. Both measures
// return an optional, which is empty when there is nothing to measure.
template <int Channels>
BasicImage<std::uint8_t, Channels> RandomImage(std::mt19937& random, int rows, int columns) {
  BasicImage<std::uint8_t, Channels> image(rows, columns);
  for (std::uint8_t& v : image.values) v = static_cast<std::uint8_t>(random() >> 24);
  return image;
}

TEST(ViewPsnrTest, OverAllPixelsAndOverThoseThatAreNotHoles) {
  GreyImage original(2, 2);
  GreyImage view(2, 2);
  view.values = {10, 0, 0, 0};  // one pixel off by 10: mse 100 / 4 = 25
  EXPECT_NEAR(*ViewPsnr(original, view), 10.0 * std::log10(65025.0 / 25.0), 1e-12);
  // The figure written out as a number does not depend on the formula in the line above, so a slip
  // in that formula would show.
  EXPECT_NEAR(*ViewPsnr(original, view), 34.15140352195873, 1e-12);
  GreyImage holes(2, 2);
  holes.values = {255, 0, 0, 0};
  EXPECT_EQ(*ViewPsnr(original, view, holes), std::numeric_limits<double>::infinity()) << "the hole is left out";
  // Now only the wrong pixel counts, so the mean is 100 / 1 and not 100 / 4.
  holes.values = {0, 255, 255, 255};
  EXPECT_NEAR(*ViewPsnr(original, view, holes), 10.0 * std::log10(65025.0 / 100.0), 1e-12);
  holes.values = {255, 255, 255, 255};
  EXPECT_FALSE(ViewPsnr(original, view, holes)) << "every pixel a hole";

  RgbImage colour(1, 1);
  colour.values = {0, 0, 30};  // mse 900 / 3 = 300: over every channel
  EXPECT_NEAR(*ViewPsnr(RgbImage(1, 1), colour), 10.0 * std::log10(65025.0 / 300.0), 1e-12);

  // The mask still marks all four pixels as holes from the step above.
  const ViewMeasures measures = MeasureView(original, view, holes);
  EXPECT_EQ(measures.holes, 4);
  EXPECT_EQ(measures.pixels, 4);
  EXPECT_FALSE(measures.ssim) << "below 11 x 11";
  EXPECT_THROW(MeasureView(original, GreyImage(2, 3), holes), std::invalid_argument);
  EXPECT_EQ(test_support::MessageOf(CheckViewSize(240, 320, 240, 300)),
            "the original is 320 x 240 pixels but the view is 300 x 240 pixels; they need the same size");
}

TEST(SsimTest, IsTheLiteralDefinition) {
  std::mt19937 random(2004);
  struct Case {
    int rows, columns;
  };
  // 11 x 11 is the smallest size that has a figure; the other two are wide and tall, so swapped
  // rows and columns would show.
  for (const Case size : {Case{11, 11}, Case{16, 20}, Case{23, 12}}) {
    const GreyImage a = RandomImage<1>(random, size.rows, size.columns);
    GreyImage b = a;
    // Half of v plus 0 to 31 is at most 127 + 31 = 158, so the byte does not wrap and b stays
    // related to a.
    for (std::uint8_t& v : b.values) v = static_cast<std::uint8_t>(v / 2u + static_cast<unsigned>(random() >> 27));
    const std::optional<double> literal = test_support::LiteralSsim(a.values, b.values, size.rows, size.columns, 1);
    ASSERT_TRUE(literal);
    EXPECT_NEAR(*Ssim(a, b), *literal, 1e-12) << size.rows << " x " << size.columns;
    // Guards against a figure that is 1 whatever the input.
    EXPECT_LT(*Ssim(a, b), 0.99);

    const RgbImage ca = RandomImage<3>(random, size.rows, size.columns);
    const RgbImage cb = RandomImage<3>(random, size.rows, size.columns);
    EXPECT_NEAR(*Ssim(ca, cb), *test_support::LiteralSsim(ca.values, cb.values, size.rows, size.columns, 3), 1e-12);
  }
  // A smooth pair, far from the random one's near-zero figure.
  GreyImage ramp(12, 14);
  GreyImage brighter(12, 14);
  for (int r = 0; r < 12; ++r) {
    for (int c = 0; c < 14; ++c) {
      // The largest values are 10 x 13 + 11 = 141 and, with the 20 added, 161, so neither ramp
      // wraps. The pair differs only in brightness.
      ramp.at(r, c) = static_cast<std::uint8_t>(10 * c + r);
      brighter.at(r, c) = static_cast<std::uint8_t>(10 * c + r + 20);
    }
  }
  EXPECT_NEAR(*Ssim(ramp, brighter), *test_support::LiteralSsim(ramp.values, brighter.values, 12, 14, 1), 1e-12);
}

TEST(SsimTest, IsExactlyOneForIdenticalImagesAndAbsentBelowTheWindow) {
  std::mt19937 random(1);
  const GreyImage grey = RandomImage<1>(random, 40, 33);
  // Compared without a tolerance: rounding must not push identical images off 1.
  EXPECT_EQ(*Ssim(grey, grey), 1.0);
  const RgbImage colour = RandomImage<3>(random, 17, 64);
  EXPECT_EQ(*Ssim(colour, colour), 1.0);
  // One side below 11 is enough for there to be no figure, whichever side it is.
  EXPECT_FALSE(Ssim(GreyImage(10, 50), GreyImage(10, 50)));
  EXPECT_FALSE(Ssim(GreyImage(50, 10), GreyImage(50, 10)));
  EXPECT_TRUE(Ssim(GreyImage(11, 11), GreyImage(11, 11)));
}

}  // namespace
}  // namespace vora
