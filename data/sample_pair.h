// SPDX-License-Identifier: Apache-2.0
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

#include <cstdint>

#include "imaging/image.h"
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

// The same kind of scene at another size: a background layer and a foreground rectangle, each with its
// disparity, textured in the same way from a seed of its own. The 256 x 256 pair above is the scene
// RAW_SCENE; MakeScenePair(RAW_SCENE) gives its planes as images.
struct Scene {
  int rows = 0;
  int columns = 0;
  Rect foreground;  // in the right view
  int backgroundDisparity = 0;
  int foregroundDisparity = 0;
  std::uint32_t seed = 0;

  int Disparity(Layer layer) const {
    return layer == Layer::kForeground ? foregroundDisparity : backgroundDisparity;
  }
  Layer RightLayer(int r, int c) const {
    return foreground.Contains(r, c) ? Layer::kForeground : Layer::kBackground;
  }
  Layer LeftLayer(int r, int c) const {
    return foreground.Contains(r, c - foregroundDisparity) ? Layer::kForeground : Layer::kBackground;
  }
};

inline constexpr Scene RAW_SCENE{IMAGE_SIDE, IMAGE_SIDE, FOREGROUND, BACKGROUND_DISPARITY, FOREGROUND_DISPARITY,
                                 20240613};

// The small non-square PNG pair: 320 x 240, the foreground at disparity 20 on a background at 6, both
// within the default search range of 32.
inline constexpr Scene PNG_SCENE{240, 320, Rect{60, 100, 180, 228}, 6, 20, 20261222};

// The two views and their true disparities: each pixel's layer's disparity, for the right view (the
// raw road's reference: right(x) matches left(x + d)) and for the left view (the benchmarks' convention:
// left(x) matches right(x - d)), on every pixel, occluded ones included.
struct ScenePair {
  GreyImage right;
  GreyImage left;
  DisparityImage rightDisparity;
  DisparityImage leftDisparity;
};

ScenePair MakeScenePair(const Scene& scene);

// Radiometric differences between the two views, as two cameras of one rig show them: the left view's
// grey level g becomes clamp((g x gainPercent + 50) / 100 + offset + n, 0, 255), n drawn for each pixel
// from -noise to noise (the raw output of std::mt19937 with `seed`, modulo 2 noise + 1, in row-major
// order). Integer arithmetic only, so that the pair is the same byte for byte everywhere. The
// disparities do not change: only a cost that looks past absolute grey levels still finds them.
struct Radiometry {
  int gainPercent = 100;
  int offset = 0;
  int noise = 0;
  std::uint32_t seed = 1;
};

// `pair` with its left view changed by `radiometry`.
ScenePair WithRadiometry(ScenePair pair, const Radiometry& radiometry);

// The field's pairs for the benchmarks: the scene's kind at 640 x 480 and 1280 x 960 (foreground
// disparity 48 and 96 on backgrounds at 16 and 32), the left view 20 % brighter, 12 levels darker at the
// base and noisy by +-6 levels.
inline constexpr Scene FIELD_SCENES[] = {{480, 640, Rect{120, 200, 360, 456}, 16, 48, 20261225},
                                         {960, 1280, Rect{240, 400, 720, 912}, 32, 96, 20261226}};
inline constexpr Radiometry FIELD_RADIOMETRY{120, -12, 6, 7};

// File names of the committed PNG pair inside data/, and of its true disparities (PFM).
inline constexpr const char* PNG_RIGHT_FILE = "right_320x240.png";
inline constexpr const char* PNG_LEFT_FILE = "left_320x240.png";
inline constexpr const char* PNG_RIGHT_DISPARITY_FILE = "disparity_right_320x240.pfm";
inline constexpr const char* PNG_LEFT_DISPARITY_FILE = "disparity_left_320x240.pfm";

}  // namespace vora::sample
