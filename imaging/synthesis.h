// SPDX-License-Identifier: Apache-2.0
// Intermediate views: the view from any point between the two cameras, by forward warping both views with
// a depth test, blending them, and filling what neither sees (depth-image-based rendering).
//
// Position. t in [0, 1]: t = 0 is the right camera, t = 1 the left camera, t = 0.5 the middle.
// Disparities are per-pixel maps (DisparityImage, imaging/image.h) of each view in its own reference's
// convention (imaging/stereo.h): the right view's map says right(x) matches left(x + d), the left view's
// map says left(x) matches right(x - d); a scene point has the same positive d in both. A value that is
// NaN or an infinity is "no value": that pixel warps nothing. So, at position t,
//   a right-view pixel at column x lands at column x + t * d,
//   a left-view pixel at column x lands at column x - (1 - t) * d,
// and both land where the scene point is seen from t. Rows never change (rectified views).
//
// The steps, each a function below that works on one row, in this order:
//  1. DropEdgeBand (optional, off by default): on each view's map, the k pixels on the foreground side
//     of every depth edge lose their disparity, so that the mixed pixels along an object's contour do
//     not warp (they would leave a ghost contour of foreground colour over the background).
//  2. WarpRow: every pixel with a disparity goes to the nearest whole column of its target (the target
//     rounded half up: floor(x' + 0.5)); a target outside the row is dropped. Where several pixels land
//     on one column, the one with the larger disparity (nearer the cameras) wins (two pixels of equal
//     disparity never meet: their targets are a column apart). Nearest-pixel splatting, not two-pixel
//     weights: a colour is never a mix of two surfaces that met at one column, and the blend below
//     already mixes the two views.
//  3. CloseCracks: an empty column whose two row neighbours are filled and lie on one surface (their
//     disparities at most `depthJump` apart) takes their mean (colour rounded half up, disparity exact):
//     the one-pixel cracks that rounding opens inside a stretched surface. Done on each warped view before
//     the blend, so that a crack in the nearer surface of one view does not let the other view's farther
//     surface show through it.
//  4. BlendRows: where both warped views have a pixel and their disparities are at most `depthJump`
//     apart, the colour is (1 - t) x right + t x left rounded half up, each channel, and the disparity
//     the same mix; where they are farther apart, the nearer (larger disparity) pixel alone; where only
//     one view has a pixel, that one; where neither has, a hole.
//  5. FillHoles (unless `fillHoles` is off): each run of holes in a row takes the colour and the
//     disparity of its valid row neighbour with the smaller disparity (the background: a disocclusion
//     uncovers what lies behind); the left neighbour on a tie or when only it exists, the right one when
//     only it exists; a row with no valid pixel keeps the marker. Without filling, holes keep the marker
//     value `holeValue` in every channel.
// Grey views give a grey view and colour views a colour view, channel by channel with one warp; the
// disparities are the grey estimation's. Rows are independent: SynthesizeView shares them among threads
// and its result does not depend on how many.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/result.h"
#include "imaging/stereo.h"

