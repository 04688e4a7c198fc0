// SPDX-License-Identifier: Apache-2.0
#include "tests/common/literal_block_refinement.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace vora::test_support {

// Turns one disparity per block into one per pixel: each pixel tries the distinct values of its
// own and the adjoining blocks and compares windows of the two images, reading the second one d
// columns further right.
DisparityImage LiteralBlockRefinement(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& other,
                                      int rows, int columns, int blockSize, const IntMatrix& blocks) {
  const int b = blockSize;
  // Rounds up so that a partial last block counts: 10 rows in blocks of 4 give 3.
  const int blockRows = (rows + b - 1) / b;
  const int blockColumns = (columns + b - 1) / b;
  const auto pixel = [&](const std::vector<std::uint8_t>& plane, int r, int c) {
    return int{plane[static_cast<std::size_t>(std::clamp(r, 0, rows - 1)) * columns + std::clamp(c, 0, columns - 1)]};
  };
  DisparityImage map(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int p = r / b;
      const int q = c / b;
      std::set<int> candidates;  // ascending
      for (int i = p - 1; i <= p + 1; ++i) {
        for (int j = q - 1; j <= q + 1; ++j) {
          if (i >= 0 && i < blockRows && j >= 0 && j < blockColumns) candidates.insert(blocks[i][j]);
        }
      }
      int best = 0;
      // Minus one marks that nothing has been costed yet. The pixel's own block is always in the
      // grid, so some candidate replaces it.
      long bestCost = -1;
      for (const int d : candidates) {
        long cost = 0;
        for (int i = -2; i <= 2; ++i) {
          for (int j = -2; j <= 2; ++j) cost += std::abs(pixel(reference, r + i, c + j) - pixel(other, r + i, c + j + d));
        }
        if (bestCost < 0 || cost < bestCost) {
          bestCost = cost;
          best = d;
        }
      }
      map.at(r, c) = static_cast<float>(best);
    }
  }
  return map;
}

}  // namespace vora::test_support
