// SPDX-License-Identifier: Apache-2.0
// The 320 x 240 PNG sample pair in data/: the committed files are the generator's, the views are each
// other shifted by their layers' disparities, and the engine finds those disparities from either side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "data/sample_pair.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/image_store.h"
#include "imaging/stereo.h"
#include "tests/common/temporary_folder.h"

namespace vora::sample {
namespace {

std::filesystem::path DataFile(const char* name) { return std::filesystem::path(VORA_DATA_DIR) / name; }

TEST(PngSamplePairTest, TheCommittedFilesAreTheGeneratorsOutput) {
  const ScenePair pair = MakeScenePair(PNG_SCENE);
  for (const auto& [name, image] : {std::pair{PNG_RIGHT_FILE, &pair.right}, std::pair{PNG_LEFT_FILE, &pair.left}}) {
    SCOPED_TRACE(name);
    // Pixels, not bytes: another zlib may compress the same pixels differently.
    const imageio::ReadResult<GreyImage> read = imageio::ReadImage(DataFile(name));
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->format, imageio::ImageFormat::kPng);
    EXPECT_TRUE(read->image == *image) << "regenerate with: build/bin/vora-make-sample-pair data";
  }
  for (const auto& [name, image] : {std::pair{PNG_RIGHT_DISPARITY_FILE, &pair.rightDisparity},
                                    std::pair{PNG_LEFT_DISPARITY_FILE, &pair.leftDisparity}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test_support::FileBytes(DataFile(name)), imageio::EncodePfm(*image)->bytes)
        << "regenerate with: build/bin/vora-make-sample-pair data";
  }
}

TEST(PngSamplePairTest, EachLayerIsTheRightViewShiftedByItsDisparity) {
  const Scene& scene = PNG_SCENE;
  const ScenePair pair = MakeScenePair(scene);
  ASSERT_EQ(pair.right.rows, 240);
  ASSERT_EQ(pair.right.columns, 320);
  int occluded = 0;
  for (int r = 0; r < scene.rows; ++r) {
    for (int c = 0; c < scene.columns; ++c) {
      const Layer layer = scene.LeftLayer(r, c);
      const int d = scene.Disparity(layer);
      EXPECT_EQ(pair.leftDisparity.at(r, c), static_cast<float>(d));
      EXPECT_EQ(pair.rightDisparity.at(r, c), static_cast<float>(scene.Disparity(scene.RightLayer(r, c))));
      if (c - d < 0 || scene.RightLayer(r, c - d) != layer) {
        ++occluded;
        continue;
      }
      ASSERT_EQ(pair.left.at(r, c), pair.right.at(r, c - d)) << "row " << r << ", column " << c;
    }
  }
  EXPECT_EQ(occluded, 6 * 240 + (20 - 6) * 120);
}

// Every block that lies inside one layer in the reference view, and whose true match lies inside the
// same layer and the image in the other view, gets that layer's disparity, with either reference.
TEST(PngSamplePairTest, TheEngineFindsTheTrueDisparityFromEitherSide) {
  const Scene& scene = PNG_SCENE;
  const ScenePair pair = MakeScenePair(scene);
  constexpr int kBlock = 16;
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    SCOPED_TRACE(side == ReferenceSide::kRight ? "right reference" : "left reference");
    ImageStore store(scene.rows, scene.columns);
    std::memcpy(store.right().data(), pair.right.values.data(), pair.right.values.size());
    std::memcpy(store.left().data(), pair.left.values.data(), pair.left.values.size());
    const StereoOptions options{kBlock, 32, side, 1};
    const StereoResult result = EstimateStereo(store, options);
    const DisparityImage found = PerPixelDisparity(result, scene.rows, scene.columns, options);
    const DisparityImage& truth = side == ReferenceSide::kRight ? pair.rightDisparity : pair.leftDisparity;

    const bool right = side == ReferenceSide::kRight;
    int judged = 0;
    for (int top = 0; top + kBlock <= scene.rows; top += kBlock) {
      // The grid starts at the left edge with the right reference, at the right edge with the left one.
      for (int start = right ? 0 : scene.columns % kBlock; start + kBlock <= scene.columns; start += kBlock) {
        const Layer layer = right ? scene.RightLayer(top, start) : scene.LeftLayer(top, start);
        const int d = scene.Disparity(layer);
        bool inside = true;
        for (int r = top; r < top + kBlock && inside; ++r) {
          for (int c = start; c < start + kBlock && inside; ++c) {
            const int match = right ? c + d : c - d;
            inside = match >= 0 && match < scene.columns &&
                     (right ? scene.RightLayer(r, c) == layer && scene.LeftLayer(r, match) == layer
                            : scene.LeftLayer(r, c) == layer && scene.RightLayer(r, match) == layer);
          }
        }
        if (!inside) continue;
        ++judged;
        EXPECT_EQ(found.at(top, start), static_cast<float>(d)) << "block at row " << top << ", column " << start;
        EXPECT_EQ(truth.at(top, start), static_cast<float>(d));
      }
    }
    EXPECT_GT(judged, 200);  // of the 15 x 20 blocks
  }
}

}  // namespace
}  // namespace vora::sample
