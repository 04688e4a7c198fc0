// SPDX-License-Identifier: Apache-2.0
#include "imaging/colour_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imaging/evaluate.h"
#include "imaging/reconstruction.h"

namespace vora {
namespace {

struct Colour {
  double red, green, blue;
};

// The clamp comes first because a fitted polynomial can leave 0 to 1, and a negative value would
// wrap in the cast to a byte.
std::uint8_t Rounded8(double channel) {
  return static_cast<std::uint8_t>(std::lround(255 * std::clamp(channel, 0.0, 1.0)));
}

// The devkit's bins, in thousandths: colour i at the start of bin i, colour i + 1 at its end.
constexpr Colour kKittiColours[8] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1},
                                     {0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}};
// Eight edges bound seven bins of unequal width, so the last usable bin is 6, from 886 to 1000.
constexpr int kKittiBinStarts[8] = {0, 114, 299, 413, 587, 701, 886, 1000};

// Coefficients run from the constant term up to the fifth power, the order Polynomial reads them
// in.
constexpr double kTurboRed[6] = {0.13572138, 4.61539260, -42.66032258, 132.13108234, -152.94239396, 59.28637943};
constexpr double kTurboGreen[6] = {0.09140261, 2.19418839, 4.84296658, -14.18503333, 4.27729857, 2.82956604};
constexpr double kTurboBlue[6] = {0.10667330, 12.64194608, -60.58204836, 110.36276771, -89.90310912, 27.34824973};

double Polynomial(const double (&c)[6], double v) {
  return c[0] + v * (c[1] + v * (c[2] + v * (c[3] + v * (c[4] + v * c[5]))));
}

// A trapezoid around centre: full 255 within 0.125 of it, falling linearly to 0 at a distance of
// 0.375. Clamping after the rounding cuts off the parts above 255 and below 0.
std::uint8_t JetChannel(double x, double centre) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(255 * (1.5 - 4 * std::abs(x - centre))), 0L, 255L));
}

Rgb HalfBrightness(Rgb colour) {
  return {static_cast<std::uint8_t>(colour.red / 2), static_cast<std::uint8_t>(colour.green / 2),
          static_cast<std::uint8_t>(colour.blue / 2)};
}

void SetPixel(RgbImage& image, std::size_t pixel, Rgb colour) {
  image.values[3 * pixel] = colour.red;
  image.values[3 * pixel + 1] = colour.green;
  image.values[3 * pixel + 2] = colour.blue;
}

// Grey depends on the search range alone, not on the colour range. The clamp precedes the rounding
// so that a huge finite disparity still fits an int: with range 32, -50 becomes -31 and 40 becomes
// 32.
Rgb GreyColour(float disparity, int searchRange) {
  const double clamped = std::clamp(static_cast<double>(disparity), -(searchRange - 1.0), static_cast<double>(searchRange));
  const std::uint8_t grey = DisparityGrey(static_cast<int>(std::lround(clamped)), searchRange);
  return {grey, grey, grey};
}

}  // namespace

// Compares against ColourMapName, so each spelling is kept in one place. The match is exact and
// case-sensitive, and a new map must join this list to be found.
std::optional<ColourMap> ColourMapFromName(std::string_view name) {
  for (ColourMap map : {ColourMap::kKitti, ColourMap::kTurbo, ColourMap::kJet, ColourMap::kGrey}) {
    if (ColourMapName(map) == name) return map;
  }
  return std::nullopt;
}

std::string_view ColourMapName(ColourMap map) {
  switch (map) {
    case ColourMap::kKitti: return "kitti";
    case ColourMap::kTurbo: return "turbo";
    case ColourMap::kJet: return "jet";
    case ColourMap::kGrey: return "grey";
  }
  return "";
}

ColourRange SearchColourRange(int searchRange) { return {-(searchRange - 1.0), static_cast<double>(searchRange)}; }

