// SPDX-License-Identifier: Apache-2.0
#include "tests/common/test_images.h"

#include <algorithm>
#include <random>

#include "imaging/border.h"
#include "imaging/estimation.h"

namespace vora::test_support {
namespace {

// Builds reproducible test images and stereo pairs, at the fixed IMAGE_SIDE or at a chosen size,
// and copies them into matrices and stores. The patchy pairs split the image into squares of
// kPatch pixels, draw a texture and a shift for each, paint the right image and then derive the
// left one from it. The sequence of std::mt19937 is fixed by the standard, so a seed settles every
// pixel. The order of the draws is thus part of the result, and moving one changes the images.
constexpr int kPatch = 40;

std::uint8_t& At(ImagePlane& plane, int r, int c) {
  return plane[static_cast<std::size_t>(r * IMAGE_SIDE + c)];
}
std::uint8_t At(const ImagePlane& plane, int r, int c) {
  return plane[static_cast<std::size_t>(r * IMAGE_SIDE + c)];
}

}  // namespace

ImagePlane UniformPlane(std::uint8_t value) {
  ImagePlane plane;
  plane.fill(value);
  return plane;
}

ImagePlane RandomTexture(std::uint32_t seed) {
  std::mt19937 generator(seed);
  ImagePlane plane;
  for (std::uint8_t& pixel : plane) pixel = static_cast<std::uint8_t>(generator() >> 24);
  return plane;
}

ImagePlane PeriodicPattern() {
  ImagePlane plane;
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    // Repeats every 10 columns and every 7 rows, so away from the edges shifts 10 apart match
    // equally well. The largest value is 9 x 20 + 6 = 186, which fits a byte.
    for (int c = 0; c < IMAGE_SIDE; ++c) At(plane, r, c) = static_cast<std::uint8_t>((c % 10) * 20 + r % 7);
  }
  return plane;
}

ImagePlane SmoothGradient() {
  ImagePlane plane;
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    // Rises one level every two columns, so neighbouring shifts are hard to tell apart. The values
    // fit a byte while IMAGE_SIDE is at most 256.
    for (int c = 0; c < IMAGE_SIDE; ++c) At(plane, r, c) = static_cast<std::uint8_t>((r + c) / 2);
  }
  return plane;
}

ImagePlane ShiftedBy(const ImagePlane& source, int k) {
  ImagePlane plane;
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c)
      At(plane, r, c) = At(source, r, std::clamp(c - k, 0, IMAGE_SIDE - 1));
  }
  return plane;
}

StereoPair PatchyPair(std::uint32_t seed) {
  std::mt19937 generator(seed);
  const ImagePlane textures[] = {RandomTexture(seed + 1),
                                 UniformPlane(static_cast<std::uint8_t>(generator() >> 24)),
                                 PeriodicPattern(), SmoothGradient()};
  // Rounded up, so a last, narrower patch covers what is left of the side.
  constexpr int kPatches = (IMAGE_SIDE + kPatch - 1) / kPatch;
  int texture[kPatches][kPatches];
  int shift[kPatches][kPatches];
  for (int i = 0; i < kPatches; ++i) {
    for (int j = 0; j < kPatches; ++j) {
      texture[i][j] = static_cast<int>(generator() % 4);
      // The remainder 0 to 63 becomes a shift from -31 to 32.
      shift[i][j] = static_cast<int>(generator() % 64) - 31;
    }
  }
  StereoPair pair{"patchy", {}, {}};
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c)
      At(pair.right, r, c) = At(textures[texture[r / kPatch][c / kPatch]], r, c);
  }
  // A second pass is needed because a shifted read can land on a column further right or in the
  // next patch, so the right image must be complete first. The shift is that of the patch holding
  // the left pixel.
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      const int k = shift[r / kPatch][c / kPatch];
      At(pair.left, r, c) = At(pair.right, r, std::clamp(c - k, 0, IMAGE_SIDE - 1));
    }
  }
  return pair;
}

