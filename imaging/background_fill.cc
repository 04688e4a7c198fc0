// SPDX-License-Identifier: Apache-2.0
#include "imaging/background_fill.h"

#include <algorithm>
#include <cmath>

namespace vora {

void FillBackground(DisparityImage& disparity) {
  for (int r = 0; r < disparity.rows; ++r) {
    float* row = disparity.row(r);
    // One pass: each run of holes is filled when the value after it is met, or at the row's end.
    int runStart = 0;  // the first hole of the current run
    bool haveLeft = false;
    float left = 0;
    for (int c = 0; c <= disparity.columns; ++c) {
      const bool atEnd = c == disparity.columns;
      if (!atEnd && !std::isfinite(row[c])) continue;
      if (runStart < c && (haveLeft || !atEnd)) {
        const float fill = !haveLeft ? row[c] : atEnd ? left : std::min(left, row[c]);
        std::fill(row + runStart, row + c, fill);
      }
      if (atEnd) break;
      haveLeft = true;
      left = row[c];
      runStart = c + 1;
    }
  }
}

}  // namespace vora
