// SPDX-License-Identifier: Apache-2.0
#include "imageio/measure_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace vora {
namespace {

// Checks the text FormatMeasure gives a value: two decimals for the percentage field, three for
// the pixel field, and n/a when there is no value.
TEST(FormatMeasureTest, RoundsTheExactValueWithTiesToEven) {
  const MeasureField& percentage = kMeasureFields[1];  // bad1
  const MeasureField& pixels = kMeasureFields[5];      // avgerr
  struct Case {
    double value;
    const MeasureField& field;
    const char* text;
  };
  const Case cases[] = {
      {3.125, percentage, "3.12"},  {3.375, percentage, "3.38"}, {0.375, percentage, "0.38"},
      {2.675, percentage, "2.67"},  // stored just below 2.675
      {100, percentage, "100.00"},  {0, percentage, "0.00"},     {0.0625, pixels, "0.062"},
      {0.1875, pixels, "0.188"},    {1.3125, pixels, "1.312"},   {12.3456, pixels, "12.346"},
  };
  // 3.125 is exact in binary and lies midway, so it goes to the even 3.12; adding a half and
  // truncating would give 3.13.
  for (const Case& c : cases) EXPECT_EQ(FormatMeasure(c.value, c.field), c.text) << c.value;
  EXPECT_EQ(FormatMeasure(std::nullopt, pixels), "n/a");
}

}  // namespace
}  // namespace vora
