// SPDX-License-Identifier: Apache-2.0
// The multi-view scene in data/: the committed files are the generator's, its views are each other
// moved by their layers' disparities, and the synthesis of its middle view from the two cameras' views
// meets the rendered one, with the true disparities and with estimated ones.
#include "data/multiview_scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/stereo.h"
#include "imaging/synthesis.h"
#include "imaging/view_measures.h"
#include "tests/common/temporary_folder.h"

namespace vora::sample {
namespace {

std::filesystem::path DataFile(const std::string& name) { return std::filesystem::path(VORA_DATA_DIR) / name; }

TEST(MultiviewSceneTest, TheCommittedFilesAreTheGeneratorsOutput) {
  EXPECT_EQ(MultiviewViewFile(0.25), "scene_t0.25.png");
  EXPECT_EQ(MultiviewDisparityFile(1.0), "scene_disparity_t1.00.pfm");
  for (const double t : MULTIVIEW_POSITIONS) {
    SCOPED_TRACE(t);
    const MultiviewFrame frame = RenderMultiview(t);
    const imageio::ReadResult<imageio::ViewImage> read = imageio::ReadViewImage(DataFile(MultiviewViewFile(t)));
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(read->image.colour == frame.view) << "regenerate with: build/bin/vora-make-sample-pair data";
    if (t == 0.0 || t == 1.0) {
      EXPECT_EQ(test_support::FileBytes(DataFile(MultiviewDisparityFile(t))), imageio::EncodePfm(frame.disparity)->bytes)
          << "regenerate with: build/bin/vora-make-sample-pair data";
    }
  }
}

TEST(MultiviewSceneTest, EachViewShowsTheRightViewsPointsMovedByTheirDisparity) {
  const MultiviewFrame right = RenderMultiview(0.0);
  const MultiviewFrame left = RenderMultiview(1.0);
  // The near plane's shift is whole (23): its texture appears in the left view exactly.
  for (int r = 110; r < 230; ++r) {
    for (int x = 150; x < 250; ++x) {
      if (right.disparity.at(r, x) != 23.0f) continue;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(right.view.at(r, x, k), left.view.at(r, x + 23, k)) << r << " " << x;
    }
  }
  EXPECT_EQ(right.disparity.at(120, 200), 23.0f);
  EXPECT_EQ(right.disparity.at(120, 170), 23.0f) << "the near plane hides the middle one's corner";
  EXPECT_EQ(right.disparity.at(50, 100), 14.5f);
  EXPECT_EQ(right.disparity.at(5, 5), 6.5f);
  EXPECT_EQ(right.disparity.at(50, 70), 14.5f);
  EXPECT_EQ(left.disparity.at(50, 70), 6.5f) << "uncovered beside the middle plane in the left view";
}

// The figures stated in docs/synthesis.md, to a hundredth of a decibel.
struct Figures {
  double psnr;
  double psnrNonHole;
  std::int64_t holes;
  double ssim;
};

void ExpectFigures(const ViewMeasures& measures, const Figures& expected, const std::string& name) {
  EXPECT_NEAR(*measures.psnr, expected.psnr, 0.01) << name;
  EXPECT_NEAR(*measures.psnrNonHole, expected.psnrNonHole, 0.01) << name;
  EXPECT_EQ(measures.holes, expected.holes) << name;
  EXPECT_NEAR(*measures.ssim, expected.ssim, 0.0001) << name;
}

TEST(MultiviewSceneTest, TheViewsBetweenFromTheTrueDisparities) {
  const MultiviewFrame right = RenderMultiview(0.0);
  const MultiviewFrame left = RenderMultiview(1.0);
  struct Case {
    double position;
    int band;
    Figures figures;
  };
  // Nearest-pixel splatting puts each pixel up to half a pixel from its true place; that, on a texture
  // whose levels change by up to 40 a pixel, and not the rendering's rounding, sets these figures. The
  // edge band only costs here: a rendered view has no mixed pixels to drop.
  const Case cases[] = {
      {0.25, 0, {36.72, 36.72, 0, 0.9853}}, {0.5, 0, {35.49, 35.49, 0, 0.9857}}, {0.75, 0, {32.35, 32.35, 0, 0.9767}},
      {0.5, 1, {32.25, 32.25, 0, 0.9797}},  {0.5, 2, {29.39, 29.39, 0, 0.9680}},
  };
  for (const Case& c : cases) {
    SynthesisOptions options;
    options.position = c.position;
    options.edgeBand = c.band;
    const SynthesisResult<3> view = SynthesizeView(right.view, left.view, right.disparity, left.disparity, options);
    ExpectFigures(MeasureView(RenderMultiview(c.position).view, view.view, view.holes), c.figures,
                  "t " + std::to_string(c.position) + " band " + std::to_string(c.band));
  }
}

TEST(MultiviewSceneTest, TheMiddleViewFromEstimatedDisparities) {
  const MultiviewFrame right = RenderMultiview(0.0);
  const MultiviewFrame left = RenderMultiview(1.0);
  const GreyImage greyRight = imageio::GreyOf(right.view);
  const GreyImage greyLeft = imageio::GreyOf(left.view);
  const ViewDisparities maps = EstimateViewDisparities(greyRight, greyLeft, StereoOptions{.blockSize = 8, .range = 32});
  const MultiviewFrame truth = RenderMultiview(0.5);
  // The block method's maps of 8 x 8 blocks: each block edge that cuts a plane's contour warps a strip
  // of the wrong plane, and its uncovered strips are holes. The edge band drops some of those strips.
  const Figures figures[] = {{25.46, 26.33, 2096, 0.8856}, {25.48, 26.70, 2408, 0.8907}, {25.58, 27.08, 2576, 0.8972}};
  SynthesisOptions options;
  for (const int band : {0, 1, 2}) {
    options.edgeBand = band;
    const SynthesisResult<3> view = SynthesizeView(right.view, left.view, maps.right, maps.left, options);
    ExpectFigures(MeasureView(truth.view, view.view, view.holes), figures[band], "band " + std::to_string(band));
  }
}

}  // namespace
}  // namespace vora::sample
