// SPDX-License-Identifier: Apache-2.0
#include "imaging/border.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imaging/block_search.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

// Checks that extending a border repeats the nearest edge element, so that a padded element equals
// the source element at its position less the border, clamped to the source. Small matrices are
// written out as rows and compared whole, the image geometry is compared with the clamp formula,
// and mismatched sizes must throw and leave the target as it was. The caller makes the target, at
// the source size plus twice the border in each direction, before the call.
IntMatrix FromRows(const std::vector<std::vector<std::int32_t>>& rows) {
  // The first row sets the width, so there must be at least one row, and no later row may be
  // longer or the copy would run past its end.
  IntMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int r = 0; r < m.rows(); ++r) std::copy(rows[r].begin(), rows[r].end(), m[r]);
  return m;
}

// Element (5, 0) comes from source row 5 - 2 = 3, clamped to 1, and column -2, clamped to 0: the
// 4.
TEST(ExtendBorderTest, WorkedExampleTwoByThreeBorderTwo) {
  const IntMatrix source = FromRows({{1, 2, 3}, {4, 5, 6}});
  IntMatrix padded(6, 7);
  ExtendBorder(source, padded, 2, 3, 2);
  EXPECT_EQ(padded, FromRows({{1, 1, 1, 2, 3, 3, 3},
                              {1, 1, 1, 2, 3, 3, 3},
                              {1, 1, 1, 2, 3, 3, 3},
                              {4, 4, 4, 5, 6, 6, 6},
                              {4, 4, 4, 5, 6, 6, 6},
                              {4, 4, 4, 5, 6, 6, 6}}));
}

TEST(ExtendBorderTest, BorderZeroIsACopy) {
  const IntMatrix source = FromRows({{1, -2}, {3, 4}, {5, 6}});
  IntMatrix padded(3, 2);
  ExtendBorder(source, padded, 3, 2, 0);
  EXPECT_EQ(padded, source);
}

TEST(ExtendBorderTest, SinglePixelFillsEverything) {
  const IntMatrix source = FromRows({{-77}});
  IntMatrix padded(7, 7);
  ExtendBorder(source, padded, 1, 1, 3);
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) EXPECT_EQ(padded[r][c], -77) << r << ", " << c;
  }
}

// The system's geometry: every element is the clamped source element, including the probes named
// by row and column; the source stays as it was.
TEST(ExtendBorderTest, ImageGeometryIsClampToEdge) {
  const IntMatrix source = test_support::MatrixOf(test_support::RandomTexture(21));
  const IntMatrix before = source;
  const int side = IMAGE_SIDE + 2 * BORDER_WIDTH;
  IntMatrix padded(side, side);
  ExtendBorder(source, padded, IMAGE_SIDE, IMAGE_SIDE, BORDER_WIDTH);
  struct Probe {
    int row, column, sourceRow, sourceColumn;
  };
  // Probe (100, 351) traces to row 100 - 48 = 52 and column 351 - 48 = 303, clamped to 255.
  const Probe probes[] = {{0, 0, 0, 0},        {351, 0, 255, 0},  {351, 351, 255, 255}, {0, 351, 0, 255},
                          {100, 351, 52, 255}, {30, 200, 0, 152}, {48, 48, 0, 0},       {303, 303, 255, 255}};
  for (const Probe& p : probes) {
    EXPECT_EQ(padded[p.row][p.column], source[p.sourceRow][p.sourceColumn]) << p.row << ", " << p.column;
  }
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      ASSERT_EQ(padded[r][c], source[std::clamp(r - BORDER_WIDTH, 0, IMAGE_SIDE - 1)]
                                    [std::clamp(c - BORDER_WIDTH, 0, IMAGE_SIDE - 1)])
          << r << ", " << c;
    }
  }
  EXPECT_EQ(source, before);
}

TEST(ExtendBorderTest, ValuesBeyondGreyLevelsAreCopiedUnchanged) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const IntMatrix source = FromRows({{kMin, -1}, {1000, kMax}});
  IntMatrix padded(4, 4);
  ExtendBorder(source, padded, 2, 2, 1);
  EXPECT_EQ(
      padded,
      FromRows(
          {{kMin, kMin, -1, -1}, {kMin, kMin, -1, -1}, {1000, 1000, kMax, kMax}, {1000, 1000, kMax, kMax}}));
}

TEST(ExtendBorderTest, MismatchedSizesAreRefusedBeforeWriting) {
  const IntMatrix source(2, 3);
  struct Case {
    const char* reason;
    int rows, columns, border, paddedRows, paddedColumns;
  };
  // Where it can, a case gives the target the size its arguments call for, so the size check alone
  // cannot refuse it: a border of -1 turns 2 x 3 into 0 x 1. The largest int as border does the
  // same in wrapped 32-bit arithmetic, as 2 + 2 x 2147483647 = 2^32 becomes 0 and the columns
  // become 1.
  const Case cases[] = {
      {"padded one row short", 2, 3, 2, 5, 7},
      {"padded one column too many", 2, 3, 2, 6, 8},
      {"no rows", 0, 3, 2, 4, 7},
      {"negative border", 2, 3, -1, 0, 1},
      {"source smaller than rows x columns", 3, 3, 0, 3, 3},
      {"border so large that the size wraps", 2, 3, std::numeric_limits<int>::max(), 0, 1},
  };
  for (const Case& c : cases) {
    IntMatrix padded(c.paddedRows, c.paddedColumns);
    const IntMatrix before = padded;
    EXPECT_THROW(ExtendBorder(source, padded, c.rows, c.columns, c.border), std::invalid_argument)
        << c.reason;
    EXPECT_EQ(padded, before) << c.reason;
  }
}

}  // namespace
}  // namespace vora
