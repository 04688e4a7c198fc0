// SPDX-License-Identifier: Apache-2.0
// The anaglyph against a plain loop over a tiny pair, and its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/anaglyph.h"

namespace {

// The two views differ at each of the six pixels, so swapping them would fail everywhere. Values 0
// and 255 show that levels pass through unscaled.
TEST(AnaglyphTest, RedFromTheLeftGreenAndBlueFromTheRight) {
  vora::GreyImage left(2, 3);
  vora::GreyImage right(2, 3);
  left.values = {0, 10, 255, 7, 128, 1};
  right.values = {200, 0, 3, 255, 64, 9};
  const vora::Result<vora::RgbImage> anaglyph = vora::ComposeAnaglyph(left, right);
  // The lines below dereference the result, so a refusal has to stop the test here.
  ASSERT_TRUE(anaglyph.has_value());
  ASSERT_EQ(anaglyph->rows, 2);
  ASSERT_EQ(anaglyph->columns, 3);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(anaglyph->at(r, c, 0), left.at(r, c)) << r << "," << c;
      EXPECT_EQ(anaglyph->at(r, c, 1), right.at(r, c)) << r << "," << c;
      EXPECT_EQ(anaglyph->at(r, c, 2), right.at(r, c)) << r << "," << c;
    }
  // The first and last pixels, written out.
  EXPECT_EQ((std::vector<std::uint8_t>(anaglyph->values.begin(), anaglyph->values.begin() + 3)),
            (std::vector<std::uint8_t>{0, 200, 200}));
  // Channels are interleaved, so the last three values are the pixel at row 1, column 2: left 1,
  // then right 9 twice.
  EXPECT_EQ((std::vector<std::uint8_t>(anaglyph->values.end() - 3, anaglyph->values.end())),
            (std::vector<std::uint8_t>{1, 9, 9}));
}

TEST(AnaglyphTest, RefusesImagesOfDifferentSizesAndEmptyOnes) {
  // The first case has six pixels on both sides, the second differs in columns only, and the third
  // has equal but empty sizes, which an equality check alone would let through.
  const struct {
    vora::GreyImage left, right;
  } cases[] = {{vora::GreyImage(2, 3), vora::GreyImage(3, 2)},
               {vora::GreyImage(2, 3), vora::GreyImage(2, 4)},
               {vora::GreyImage(), vora::GreyImage()}};
  for (const auto& c : cases) {
    const vora::Result<vora::RgbImage> anaglyph = vora::ComposeAnaglyph(c.left, c.right);
    ASSERT_FALSE(anaglyph.has_value());
    EXPECT_EQ(anaglyph.error().code, vora::ErrorCode::kInvalidArgument);
  }
  // The message names the left image first and gives columns before rows.
  EXPECT_EQ(vora::ComposeAnaglyph(vora::GreyImage(2, 3), vora::GreyImage(3, 2)).error().message,
            "an anaglyph needs two images of one size, not 3 x 2 and 2 x 3");
}

}  // namespace