namespace vora {

struct SynthesisOptions {
  double position = 0.5;  // t, from 0 (the right camera) to 1 (the left camera)
  // Two disparities more than this many pixels apart lie on different surfaces: the blend's threshold,
  // the crack step's test and the edge band's depth edge.
  float depthJump = 1.0f;
  bool fillHoles = true;
  std::uint8_t holeValue = 0;  // the holes' value in every channel when they are not filled
  int edgeBand = 0;            // k: pixels dropped on the foreground side of every depth edge; 0: none
  int threads = 0;             // at most this many threads; 0: one per core
};

// Success when t is a position (0 to 1), else an Error with CheckSynthesis's first sentence below.
Status CheckPosition(double position);

// Success, or an Error with the sentence of CheckSynthesis about the options alone: the position, the band, the
// jump, the threads.
Status CheckSynthesisOptions(const SynthesisOptions& options);

// Success when a synthesis of these inputs can run; otherwise an Error (kInvalidArgument), one sentence. Sizes as
// columns x rows:
// - "position 1.5 is outside 0 to 1: 0 is the right camera, 1 the left camera"
// - "the right view is 320 x 240 pixels but the left view is 300 x 240 pixels; both views need the same
//   size" (images)
// - "the right disparities are 100 x 50 pixels but the views are 320 x 240 pixels; the disparities need
//   the views' size" (also "left")
// - "no disparities: give the right view's, the left view's or both"
// - "edge band -1 is not admissible; give 0 (none) or more pixels", "depth jump -1 is not admissible;
//   give 0 or more pixels", "threads -1 is not admissible; give 0 (one per core) or more".
// A missing map is an empty DisparityImage.
Status CheckSynthesis(int rightRows, int rightColumns, int leftRows, int leftColumns,
                      const DisparityImage& rightDisparity, const DisparityImage& leftDisparity,
                      const SynthesisOptions& options);

template <int Channels>
struct SynthesisResult {
  BasicImage<std::uint8_t, Channels> view;
  GreyImage holes;             // 255 where neither view reached (before filling), 0 elsewhere
  std::int64_t holeCount = 0;  // the 255 pixels of `holes`
};

// The steps above on whole views. Either map may be empty: then only the other view warps (at t = 0 a
// right view with its map is itself wherever its map has values). Throws std::invalid_argument with
// CheckSynthesis's sentence when that is not empty. Instantiated for grey (1) and RGB (3).
template <int Channels>
SynthesisResult<Channels> SynthesizeView(const BasicImage<std::uint8_t, Channels>& right,
                                         const BasicImage<std::uint8_t, Channels>& left,
                                         const DisparityImage& rightDisparity, const DisparityImage& leftDisparity,
                                         const SynthesisOptions& options);

// The per-pixel disparities of both views, as the estimation gives them.
struct ViewDisparities {
  DisparityImage right;  // right(x) matches left(x + d)
  DisparityImage left;   // left(x) matches right(x - d)
};

// EstimateStereo on the pair with the right reference and again with the left one (options.reference is
// not read), and PerPixelDisparity of each: the maps SynthesizeView takes. Throws std::invalid_argument
// with CheckStereoOptions's sentence, or when the images differ in size. Example: a texture and its
// copy moved 4 columns give 4 on both maps wherever a block's match lies inside the image.
ViewDisparities EstimateViewDisparities(const GreyImage& right, const GreyImage& left, const StereoOptions& options);

// One warped (or blended) row: `channels` bytes a column and a disparity a column, NaN where the column
// is empty. Columns of an empty place hold 0.
struct ViewRow {
  int channels = 1;
  std::vector<std::uint8_t> values;  // columns x channels
  std::vector<float> disparity;      // columns

  int columns() const { return static_cast<int>(disparity.size()); }
  bool filled(int c) const { return std::isfinite(disparity[static_cast<std::size_t>(c)]); }
  // Makes the row `columns` wide, every column empty.
  void Reset(int columns, int channelCount);
};

// The shift factor of each view at position t: t for the right view, -(1 - t) for the left one, so that
// a pixel at x with disparity d lands at x + factor x d.
double RightShift(double position);
double LeftShift(double position);

// Step 1 on one row: `out` is `disparity` except that for every pair of neighbours (c, c + 1) whose
// values are both finite and more than depthJump apart, the `band` columns from the larger (nearer) one
// away from the edge become NaN. Edges are found on `disparity`, never on the band already dropped.
// Precondition: out.size() == disparity.size().
void DropEdgeBand(std::span<const float> disparity, int band, float depthJump, std::span<float> out);

// Step 2: the row of `channels`-byte pixels warped by shift x disparity into `out` (reset to the row's
// width).
void WarpRow(std::span<const std::uint8_t> pixels, int channels, std::span<const float> disparity, double shift,
             ViewRow& out);

// Step 3, in place.
void CloseCracks(ViewRow& row, float depthJump);

// Step 4: `out` takes the blend of two warped rows of one width and channel count (either may be empty,
// columns() == 0: then `out` is a copy of the other).
void BlendRows(const ViewRow& right, const ViewRow& left, double position, float depthJump, ViewRow& out);

// Step 5, in place; returns the holes found (the empty columns before filling). `holeMask`, when not
// empty, gets 255 at each hole and 0 elsewhere (its size is the row's width). With fill off the holes
// take holeValue and stay NaN.
int FillHoles(ViewRow& row, bool fill, std::uint8_t holeValue, std::span<std::uint8_t> holeMask);

}  // namespace vora
