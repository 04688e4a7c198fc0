// SPDX-License-Identifier: Apache-2.0
#include "tests/common/literal_fill.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vora::test_support {

// Fills the gaps of each row from the nearest finite values on either side.
DisparityImage LiteralFillBackground(const DisparityImage& disparity) {
  DisparityImage filled = disparity;
  for (int r = 0; r < disparity.rows; ++r) {
    for (int c = 0; c < disparity.columns; ++c) {
      if (std::isfinite(disparity.at(r, c))) continue;
      std::optional<float> left;
      // The loop ends once left is set, so a farther value cannot replace the nearest one.
      for (int k = c - 1; k >= 0 && !left; --k) {
        if (std::isfinite(disparity.at(r, k))) left = disparity.at(r, k);
      }
      std::optional<float> right;
      for (int k = c + 1; k < disparity.columns && !right; ++k) {
        if (std::isfinite(disparity.at(r, k))) right = disparity.at(r, k);
      }
      if (left && right) {
        // The smaller disparity belongs to the farther surface: 5, NaN, NaN, 2 becomes 5, 2, 2, 2.
        filled.at(r, c) = std::min(*left, *right);
      } else if (left) {
        filled.at(r, c) = *left;
      } else if (right) {
        filled.at(r, c) = *right;
      }
    }
  }
  return filled;
}

}  // namespace vora::test_support