// Finds the bin holding v and blends its two end colours linearly. For v = 0.5 the position is
// 500, in bin 3 (413 to 587), so t is 87/174 = 0.5 and each channel comes to 127.5, stored as 127.
Rgb KittiColour(double v) {
  const double position = 1000 * std::clamp(v, 0.0, 1.0);
  // The search stops at bin 6, so v = 1 gives t = 1 there and ends on white instead of reading
  // past the tables.
  int bin = 0;
  while (bin < 6 && position >= kKittiBinStarts[bin + 1]) ++bin;
  const double t = (position - kKittiBinStarts[bin]) / (kKittiBinStarts[bin + 1] - kKittiBinStarts[bin]);
  const Colour& from = kKittiColours[bin];
  const Colour& to = kKittiColours[bin + 1];
  // The cast truncates, unlike Rounded8, which would turn 127.5 into 128.
  auto channel = [t](double a, double b) { return static_cast<std::uint8_t>((a + t * (b - a)) * 255); };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

// Takes the 1st and 99th percentiles of the finite disparities, rounded to whole numbers, so a few
// outliers do not stretch the colours. With no finite value it falls back to the search range.
ColourRange ValidColourRange(const DisparityImage& disparity, int searchRange) {
  std::vector<float> values;
  values.reserve(disparity.values.size());
  for (const float d : disparity.values)
    if (std::isfinite(d)) values.push_back(d);
  if (values.empty()) return SearchColourRange(searchRange);
  // Nearest rank, counted from 1: of 250 values, q = 1 picks the 3rd smallest and q = 99 the
  // 248th. nth_element only reorders the values, so a second call still sees the same set.
  const auto rank = [&](double q) {
    const double n = static_cast<double>(values.size());
    const std::size_t k = static_cast<std::size_t>(std::max(1.0, std::ceil(q / 100 * n)));
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(k - 1);
    std::nth_element(values.begin(), at, values.end());
    return std::round(static_cast<double>(*at));
  };
  const double lo = rank(1);
  // Keeps the ends apart, as ColourDisparity rejects an empty range: a map that is 7 everywhere
  // gives 7 to 8.
  const double hi = std::max(rank(99), lo + 1);
  return {lo, hi};
}

// Outside 0 to 1 the polynomials run off quickly, hence the clamp of v. Even at v = 1 blue
// evaluates to about -0.026, which Rounded8 turns into 0.
Rgb TurboColour(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return {Rounded8(Polynomial(kTurboRed, v)), Rounded8(Polynomial(kTurboGreen, v)), Rounded8(Polynomial(kTurboBlue, v))};
}

Rgb JetColour(double v) {
  // Values beyond either end get one fixed colour each, distinct from the end itself: below 0 blue
  // is 185, darker than at v = 0, and above 1 red is 114 against 159 at v = 1.
  if (v < 0) v = -0.05;
  if (v > 1) v = 1.05;
  const double x = v / 1.15 + 0.1;  // an asymmetric range that keeps off the darkest blues
  return {JetChannel(x, 0.75), JetChannel(x, 0.5), JetChannel(x, 0.25)};
}

// The KITTI scale itself starts at black, so black could not mark an invalid pixel there; the jet
// scale never reaches black.
Rgb InvalidColour(ColourMap map) {
  switch (map) {
    case ColourMap::kJet: return kInvalidBlack;
    case ColourMap::kKitti:
    case ColourMap::kGrey:
    case ColourMap::kTurbo: return kInvalidBrown;
  }
  return kInvalidBlack;
}

RgbImage ColourDisparity(const DisparityImage& disparity, ColourMap map, ColourRange range, int searchRange) {
  if (!std::isfinite(range.lo) || !std::isfinite(range.hi) || !(range.lo < range.hi)) {
    throw std::invalid_argument("a colour range needs a finite low end below its high end");
  }
  // Below 1 the bounds of GreyColour's clamp would cross. The check applies to every map, though
  // only grey uses the value.
  if (searchRange < 1) throw std::invalid_argument("the search range must be at least 1");
  RgbImage image(disparity.rows, disparity.columns);
  const Rgb invalid = InvalidColour(map);
  for (std::size_t pixel = 0; pixel < disparity.values.size(); ++pixel) {
    const float d = disparity.values[pixel];
    if (!std::isfinite(d)) {
      SetPixel(image, pixel, invalid);
      continue;
    }
    // May fall outside 0 to 1, since range need not cover the data; the colour functions deal with
    // that themselves.
    const double v = (d - range.lo) / (range.hi - range.lo);
    switch (map) {
      case ColourMap::kKitti: SetPixel(image, pixel, KittiColour(v)); break;
      case ColourMap::kTurbo: SetPixel(image, pixel, TurboColour(v)); break;
      case ColourMap::kJet: SetPixel(image, pixel, JetColour(v)); break;
      case ColourMap::kGrey: SetPixel(image, pixel, GreyColour(d, searchRange)); break;
    }
  }
  return image;
}

// Keeps the rendered greys as they are and replaces only the pixels whose disparity is not finite,
// with the same colour ColourDisparity uses for them in the grey map.
RgbImage MarkInvalidPixels(std::span<const std::uint8_t> rendered, const DisparityImage& disparity) {
  if (rendered.size() != disparity.values.size()) {
    throw std::invalid_argument("a rendered map and its disparities need the same size");
  }
  RgbImage image(disparity.rows, disparity.columns);
  const Rgb invalid = InvalidColour(ColourMap::kGrey);
  for (std::size_t pixel = 0; pixel < rendered.size(); ++pixel) {
    const std::uint8_t grey = rendered[pixel];
    SetPixel(image, pixel, std::isfinite(disparity.values[pixel]) ? Rgb{grey, grey, grey} : invalid);
  }
  return image;
}

// The bins are contiguous and ascending, each upper end exclusive. ErrorColour takes the first
// match and depends on that order.
const std::array<ErrorBin, 10>& ErrorMapKey() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  static const std::array<ErrorBin, 10> kKey = {{
      {0, 1.0 / 16, {49, 54, 149}},
      {1.0 / 16, 1.0 / 8, {69, 117, 180}},
      {1.0 / 8, 1.0 / 4, {116, 173, 209}},
      {1.0 / 4, 1.0 / 2, {171, 217, 233}},
      {1.0 / 2, 1, {224, 243, 248}},
      {1, 2, {254, 224, 144}},
      {2, 4, {253, 174, 97}},
      {4, 8, {244, 109, 67}},
      {8, 16, {215, 48, 39}},
      {16, kInfinity, {165, 0, 38}},
  }};
  return kKey;
}

