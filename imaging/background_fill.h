// SPDX-License-Identifier: Apache-2.0
// Background filling: the field's interpolation of a sparse disparity map, as the KITTI devkit applies
// it before it measures a map with holes.
//
// Row by row, each pixel without a value (NaN or an infinity) takes the smaller of the nearest values
// to its left and to its right in its row, the one that is further away from the camera; a hole that
// touches the row's first or last column takes the one value it has beside it. A row without any value
// stays as it is. Pixels with a value are never changed.
// Example: the row [inf, 4, NaN, NaN, 2, inf] becomes [4, 4, 2, 2, 2, 2].
#pragma once

#include "imaging/image.h"

namespace vora {

// Fills the holes of `disparity` in place, by the rule above.
void FillBackground(DisparityImage& disparity);

}  // namespace vora
