// SPDX-License-Identifier: Apache-2.0
#include "imaging/point_cloud.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace vora {
namespace {

// Default stream formatting keeps six significant digits and drops trailing zeros, so -5 reads
// "-5" where std::to_string would give "-5.000000".
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

// Dividing by 2.0 keeps the half pixel of an even size: 4 columns give 1.5, not 1.
double CentreColumn(int columns) { return (columns - 1) / 2.0; }
double CentreRow(int rows) { return (rows - 1) / 2.0; }

Status CheckCamera(const CameraModel& camera) {
  // The finite test is needed beside the sign test: NaN <= 0 is false, and so is infinity <= 0.
  if (!std::isfinite(camera.focal) || camera.focal <= 0) {
    return Error::Invalid("the focal length is " + Number(camera.focal) + "; it must be a positive number");
  }
  if (!std::isfinite(camera.baseline) || camera.baseline <= 0) {
    return Error::Invalid("the baseline is " + Number(camera.baseline) + "; it must be a positive number");
  }
  if (!std::isfinite(camera.doffs)) return Error::Invalid("the disparity offset (doffs) must be a finite number");
  if (!std::isfinite(camera.cx) || !std::isfinite(camera.cy))
    return Error::Invalid("the principal point must be finite");
  return {};
}

std::vector<CloudPoint> MakePointCloud(const DisparityImage& disparity, const GreyImage& reference,
                                       const CameraModel& camera) {
  // Checked before the loop, so the divisions by the focal length below cannot meet zero or NaN.
  if (const Status check = CheckCamera(camera); !check) throw std::invalid_argument(check.error().message);
  if (reference.rows != disparity.rows || reference.columns != disparity.columns) {
    throw std::invalid_argument("the reference image is not the size of the disparity map");
  }
  std::vector<CloudPoint> points;
  for (int y = 0; y < disparity.rows; ++y) {
    for (int x = 0; x < disparity.columns; ++x) {
      const float d = disparity.at(y, x);
      if (!std::isfinite(d)) continue;
      const double shifted = d + camera.doffs;
      // Zero would divide by zero and a negative sum would put the point behind the camera.
      if (!(shifted > 0)) continue;
      // With baseline 100, focal 500, d 20 and doffs 5, z is 50000 / 25 = 2000; a pixel 10 columns
      // right of cx gets X = 40.
      const double z = camera.baseline * camera.focal / shifted;
      points.push_back({static_cast<float>((x - camera.cx) * z / camera.focal),
                        static_cast<float>((y - camera.cy) * z / camera.focal), static_cast<float>(z),
                        reference.at(y, x)});
    }
  }
  // Skipped pixels leave no placeholder, so a point's index does not give its pixel.
  return points;
}

}  // namespace vora
