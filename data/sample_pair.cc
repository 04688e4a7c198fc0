// SPDX-License-Identifier: Apache-2.0
#include "data/sample_pair.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vora::sample {
namespace {

// Changing a scene's seed or the order in which the generator is drawn changes the committed files.
// The background is generated in right-view columns -backgroundDisparity to columns - 1: the left
// view's first columns show scene points left of the right view's edge.
int BackgroundColumns(const Scene& scene) { return scene.columns + scene.backgroundDisparity; }

struct Blob {
  int row;
  int column;
  int radius;
  int delta;
};

// A draw in [0, count): the raw output reduced by modulo, which is portable where the standard
// distributions are not.
int Draw(std::mt19937& random, int count) {
  return static_cast<int>(random() % static_cast<std::mt19937::result_type>(count));
}

std::uint8_t ToGrey(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// A triangle wave of the given period, 0 up to period / 2 and back.
int Triangle(int phase, int period) {
  const int p = ((phase % period) + period) % period;
  return p < period / 2 ? p : period - p;
}

// Diagonal stripes, a dozen soft-edged blobs and strong pixel noise: the noise makes every block
// unique, the structure makes the picture readable when shown.
std::vector<std::uint8_t> MakeBackground(std::mt19937& random, const Scene& scene) {
  const int backgroundColumns = BackgroundColumns(scene);
  std::array<Blob, 12> blobs{};
  for (Blob& blob : blobs) {
    blob.row = Draw(random, scene.rows);
    blob.column = Draw(random, backgroundColumns);
    blob.radius = 6 + Draw(random, 15);
    blob.delta = Draw(random, 101) - 50;
  }
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(scene.rows) * backgroundColumns);
  for (int r = 0; r < scene.rows; ++r) {
    for (int x = 0; x < backgroundColumns; ++x) {
      int value = 60 + 3 * Triangle(2 * x + r, 48);
      for (const Blob& blob : blobs) {
        const int dr = r - blob.row;
        const int dc = x - blob.column;
        if (dr * dr + dc * dc <= blob.radius * blob.radius) value += blob.delta;
      }
      value += Draw(random, 41) - 20;
      texture[static_cast<std::size_t>(r) * backgroundColumns + x] = ToGrey(value);
    }
  }
  return texture;
}

int SquareRoot(int n) {
  int root = 0;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

// Concentric rings around the rectangle's centre, brighter than the background, with noise.
std::vector<std::uint8_t> MakeForeground(std::mt19937& random, const Scene& scene) {
  const int rows = scene.foreground.bottom - scene.foreground.top;
  const int columns = scene.foreground.right - scene.foreground.left;
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(rows) * columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int dr = r - rows / 2;
      const int dc = c - columns / 2;
      const int ring = SquareRoot(dr * dr + dc * dc) / 6 % 2;
      const int value = 150 + 60 * ring + Draw(random, 51) - 25;
      texture[static_cast<std::size_t>(r) * columns + c] = ToGrey(value);
    }
  }
  return texture;
}

}  // namespace

int Disparity(Layer layer) { return RAW_SCENE.Disparity(layer); }

Layer RightLayer(int r, int c) { return RAW_SCENE.RightLayer(r, c); }

Layer LeftLayer(int r, int c) { return RAW_SCENE.LeftLayer(r, c); }

ScenePair MakeScenePair(const Scene& scene) {
  std::mt19937 random(scene.seed);
  const std::vector<std::uint8_t> background = MakeBackground(random, scene);
  const std::vector<std::uint8_t> foreground = MakeForeground(random, scene);
  const int backgroundColumns = BackgroundColumns(scene);
  const int foregroundColumns = scene.foreground.right - scene.foreground.left;

  // Scene point (r, x) in right-view coordinates of its layer.
  auto backgroundAt = [&](int r, int x) {
    return background[static_cast<std::size_t>(r) * backgroundColumns + (x + scene.backgroundDisparity)];
  };
  auto foregroundAt = [&](int r, int x) {
    return foreground[static_cast<std::size_t>(r - scene.foreground.top) * foregroundColumns +
                      (x - scene.foreground.left)];
  };

  ScenePair pair{GreyImage(scene.rows, scene.columns), GreyImage(scene.rows, scene.columns),
                 DisparityImage(scene.rows, scene.columns), DisparityImage(scene.rows, scene.columns)};
  for (int r = 0; r < scene.rows; ++r) {
    for (int c = 0; c < scene.columns; ++c) {
      const Layer right = scene.RightLayer(r, c);
      const Layer left = scene.LeftLayer(r, c);
      pair.right.at(r, c) = right == Layer::kForeground ? foregroundAt(r, c) : backgroundAt(r, c);
      pair.left.at(r, c) = left == Layer::kForeground ? foregroundAt(r, c - scene.foregroundDisparity)
                                                      : backgroundAt(r, c - scene.backgroundDisparity);
      pair.rightDisparity.at(r, c) = static_cast<float>(scene.Disparity(right));
      pair.leftDisparity.at(r, c) = static_cast<float>(scene.Disparity(left));
    }
  }
  return pair;
}

ScenePair WithRadiometry(ScenePair pair, const Radiometry& radiometry) {
  std::mt19937 random(radiometry.seed);
  const std::uint32_t spread = 2 * static_cast<std::uint32_t>(radiometry.noise) + 1;
  for (std::uint8_t& level : pair.left.values) {
    const int noise = radiometry.noise == 0 ? 0 : static_cast<int>(random() % spread) - radiometry.noise;
    const int changed = (level * radiometry.gainPercent + 50) / 100 + radiometry.offset + noise;
    level = static_cast<std::uint8_t>(std::clamp(changed, 0, 255));
  }
  return pair;
}

SamplePair MakeSamplePair() {
  const ScenePair scene = MakeScenePair(RAW_SCENE);
  SamplePair pair;
  std::copy(scene.right.values.begin(), scene.right.values.end(), pair.right.begin());
  std::copy(scene.left.values.begin(), scene.left.values.end(), pair.left.begin());
  return pair;
}

}  // namespace vora::sample
