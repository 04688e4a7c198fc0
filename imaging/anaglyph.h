// SPDX-License-Identifier: Apache-2.0
// The red-cyan anaglyph of a stereo pair, for looking at a pair through red-cyan glasses before
// estimating: red from the left image, green and blue from the right (the red filter is worn over the
// left eye). Pixel (r, c) of the result is (left(r, c), right(r, c), right(r, c)).
#pragma once

#include "imaging/image.h"
#include "imaging/result.h"

namespace vora {

// Refuses (kInvalidArgument) two images of different sizes or an empty one, with a sentence that gives
// both sizes as columns x rows.
Result<RgbImage> ComposeAnaglyph(const GreyImage& left, const GreyImage& right);

}  // namespace vora