std::vector<StereoPair> StandardPairs() {
  const ImagePlane texture = RandomTexture(3);
  const ImagePlane gradient = SmoothGradient();
  std::vector<StereoPair> pairs;
  pairs.push_back({"random", RandomTexture(1), RandomTexture(2)});
  pairs.push_back({"uniform", UniformPlane(100), UniformPlane(100)});
  pairs.push_back({"periodic", PeriodicPattern(), PeriodicPattern()});
  pairs.push_back({"shifted", texture, ShiftedBy(texture, 5)});
  pairs.push_back(PatchyPair(7));
  pairs.push_back({"smooth", gradient, ShiftedBy(gradient, 4)});
  return pairs;
}

IntMatrix MatrixOf(ConstPlaneSpan plane) {
  IntMatrix matrix;
  PlaneToMatrix(plane, matrix);
  return matrix;
}

IntMatrix FilledMatrix(int rows, int columns, std::int32_t value) {
  IntMatrix matrix(rows, columns);
  for (int r = 0; r < rows; ++r) std::fill(matrix[r], matrix[r] + columns, value);
  return matrix;
}

IntMatrix PaddedMatrix(const IntMatrix& image, int border) {
  // The border is added on both sides of each axis, hence twice its width.
  IntMatrix padded(image.rows() + 2 * border, image.columns() + 2 * border);
  ExtendBorder(image, padded, image.rows(), image.columns(), border);
  return padded;
}

void LoadPair(const StereoPair& pair, PlaneStore& store) {
  std::copy(pair.right.begin(), pair.right.end(), store.right().begin());
  std::copy(pair.left.begin(), pair.left.end(), store.left().begin());
}

}  // namespace vora::test_support

namespace vora::test_support {

SizedPair SizedPatchyPair(int rows, int columns, int range, std::uint32_t seed) {
  std::mt19937 generator(seed);
  const std::uint8_t uniform = static_cast<std::uint8_t>(generator() >> 24);
  const int patchRows = (rows + kPatch - 1) / kPatch;
  const int patchColumns = (columns + kPatch - 1) / kPatch;
  std::vector<int> texture(static_cast<std::size_t>(patchRows) * patchColumns);
  std::vector<int> shift(texture.size());
  for (std::size_t i = 0; i < texture.size(); ++i) {
    texture[i] = static_cast<int>(generator() % 4);
    // Gives the 2 x range shifts from -(range - 1) to range, for range 4 those from -3 to 4. The
    // range must be positive, or the remainder divides by zero.
    shift[i] = static_cast<int>(generator() % static_cast<std::uint32_t>(2 * range)) - (range - 1);
  }
  const auto patch = [&](int r, int c) { return static_cast<std::size_t>(r / kPatch) * patchColumns + c / kPatch; };
  SizedPair pair{"patchy_" + std::to_string(columns) + "x" + std::to_string(rows) + "_r" + std::to_string(range),
                 GreyImage(rows, columns), GreyImage(rows, columns)};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      std::uint8_t value = 0;
      switch (texture[patch(r, c)]) {
        // Noise is drawn only for pixels of these patches, row by row, so the traversal order
        // affects the picture.
        case 0: value = static_cast<std::uint8_t>(generator() >> 24); break;
        case 1: value = uniform; break;
        case 2: value = static_cast<std::uint8_t>((c % 10) * 20 + r % 7); break;
        // Larger images take the gradient past 255, where it starts again from 0.
        default: value = static_cast<std::uint8_t>(((r + c) / 2) % 256); break;
      }
      pair.right.at(r, c) = value;
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      pair.left.at(r, c) = pair.right.at(r, std::clamp(c - shift[patch(r, c)], 0, columns - 1));
    }
  }
  return pair;
}

ImageStore StoreOf(const SizedPair& pair) {
  ImageStore store(pair.right.rows, pair.right.columns);
  std::ranges::copy(pair.right.values, store.right().begin());
  std::ranges::copy(pair.left.values, store.left().begin());
  // The output planes start with known, differing bytes, so the content of a byte nobody has
  // written is settled.
  std::ranges::fill(store.disparity(), std::uint8_t{0x33});
  std::ranges::fill(store.ivr(), std::uint8_t{0x44});
  return store;
}

}  // namespace vora::test_support
