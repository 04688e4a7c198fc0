// The sample stereo pair: a synthetic scene of two depth layers with known disparities.
//
// The scene is a textured background plane and a textured foreground rectangle in front of it. In the
// right view the foreground covers FOREGROUND (rows and columns half-open, right-view coordinates); in
// the left view every layer appears shifted to the right by its disparity:
//   left(r, c) = right(r, c - d)   for every left pixel of a layer with disparity d,
// wherever that scene point is visible in the right view. So the block search, which looks for the
// matching left block to the right of each right block, finds BACKGROUND_DISPARITY on the background
// and FOREGROUND_DISPARITY on the foreground.
//
// Occlusions: in the left view the background strip between the background's and the foreground's
// shift of the rectangle's left edge (left columns 84 to 91 over the foreground rows) and the first
// BACKGROUND_DISPARITY columns show background that the right view never sees; they carry texture of
// their own. The background just right of the rectangle (right columns 176 to 183) is hidden in the
// left view by the shifted foreground.
//
// The textures use integer arithmetic and the raw output of std::mt19937 only, whose sequence the
// language standard fixes, so the planes are the same byte for byte with every compiler and library.
#pragma once

#include "imaging/plane.h"

namespace vora::sample {

inline constexpr int BACKGROUND_DISPARITY = 4;
inline constexpr int FOREGROUND_DISPARITY = 12;

struct Rect {
  int top = 0;     // first row
  int left = 0;    // first column
  int bottom = 0;  // one past the last row
  int right = 0;   // one past the last column
  bool Contains(int r, int c) const { return r >= top && r < bottom && c >= left && c < right; }
};

// The foreground rectangle in the right view.
inline constexpr Rect FOREGROUND{64, 80, 192, 176};

enum class Layer { kBackground, kForeground };

int Disparity(Layer layer);

// The layer that pixel (r, c) of each view shows. Precondition: 0 <= r, c < IMAGE_SIDE.
Layer RightLayer(int r, int c);
Layer LeftLayer(int r, int c);

struct SamplePair {
  ImagePlane right{};
  ImagePlane left{};
};

// The pair, computed afresh on every call; data/right.raw and data/left.raw hold its two planes.
SamplePair MakeSamplePair();

// File names of the committed pair inside data/.
inline constexpr const char* RIGHT_FILE = "right.raw";
inline constexpr const char* LEFT_FILE = "left.raw";

}  // namespace vora::sample