// The smaller of the error in units of 3 pixels and in units of 5% of the truth, so a result below
// 1 means that at least one limit is met. An error of 4 at truth 100 gives min(1.33, 0.8) = 0.8. A
// zero truth leaves only the absolute term, which avoids dividing by zero.
double NormalisedError(double err, double truth) {
  if (truth == 0) return err / 3;
  return std::min(err / 3, 20 * err / std::abs(truth));
}

Rgb ErrorColour(double normalisedError) {
  for (const ErrorBin& bin : ErrorMapKey()) {
    if (normalisedError < bin.upper) return bin.colour;
  }
  // Reached by an infinite error, which is not below the last bin's infinite upper end.
  return ErrorMapKey().back().colour;
}

RgbImage ErrorMap(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask) {
  if (const Status check = CheckEvaluation(estimate, truth, mask); !check) {
    throw std::invalid_argument(check.error().message);
  }
  // Both images are indexed by the same pixel number below, so the estimate must first have the
  // truth's dimensions.
  const DisparityImage atTruthSize = EstimateAtTruthSize(estimate, truth);

  RgbImage image(truth.rows, truth.columns);
  for (std::size_t pixel = 0; pixel < truth.values.size(); ++pixel) {
    const float g = truth.values[pixel];
    const float d = atTruthSize.values[pixel];
    if (!std::isfinite(g) || !std::isfinite(d)) continue;  // black
    const double err = std::abs(static_cast<double>(d) - static_cast<double>(g));
    Rgb colour = ErrorColour(NormalisedError(err, g));
    // Occluded pixels keep their bin's hue at half brightness: {254, 224, 144} becomes {127, 112,
    // 72}.
    if (mask != nullptr && mask->values[pixel] == kMaskOccluded) colour = HalfBrightness(colour);
    SetPixel(image, pixel, colour);
  }
  return image;
}

}  // namespace vora
