// SPDX-License-Identifier: Apache-2.0
// Disparity colour maps and the ground-truth error map: pure functions shared by vora-cli and the
// desktop program.
//
// Colour maps colour every pixel of a DisparityImage; a pixel without a value (NaN or an infinity) takes
// the map's invalid colour, one that none of the map's own colours comes near: black for jet, whose
// darkest colours are (0, 0, 185) and (114, 0, 0); brown (128, 96, 0) for the maps that reach black or
// near-black themselves: kitti starts at black, grey's low end is near-black and turbo's is (35, 23, 27).
// For kitti, turbo and jet, v = (d - lo) / (hi - lo) in double precision, clamped to [0, 1]; the
// default [lo, hi] is the search range, -(S - 1) to S, so that a colour means the same disparity in
// every run. grey is the rendering of the estimation, DisparityGrey(d, S), and ignores [lo, hi].
//
// The error map colours each pixel of the ground truth's size by KITTI's logarithmic scale of the
// normalised error e' = min(err / 3, 20 x err / |G|) (err / 3 where G = 0), err = |D - G| with D
// enlarged to the ground truth's size as in imaging/evaluate.h. Unknown G is black, and so is a known G
// without an estimate; with a mask, occluded pixels (128) are at half brightness, each channel halved
// and rounded down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "imaging/image.h"

namespace vora {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class ColourMap { kKitti, kTurbo, kJet, kGrey };

// "kitti", "turbo", "jet", "grey"; std::nullopt for any other name.
std::optional<ColourMap> ColourMapFromName(std::string_view name);
std::string_view ColourMapName(ColourMap map);

struct ColourRange {
  double lo = 0;
  double hi = 1;
};

// -(S - 1) to S: the disparities a search of range S can give. Example: S = 32 gives -31 to 32.
ColourRange SearchColourRange(int searchRange);

// The span of a map's own disparities, for a colouring that shows a scene's depths apart: from the 1st
// to the 99th percentile of the finite values (nearest rank: sorted ascending, element ceil(q / 100 x n)
// counting from 1), each rounded to the nearest whole number (halves away from zero); hi is at least
// lo + 1. A map without finite values gives SearchColourRange(searchRange).
// Example: the values 0, 1, ..., 99 give 0 to 98.
ColourRange ValidColourRange(const DisparityImage& disparity, int searchRange);

// The KITTI devkit's map of v in [0, 1]: the colours black, blue, red, magenta, green, cyan, yellow,
// white in bins of 114, 185, 114, 174, 114, 185, 114 thousandths, linear within a bin, each channel
// x 255 truncated. Examples: 0 -> (0, 0, 0); 0.057 -> (0, 0, 127); 1 -> (255, 255, 255).
Rgb KittiColour(double v);

// The degree-5 polynomial approximation of Turbo at v in [0, 1], each channel clamped to [0, 1] and
// rounded to 8 bits. Examples: 0 -> (35, 23, 27); 1 -> (144, 13, 0).
Rgb TurboColour(double v);

// The Middlebury tools' jet colouring. `v` is not clamped: v < 0 is taken as -0.05 and v > 1 as 1.05,
// so values outside the range get colours of their own; then x = v / 1.15 + 0.1 and each channel is
// clamp(round(255 x (1.5 - 4 |x - c|)), 0, 255) for c = 0.75 (red), 0.5 (green), 0.25 (blue).
// Examples: 0.598 -> (250, 255, 5); 2 -> (114, 0, 0).
Rgb JetColour(double v);

// The colour of the pixels without a value under `map`: kInvalidBlack or kInvalidBrown, as above. Brown
// is about the colour farthest (in CIELAB) from all of kitti's, grey's and turbo's colours at once: at
// least 44 units from each (black is 12 from turbo's darkest, brown 60 from jet's nearest).
inline constexpr Rgb kInvalidBlack{0, 0, 0};
inline constexpr Rgb kInvalidBrown{128, 96, 0};
Rgb InvalidColour(ColourMap map);

// Every pixel of `disparity` coloured by `map`, pixels without a value in InvalidColour(map). kitti and turbo take v clamped to [0, 1]; jet takes it
// as JetColour does; grey is DisparityGrey of the disparity rounded to the nearest whole number (halves
// away from zero) and clamped to -(S - 1) to S, so that a run's own disparities give exactly its
// rendering. Throws std::invalid_argument unless lo < hi, both finite, and searchRange >= 1.
RgbImage ColourDisparity(const DisparityImage& disparity, ColourMap map, ColourRange range, int searchRange);

// A rendered grey map (R x C bytes, row-major, the size of `disparity`) in RGB, each pixel its grey but
// those without a value in `disparity`, which take InvalidColour(ColourMap::kGrey): the rendering shown
// with its holes told apart from its darkest disparities. Throws std::invalid_argument when the sizes
// differ.
RgbImage MarkInvalidPixels(std::span<const std::uint8_t> rendered, const DisparityImage& disparity);

// One bin of the error map: normalised errors from `lower` (included) to `upper` (excluded; infinity for
// the last bin).
struct ErrorBin {
  double lower;
  double upper;
  Rgb colour;
};

// The ten bins, from [0, 1/16) in (49, 54, 149) to [16, infinity) in (165, 0, 38): the colour key.
const std::array<ErrorBin, 10>& ErrorMapKey();

// e' = min(err / 3, 20 x err / |truth|), or err / 3 where truth is 0. Example: err 1, truth 10 -> 1/3.
double NormalisedError(double err, double truth);

// The colour of the bin that holds `normalisedError` (>= 0).
Rgb ErrorColour(double normalisedError);

// The error map at the ground truth's size. `mask` may be null. Throws std::invalid_argument with
// CheckEvaluation's sentence when the inputs do not fit.
RgbImage ErrorMap(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask);

}  // namespace vora
