// SPDX-License-Identifier: Apache-2.0
// Deterministic image patterns shared by the tests and the benchmarks.
//
// Every maker returns the same bytes on every platform: the random textures take std::mt19937's raw
// output, whose sequence is fixed, never a std distribution, whose results are not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_store.h"
#include "imaging/int_matrix.h"
#include "imaging/plane.h"

namespace vora::test_support {

// Every pixel `value`.
ImagePlane UniformPlane(std::uint8_t value);

// Independent pseudo-random grey levels: the top byte of each mt19937(seed) output, row-major.
ImagePlane RandomTexture(std::uint32_t seed);

// (c mod 10) * 20 + (r mod 7): repeats every 10 columns, so every shift that is a multiple of 10 matches.
ImagePlane PeriodicPattern();

// (r + c) / 2: grey levels change by at most one per pixel, so neighbouring shifts cost nearly the same.
ImagePlane SmoothGradient();

// out(r, c) = source(r, clamp(c - k, 0, 255)): the content moved k columns to the right (left for k < 0),
// edge columns repeated. As the left image of a pair whose right image is `source`, every block whose
// shifted copy stays inside the image matches at disparity k.
ImagePlane ShiftedBy(const ImagePlane& source, int k);

struct StereoPair {
  std::string name;
  ImagePlane right;
  ImagePlane left;
};

// Patches of 40 x 40 pixels (which no power-of-two block size lines up with), each with its own texture
// (random, uniform, periodic or gradient) and its own shift from -31 to +32 between right and left, so
// that a fault confined to some blocks or some shifts shows on a few blocks.
StereoPair PatchyPair(std::uint32_t seed);

// The pairs of the differential tests, by name: "random" (two independent textures), "uniform",
// "periodic", "shifted" (a texture and its copy moved by +5), "patchy" and "smooth" (a gradient and its
// copy moved by +4).
std::vector<StereoPair> StandardPairs();

// The IMAGE_SIDE x IMAGE_SIDE matrix of a plane.
IntMatrix MatrixOf(ConstPlaneSpan plane);

// A rows x columns matrix with every element `value`.
IntMatrix FilledMatrix(int rows, int columns, std::int32_t value);

// ExtendBorder of the whole image into a new matrix.
IntMatrix PaddedMatrix(const IntMatrix& image, int border);

// The pixel at row r, column c.
inline std::uint8_t PixelAt(ConstPlaneSpan plane, int r, int c) {
  return plane[static_cast<std::size_t>(r * IMAGE_SIDE + c)];
}

// Copies the pair into store.right() and store.left().
void LoadPair(const StereoPair& pair, PlaneStore& store);

// Pairs of any size, for the real-data road.
struct SizedPair {
  std::string name;
  GreyImage right;
  GreyImage left;
};

// PatchyPair's pattern at rows x columns: 40 x 40 patches of random, uniform, periodic ((c mod 10) * 20 +
// r mod 7) or gradient (((r + c) / 2) mod 256) texture, each patch of the left image the right one's
// content moved by its own shift from -(range - 1) to +range, clamped at the image's edges. Named
// "patchy_<columns>x<rows>_r<range>".
SizedPair SizedPatchyPair(int rows, int columns, int range, std::uint32_t seed);

// A new store holding the pair's images, its disparity plane filled with 0x33 and its ivr plane with
// 0x44, so that a byte a run should have left alone shows.
ImageStore StoreOf(const SizedPair& pair);

}  // namespace vora::test_support
