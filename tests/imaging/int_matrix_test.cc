// SPDX-License-Identifier: Apache-2.0
#include "imaging/int_matrix.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace vora {
namespace {

// Checks that IntMatrix starts zeroed, stores its rows one after another in memory, copies by
// value and refuses negative sizes.
TEST(IntMatrixTest, NewMatrixIsZeroWithRowsOfContiguousColumns) {
  IntMatrix m(3, 5);
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m.columns(), 5);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(m[r][c], 0);
  }
  m[2][4] = std::numeric_limits<std::int32_t>::min();
  m[1][0] = 7;
  // Row 1 begins exactly five elements, one column count, after row 0, so no padding separates the
  // rows.
  EXPECT_EQ(&m[1][0], &m[0][0] + 5);
  EXPECT_EQ(m[2][4], std::numeric_limits<std::int32_t>::min());
}

TEST(IntMatrixTest, CopiesAreIndependentAndCompareByContent) {
  IntMatrix a(2, 2);
  a[0][1] = 9;
  IntMatrix b = a;
  EXPECT_EQ(a, b);
  b[0][1] = 10;
  EXPECT_EQ(a[0][1], 9);
  EXPECT_NE(a, b);
  // Both hold six zeros, so only the shape can tell them apart.
  EXPECT_NE(IntMatrix(2, 3), IntMatrix(3, 2));
}

TEST(IntMatrixTest, NegativeSizesAreRefused) {
  EXPECT_THROW(IntMatrix(-1, 4), std::invalid_argument);
  EXPECT_THROW(IntMatrix(4, -1), std::invalid_argument);
  EXPECT_NO_THROW(IntMatrix(0, 0));
}

}  // namespace
}  // namespace vora
