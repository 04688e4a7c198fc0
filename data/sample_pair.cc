#include "data/sample_pair.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vora::sample {
namespace {

// Changing the seed or the order in which the generator is drawn changes the committed files.
constexpr std::mt19937::result_type SEED = 20240613;

// The background is generated in right-view columns -BACKGROUND_DISPARITY to IMAGE_SIDE - 1: the left
// view's first columns show scene points left of the right view's edge.
constexpr int BACKGROUND_MARGIN = BACKGROUND_DISPARITY;
constexpr int BACKGROUND_COLUMNS = IMAGE_SIDE + BACKGROUND_MARGIN;
constexpr int FOREGROUND_ROWS = FOREGROUND.bottom - FOREGROUND.top;
constexpr int FOREGROUND_COLUMNS = FOREGROUND.right - FOREGROUND.left;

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
std::vector<std::uint8_t> MakeBackground(std::mt19937& random) {
  std::array<Blob, 12> blobs{};
  for (Blob& blob : blobs) {
    blob.row = Draw(random, IMAGE_SIDE);
    blob.column = Draw(random, BACKGROUND_COLUMNS);
    blob.radius = 6 + Draw(random, 15);
    blob.delta = Draw(random, 101) - 50;
  }
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(IMAGE_SIDE) * BACKGROUND_COLUMNS);
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int x = 0; x < BACKGROUND_COLUMNS; ++x) {
      int value = 60 + 3 * Triangle(2 * x + r, 48);
      for (const Blob& blob : blobs) {
        const int dr = r - blob.row;
        const int dc = x - blob.column;
        if (dr * dr + dc * dc <= blob.radius * blob.radius) value += blob.delta;
      }
      value += Draw(random, 41) - 20;
      texture[static_cast<std::size_t>(r) * BACKGROUND_COLUMNS + x] = ToGrey(value);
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
std::vector<std::uint8_t> MakeForeground(std::mt19937& random) {
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(FOREGROUND_ROWS) * FOREGROUND_COLUMNS);
  for (int r = 0; r < FOREGROUND_ROWS; ++r) {
    for (int c = 0; c < FOREGROUND_COLUMNS; ++c) {
      const int dr = r - FOREGROUND_ROWS / 2;
      const int dc = c - FOREGROUND_COLUMNS / 2;
      const int ring = SquareRoot(dr * dr + dc * dc) / 6 % 2;
      const int value = 150 + 60 * ring + Draw(random, 51) - 25;
      texture[static_cast<std::size_t>(r) * FOREGROUND_COLUMNS + c] = ToGrey(value);
    }
  }
  return texture;
}

}  // namespace

int Disparity(Layer layer) {
  return layer == Layer::kForeground ? FOREGROUND_DISPARITY : BACKGROUND_DISPARITY;
}

Layer RightLayer(int r, int c) {
  return FOREGROUND.Contains(r, c) ? Layer::kForeground : Layer::kBackground;
}

Layer LeftLayer(int r, int c) {
  return FOREGROUND.Contains(r, c - FOREGROUND_DISPARITY) ? Layer::kForeground : Layer::kBackground;
}

SamplePair MakeSamplePair() {
  std::mt19937 random(SEED);
  const std::vector<std::uint8_t> background = MakeBackground(random);
  const std::vector<std::uint8_t> foreground = MakeForeground(random);

  // Scene point (r, x) in right-view coordinates of its layer.
  auto backgroundAt = [&](int r, int x) {
    return background[static_cast<std::size_t>(r) * BACKGROUND_COLUMNS + (x + BACKGROUND_MARGIN)];
  };
  auto foregroundAt = [&](int r, int x) {
    return foreground[static_cast<std::size_t>(r - FOREGROUND.top) * FOREGROUND_COLUMNS +
                      (x - FOREGROUND.left)];
  };

  SamplePair pair;
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * IMAGE_SIDE + c;
      pair.right[i] = RightLayer(r, c) == Layer::kForeground ? foregroundAt(r, c) : backgroundAt(r, c);
      pair.left[i] = LeftLayer(r, c) == Layer::kForeground ? foregroundAt(r, c - FOREGROUND_DISPARITY)
                                                           : backgroundAt(r, c - BACKGROUND_DISPARITY);
    }
  }
  return pair;
}

}  // namespace vora::sample
