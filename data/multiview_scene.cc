// SPDX-License-Identifier: Apache-2.0
#include "data/multiview_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

namespace vora::sample {
namespace {

// Textures are addressed in eighths of a pixel; the lattice of random levels has a point every 3
// pixels and every 3 rows.
constexpr int kEighths = 8;
constexpr int kLatticeStep = 3 * kEighths;
constexpr int kLatticeRowStep = 3;
constexpr std::uint32_t kSeed = 20261225;

struct Layer {
  int top, bottom;    // rows, half-open
  int left8, right8;  // right-view columns in eighths, half-open; the far plane spans every column
  int disparity2;     // d x 2
  int base[3];        // mean level per channel
  int stripe;         // period of the stripe, in eighths
};

// Nearest first. Changing a layer or the draws changes the committed files.
constexpr int kNone = 1 << 24;
constexpr Layer kLayers[] = {
    {110, 230, 150 * kEighths, 250 * kEighths, 46, {190, 120, 70}, 13 * kEighths},
    {40, 200, 60 * kEighths, 180 * kEighths, 29, {80, 170, 120}, 9 * kEighths},
    {0, MULTIVIEW_ROWS, -kNone, kNone, 13, {110, 100, 170}, 21 * kEighths},
};
constexpr int kLayerCount = 3;

// The far plane's texture is needed from the left camera's first column back to its own origin: right
// view columns -d .. columns - 1, and the near ones only inside their rectangles. One lattice over
// columns -32 .. columns + 32 serves all.
constexpr int kLatticeOrigin8 = -32 * kEighths;
constexpr int kLatticeColumns = (MULTIVIEW_COLUMNS + 64) * kEighths / kLatticeStep + 2;
constexpr int kLatticeRows = MULTIVIEW_ROWS / kLatticeRowStep + 2;

struct Textures {
  // [layer][channel][lattice row][lattice column], levels -60..60
  std::vector<int> levels;
  int At(int layer, int channel, int i, int j) const {
    return levels[((static_cast<std::size_t>(layer) * 3 + static_cast<std::size_t>(channel)) * kLatticeRows +
                   static_cast<std::size_t>(i)) *
                      kLatticeColumns +
                  static_cast<std::size_t>(j)];
  }
};

const Textures& SceneTextures() {
  static const Textures textures = [] {
    Textures made;
    made.levels.resize(static_cast<std::size_t>(kLayerCount) * 3 * kLatticeRows * kLatticeColumns);
    std::mt19937 random(kSeed);
    for (int& level : made.levels) level = static_cast<int>(random() % 121) - 60;
    return made;
  }();
  return textures;
}

int Triangle(int phase, int period) {
  const int p = ((phase % period) + period) % period;
  return p < period / 2 ? p : period - p;
}

// The layer's level of one channel at row r and right-view column u8 / 8, rounded to a whole level:
// bilinear value noise in exact integers (weights in 24ths across, 3rds down) and the stripe.
std::uint8_t LayerLevel(int layer, int channel, int r, int u8) {
  const Textures& textures = SceneTextures();
  const int x = u8 - kLatticeOrigin8;
  const int j = x / kLatticeStep;
  const int fx = x % kLatticeStep;
  const int i = r / kLatticeRowStep;
  const int fy = r % kLatticeRowStep;
  const int top = textures.At(layer, channel, i, j) * (kLatticeStep - fx) + textures.At(layer, channel, i, j + 1) * fx;
  const int bottom =
      textures.At(layer, channel, i + 1, j) * (kLatticeStep - fx) + textures.At(layer, channel, i + 1, j + 1) * fx;
  const int denominator = kLatticeStep * kLatticeRowStep;
  const int noise = top * (kLatticeRowStep - fy) + bottom * fy;  // in units of 1 / denominator
  const Layer& l = kLayers[layer];
  // The stripe runs diagonally, 0 to 30 levels; in eighths, so it too is exact at every eighth.
  const int stripe = Triangle(u8 + r * kEighths, l.stripe) * 60 / l.stripe;
  const int scaled = (l.base[channel] + stripe - 15) * denominator + noise;
  // Rounded half up, in integers (the numerator may be negative).
  const int level = static_cast<int>(std::floor((2.0 * scaled + denominator) / (2.0 * denominator)));
  return static_cast<std::uint8_t>(std::clamp(level, 0, 255));
}

std::string PositionText(double position) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", position);
  return text;
}

}  // namespace

std::string MultiviewViewFile(double position) { return "scene_t" + PositionText(position) + ".png"; }

std::string MultiviewDisparityFile(double position) { return "scene_disparity_t" + PositionText(position) + ".pfm"; }

MultiviewFrame RenderMultiview(double position) {
  const int quarters = static_cast<int>(std::lround(position * 4));
  if (quarters < 0 || quarters > 4 || quarters * 0.25 != position) {
    throw std::invalid_argument("the multi-view scene is rendered at multiples of 0.25 from 0 to 1");
  }
  MultiviewFrame frame{RgbImage(MULTIVIEW_ROWS, MULTIVIEW_COLUMNS), DisparityImage(MULTIVIEW_ROWS, MULTIVIEW_COLUMNS)};
  for (int r = 0; r < MULTIVIEW_ROWS; ++r) {
    for (int x = 0; x < MULTIVIEW_COLUMNS; ++x) {
      for (int layer = 0; layer < kLayerCount; ++layer) {
        const Layer& l = kLayers[layer];
        // u = x - t d, in eighths: 8x - quarters x d2 (t = quarters / 4, d = d2 / 2).
        const int u8 = x * kEighths - quarters * l.disparity2;
        if (r < l.top || r >= l.bottom || u8 < l.left8 || u8 >= l.right8) continue;
        for (int channel = 0; channel < 3; ++channel) frame.view.at(r, x, channel) = LayerLevel(layer, channel, r, u8);
        frame.disparity.at(r, x) = static_cast<float>(l.disparity2) / 2.0f;
        break;
      }
    }
  }
  return frame;
}

}  // namespace vora::sample
