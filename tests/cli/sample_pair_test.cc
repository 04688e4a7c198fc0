// SPDX-License-Identifier: Apache-2.0
#include "data/sample_pair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/int_matrix.h"
#include "imageio/raw_file.h"
#include "tests/cli/test_support.h"

namespace vora::sample {
namespace {

using cli::testing::PlaneBytes;
using cli::testing::ReadBytes;
using cli::testing::RunProgram;
using cli::testing::RunResult;
using cli::testing::SampleFile;
using cli::testing::TempDir;

TEST(SamplePairTest, GeneratorReproducesTheCommittedFiles) {
  TempDir dir;
  const RunResult run = RunProgram(VORA_MAKE_SAMPLE_PAIR_PATH, {dir.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* name : {RIGHT_FILE, LEFT_FILE}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> made = ReadBytes(dir / name);
    EXPECT_EQ(made.size(), static_cast<std::size_t>(PLANE_BYTES));
    EXPECT_TRUE(made == ReadBytes(SampleFile(name))) << "regenerate with: build/bin/vora-make-sample-pair data";
  }
}

// The data contract: every left pixel whose scene point the right view shows is that point,
// left(r, c) = right(r, c - d) with the disparity d of its layer; the occluded ones exist.
TEST(SamplePairTest, EachLayerIsTheRightViewShiftedByItsDisparity) {
  const SamplePair pair = MakeSamplePair();
  int occluded = 0;
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      const Layer layer = LeftLayer(r, c);
      const int source = c - Disparity(layer);
      if (source < 0 || RightLayer(r, source) != layer) {
        ++occluded;
        continue;
      }
      ASSERT_EQ(pair.left[r * IMAGE_SIDE + c], pair.right[r * IMAGE_SIDE + source]) << "row " << r << ", column " << c;
    }
  }
  // The first BACKGROUND_DISPARITY columns, and the strip the foreground uncovers on its left.
  EXPECT_EQ(occluded, BACKGROUND_DISPARITY * IMAGE_SIDE + (FOREGROUND_DISPARITY - BACKGROUND_DISPARITY) *
                                                              (FOREGROUND.bottom - FOREGROUND.top));
}

// End to end through the shipped estimation: every block that lies inside one layer in the right view,
// and whose true match lies inside the same layer and the image in the left view, gets that layer's
// disparity. Blocks on the edges, in the occlusions and beside the image border are not judged.
TEST(SamplePairTest, EstimationFindsTheDisparityOfEachLayer) {
  const auto store = std::make_unique<PlaneStore>();
  ASSERT_TRUE(ReadRawImage(SampleFile(RIGHT_FILE), store->right()));
  ASSERT_TRUE(ReadRawImage(SampleFile(LEFT_FILE), store->left()));
  IntMatrix right(IMAGE_SIDE, IMAGE_SIDE);
  IntMatrix left(IMAGE_SIDE, IMAGE_SIDE);
  PlaneToMatrix(store->right(), right);
  PlaneToMatrix(store->left(), left);

  auto insideOneLayer = [](int blockSize, int top, int leftColumn, Layer layer) {
    const int d = Disparity(layer);
    if (top + blockSize > IMAGE_SIDE || leftColumn + d + blockSize > IMAGE_SIDE) return false;
    for (int r = top; r < top + blockSize; ++r) {
      for (int c = leftColumn; c < leftColumn + blockSize; ++c) {
        if (RightLayer(r, c) != layer || LeftLayer(r, c + d) != layer) return false;
      }
    }
    return true;
  };

  for (const int blockSize : {8, 16, 32}) {
    SCOPED_TRACE("block " + std::to_string(blockSize));
    TempDir out;
    IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
    ASSERT_TRUE(EstimateDisparity(right, left, disparity, IMAGE_SIDE, IMAGE_SIDE, blockSize, BORDER_WIDTH,
                                  SEARCH_RANGE, *store, out.path())
                    .ok());
    int judged[2] = {0, 0};
    for (const Layer layer : {Layer::kBackground, Layer::kForeground}) {
      for (int p = 0; p * blockSize < IMAGE_SIDE; ++p) {
        for (int q = 0; q * blockSize < IMAGE_SIDE; ++q) {
          if (!insideOneLayer(blockSize, p * blockSize, q * blockSize, layer)) continue;
          ++judged[static_cast<int>(layer)];
          EXPECT_EQ(disparity[p][q], Disparity(layer)) << "block row " << p << ", block column " << q;
        }
      }
    }
    // Enough blocks of each layer for the check to mean something.
    EXPECT_GE(judged[0], 20);
    EXPECT_GE(judged[1], 4);
  }
}

}  // namespace
}  // namespace vora::sample
