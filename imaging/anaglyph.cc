// SPDX-License-Identifier: Apache-2.0
#include "imaging/anaglyph.h"

#include <cstddef>
#include <string>

namespace vora {

// Checks the two sizes, then fills an interleaved RGB image in one pass, pixel i of both inputs
// going to bytes 3i to 3i + 2.
Result<RgbImage> ComposeAnaglyph(const GreyImage& left, const GreyImage& right) {
  // The sizes are compared first, so testing left alone for emptiness covers right too.
  if (left.rows != right.rows || left.columns != right.columns || left.empty())
    return Error::Invalid("an anaglyph needs two images of one size, not " + std::to_string(left.columns) + " x " +
                          std::to_string(left.rows) + " and " + std::to_string(right.columns) + " x " +
                          std::to_string(right.rows));
  RgbImage out(left.rows, left.columns);
  const std::size_t count = left.pixelCount();
  for (std::size_t i = 0; i < count; ++i) {
    out.values[3 * i] = left.values[i];
    out.values[3 * i + 1] = right.values[i];
    out.values[3 * i + 2] = right.values[i];
  }
  return out;
}

}  // namespace vora
