// SPDX-License-Identifier: Apache-2.0
// The literal background fill: the rule of FillBackground (imaging/refinement.h) worded pixel by pixel,
// slow on purpose. A pixel without a value is NaN or an infinity.
#pragma once

#include "imaging/image.h"

namespace vora::test_support {

// A copy of `disparity` in which every pixel without a value looks along its row of the original, to
// the left and to the right, for the nearest pixel with a value, and takes the smaller of the two it
// finds, the one it finds when there is only one, and stays as it is when there is none.
DisparityImage LiteralFillBackground(const DisparityImage& disparity);

}  // namespace vora::test_support
