// SPDX-License-Identifier: Apache-2.0
// A disparity map as a point cloud in the reference camera's frame.
//
// For the pixel at row y, column x with disparity d (a finite value with d + doffs > 0):
//   Z = baseline x focal / (d + doffs),  X = (x - cx) x Z / focal,  Y = (y - cy) x Z / focal,
// computed in double precision and stored as float, in the baseline's unit (millimetres for the
// Middlebury files). X grows to the right, Y downwards, Z away from the camera. Every other pixel (no
// value, or d + doffs <= 0: at or beyond infinity) gives no point. Points are in row-major pixel order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/result.h"

namespace vora {

// The reference camera: focal length and principal point in pixels, the baseline in the unit of the
// cloud, doffs the disparity offset of the two principal points (0 for rectified images sharing one).
struct CameraModel {
  double focal = 0;
  double cx = 0;
  double cy = 0;
  double baseline = 0;
  double doffs = 0;
};

// The image centre, ((columns - 1) / 2, (rows - 1) / 2), the principal point when none is given.
// Example: 640 x 480 gives cx = 319.5, cy = 239.5.
double CentreColumn(int columns);
double CentreRow(int rows);

// Success when the camera can make a cloud; otherwise an Error (kInvalidArgument), one sentence: the focal length and
// the baseline must be positive, every value finite. Example: "the focal length is -5; it must be a positive number".
Status CheckCamera(const CameraModel& camera);

struct CloudPoint {
  float x = 0;
  float y = 0;
  float z = 0;
  std::uint8_t grey = 0;  // the reference image's grey level at the pixel

  friend bool operator==(const CloudPoint&, const CloudPoint&) = default;
};

// The cloud of `disparity`, coloured with `reference`. Throws std::invalid_argument when CheckCamera is
// not empty or the reference image is not the disparity's size.
std::vector<CloudPoint> MakePointCloud(const DisparityImage& disparity, const GreyImage& reference,
                                       const CameraModel& camera);

}  // namespace vora
