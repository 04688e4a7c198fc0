// SPDX-License-Identifier: Apache-2.0
// Ground-truth measures of a disparity map, as the Middlebury and KITTI benchmarks define them.
//
// Inputs are per-pixel disparities (DisparityImage): the estimate D and the ground truth G. A value
// that is NaN or an infinity means "no value": an estimate pixel without a disparity, or a ground-truth
// pixel that is unknown. Every finite value counts, 0 and negative values included. Files that code
// "unknown" otherwise (a KITTI PNG's 0, an 8-bit ground truth's 0) are turned into this convention by
// their readers or by GroundTruthFromGrey below.
//
// Sizes: G is the size of D, or exactly 2 or 4 times it in both directions. Then D is enlarged to G's
// size by nearest neighbour and each disparity multiplied by the factor, as the Middlebury tools do.
//
// The optional mask M is at G's size, with the Middlebury convention: 255 = not occluded,
// 128 = occluded, 0 = no ground truth; any other value makes the mask malformed.
//
// Sets: "all" holds the pixels whose G is known; "nonocc" (only with a mask) those whose G is known and
// whose M is 255. For a set of n pixels, m of them with a valid (finite) estimate, err = |D - G| on
// those m, each measure is:
//   bad-t   100 x (valid pixels with err > t) / n, for t = 0.5, 1, 2, 4
//   invalid 100 x (n - m) / n
//   avgerr  sum(err) / m
//   rms     sqrt(sum(err^2) / m)
//   A-q     the nearest-rank quantile: err sorted ascending, element ceil(q / 100 x m) counting from 1,
//           for q = 50, 90, 95, 99
//   D1      100 x (valid pixels with err > 3 and err > 0.05 x |G|) / n: invalid estimates count as
//           outliers (the KITTI tool fills holes first; our estimates have none)
// n = 0: every measure is absent (n/a). m = 0: bad-t 0, invalid 100, D1 100; avgerr, rms and the
// quantiles absent. Arithmetic is in double precision, sums taken in row-major pixel order.
//
// Dense figures, as the KITTI devkit gives them for a map with holes: the same measures of both sets
// once the estimate (at G's size) has been filled from the background (FillBackground,
// imaging/refinement.h: each hole takes the smaller of the nearest values to its left and right in its
// row), and
// the density, 100 x m / n of "all" before filling. Only a row of the estimate without any value keeps
// holes after filling; they count as invalid there too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image.h"
#include "imaging/result.h"

namespace vora {

inline constexpr std::uint8_t kMaskNonOccluded = 255;
inline constexpr std::uint8_t kMaskOccluded = 128;
inline constexpr std::uint8_t kMaskNoTruth = 0;

// The measures of one set; an absent value is "n/a".
struct SetMeasures {
  std::int64_t n = 0;
  std::optional<double> bad05, bad1, bad2, bad4;
  std::optional<double> invalid;
  std::optional<double> avgerr, rms;
  std::optional<double> a50, a90, a95, a99;
  std::optional<double> d1;

  friend bool operator==(const SetMeasures&, const SetMeasures&) = default;
};

// The measures after n, by the names the benchmarks give them, in the order vora-cli's table, its JSON
// and the Python module list them. bad-t, invalid and D1 are percentages; the others are in pixels.
struct MeasureField {
  const char* name;
  std::optional<double> SetMeasures::*value;
  bool percentage;
};
inline constexpr MeasureField kMeasureFields[] = {
    {"bad0.5", &SetMeasures::bad05, true}, {"bad1", &SetMeasures::bad1, true},
    {"bad2", &SetMeasures::bad2, true},    {"bad4", &SetMeasures::bad4, true},
    {"invalid", &SetMeasures::invalid, true}, {"avgerr", &SetMeasures::avgerr, false},
    {"rms", &SetMeasures::rms, false},     {"A50", &SetMeasures::a50, false},
    {"A90", &SetMeasures::a90, false},     {"A95", &SetMeasures::a95, false},
    {"A99", &SetMeasures::a99, false},     {"D1", &SetMeasures::d1, true},
};

// The measures after background filling.
struct DenseMeasures {
  std::optional<double> density;      // a percentage; absent when "all" is empty
  SetMeasures all;
  std::optional<SetMeasures> nonocc;  // present exactly when a mask was given

  // True when some pixel of "all" had no estimate: only then do the dense figures differ from the
  // others, and the tables for people show them.
  bool HadHoles() const { return density && *density < 100; }
};

struct Measures {
  SetMeasures all;
  std::optional<SetMeasures> nonocc;  // present exactly when a mask was given
  DenseMeasures dense;
};

// The ground truth of an 8-bit image in the older Middlebury convention: value / scale, 0 = unknown
// (NaN). Throws std::invalid_argument for a scale that is not a positive finite number.
// Example: with scale 4, the grey levels 0, 1, 200 give NaN, 0.25, 50.
DisparityImage GroundTruthFromGrey(const GreyImage& grey, double scale);

// The factor (1, 2 or 4) by which an estimate of estimateRows x estimateColumns is enlarged to a ground
// truth of truthRows x truthColumns, or 0 when the sizes do not fit.
int EnlargementFactor(int estimateRows, int estimateColumns, int truthRows, int truthColumns);

// Success when EnlargementFactor is not 0; otherwise an Error with the first sentence of CheckEvaluation's examples.
Status CheckTruthSize(int estimateRows, int estimateColumns, int truthRows, int truthColumns);

// Success when every value of `mask` is 255, 128 or 0; otherwise an Error with the sentence below that names the first
// other value and its place.
Status CheckMaskValues(const GreyImage& mask);

// Success when Evaluate can take these inputs; otherwise an Error (kInvalidArgument), one sentence that says what does
// not fit. Examples: "the ground truth is 640 x 480 pixels but the estimate is 300 x 200 pixels; the ground truth must
// be the estimate's size or exactly 2 or 4 times it"; "the mask is 10 x 10 pixels but the ground truth is 12 x 10
// pixels; they must be the same size"; "the mask has the value 7 at row 3, column 5; a mask holds only 255 (not
// occluded), 128 (occluded) and 0 (no ground truth)". Sizes are given as columns x rows.
Status CheckEvaluation(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask);

// The estimate at the ground truth's size: each pixel (r, c) is factor x estimate(r / factor,
// c / factor); a pixel without a value stays without one. Precondition: factor >= 1 and the enlarged
// size within the limits of image.h.
DisparityImage EnlargeDisparity(const DisparityImage& estimate, int factor);

// The estimate at the ground truth's size: a copy of it when the sizes match, else EnlargeDisparity by
// the factor. Throws std::invalid_argument with CheckEvaluation's sentence when the sizes do not fit.
DisparityImage EstimateAtTruthSize(const DisparityImage& estimate, const DisparityImage& truth);

// Every measure of both sets, as the estimate is and after filling. `mask` may be null (then no nonocc
// set). Throws std::invalid_argument
// with the sentence of CheckEvaluation when that is not empty.
Measures Evaluate(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask);

}  // namespace vora
