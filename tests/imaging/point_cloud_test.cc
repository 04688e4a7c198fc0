// SPDX-License-Identifier: Apache-2.0
#include "imaging/point_cloud.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/common/status_message.h"

namespace vora {
namespace {

// Checks how a disparity image and its grey reference become a list of points, and which cameras
// are refused. One test compares a whole 2 x 3 cloud with values worked out by hand; the other
// takes the centre helpers, then the sentences of CheckCamera, then the exceptions of
// MakePointCloud.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PointCloudTest, EveryPixelInFrontOfTheCamera) {
  // f = 2, B = 10, doffs = 1, principal point (1, 0.5).
  const CameraModel camera{2, 1, 0.5, 10, 1};
  DisparityImage disparity(2, 3);
  disparity.values = {4, -1, kNaN,  // Z = 20 / 5 = 4; d + doffs = 0: none; no value: none
                      1, -2, 9};    // Z = 10; d + doffs < 0: none; Z = 2
  GreyImage reference(2, 3);
  reference.values = {10, 20, 30, 40, 50, 60};
  const std::vector<CloudPoint> expected = {
      {-2, -1, 4, 10},     // X = (0 - 1) x 4 / 2, Y = (0 - 0.5) x 4 / 2
      {-5, 2.5f, 10, 40},  // X = (0 - 1) x 10 / 2, Y = (1 - 0.5) x 10 / 2
      {1, 0.5f, 2, 60},    // X = (2 - 1) x 2 / 2, Y = (1 - 0.5) x 2 / 2
  };
  // Points are expected row by row, and the comparison is exact: focal length times baseline is
  // 20, and the disparities are chosen so that each quotient is a whole number.
  EXPECT_EQ(MakePointCloud(disparity, reference, camera), expected);
}

TEST(PointCloudTest, CentreAndBadCameras) {
  // Pixel centres lie on whole coordinates, so the centre of n columns is (n - 1) / 2.
  EXPECT_EQ(CentreColumn(640), 319.5);
  EXPECT_EQ(CentreRow(480), 239.5);
  EXPECT_EQ(CentreColumn(1), 0);
  struct Case {
    CameraModel camera;
    const char* problem;
  };
  const Case cases[] = {
      {{2, 0, 0, 10, 0}, ""},
      {{-5, 0, 0, 10, 0}, "the focal length is -5; it must be a positive number"},
      {{0, 0, 0, 10, 0}, "the focal length is 0; it must be a positive number"},
      {{2, 0, 0, -0.5, 0}, "the baseline is -0.5; it must be a positive number"},
      {{2, 0, 0, 10, std::numeric_limits<double>::infinity()}, "the disparity offset (doffs) must be a finite number"},
      {{2, kNaN, 0, 10, 0}, "the principal point must be finite"},
  };
  // A valid camera yields an empty message, as the first case expects.
  for (const Case& c : cases) EXPECT_EQ(test_support::MessageOf(CheckCamera(c.camera)), c.problem) << c.problem;
  EXPECT_THROW(MakePointCloud(DisparityImage(1, 1), GreyImage(1, 1), CameraModel{-5, 0, 0, 10, 0}),
               std::invalid_argument);
  // Both images hold two pixels, so comparing pixel counts alone would not catch the mismatch.
  EXPECT_THROW(MakePointCloud(DisparityImage(1, 2), GreyImage(2, 1), CameraModel{2, 0, 0, 10, 0}),
               std::invalid_argument);
}

}  // namespace
}  // namespace vora
