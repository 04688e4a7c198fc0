// SPDX-License-Identifier: Apache-2.0
// The multi-view scene: three textured planes at three depths, seen from any position between the two
// cameras, with their true disparities, so that a synthesised intermediate view has a truth to meet.
//
// Positions as in imaging/synthesis.h: t = 0 the right camera, t = 1 the left one. Every plane is
// fronto-parallel with one disparity d; a plane's point at column u of the right view is seen from t at
// column u + t x d, on the same row. The layers, nearest first, in right-view coordinates:
//   near     rows 110-229, columns 150-249, d 23
//   middle   rows 40-199, columns 60-179, d 14.5 (its lower right corner lies behind the near plane)
//   far      everywhere, d 6.5
// Each view pixel (r, x) shows the nearest layer that covers (r, x - t x d) and that layer's colour
// there. Positions are taken in quarters and disparities in halves, so every x - t x d falls on an
// eighth of a pixel, where the textures are defined exactly: smooth colour value noise (random levels
// every 3 pixels, bilinear between them) over a triangle-wave stripe, different per layer and channel.
// Integer arithmetic and the raw output of std::mt19937 only: the same bytes with every compiler.
#pragma once

#include <vector>

#include "imaging/image.h"

namespace vora::sample {

inline constexpr int MULTIVIEW_ROWS = 240;
inline constexpr int MULTIVIEW_COLUMNS = 320;

// The committed views and disparities in data/: MultiviewViewFile(0.5) == "scene_t0.50.png"; the true
// disparities of the two cameras' views are "scene_disparity_t0.00.pfm" (the right view, right(x)
// matches left(x + d)) and "scene_disparity_t1.00.pfm" (the left view, left(x) matches right(x - d)).
inline constexpr double MULTIVIEW_POSITIONS[] = {0.0, 0.25, 0.5, 0.75, 1.0};
std::string MultiviewViewFile(double position);
std::string MultiviewDisparityFile(double position);

struct MultiviewFrame {
  RgbImage view;
  DisparityImage disparity;  // the visible layer's d at every pixel
};

// The scene seen from `position`. Precondition: position is a multiple of 0.25 in [0, 1].
MultiviewFrame RenderMultiview(double position);

}  // namespace vora::sample
