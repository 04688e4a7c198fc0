// SPDX-License-Identifier: Apache-2.0
#include "imaging/image.h"

namespace vora {

// Refuses a size by its sides first and its area last. That order keeps the product from
// overflowing: two admitted sides give at most 65535 x 65535, which 64 bits hold. 65535 x 1024
// passes, 65535 x 1025 does not.
Status CheckImageSize(std::int64_t rows, std::int64_t columns) {
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
  if (rows < 1 || columns < 1) return Error::Invalid(size + " is not an image size: each side needs at least 1 pixel");
  if (rows > kMaxImageSide || columns > kMaxImageSide) {
    return Error::TooLarge(size + " is larger than the limit of " + std::to_string(kMaxImageSide) + " pixels a side");
  }
  if (rows * columns > kMaxImagePixels) {
    return Error::TooLarge(size + " is larger than the limit of " + std::to_string(kMaxImagePixels) +
                           " pixels (8192 x 8192)");
  }
  return {};
}

}  // namespace vora
