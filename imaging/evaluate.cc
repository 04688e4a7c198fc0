// SPDX-License-Identifier: Apache-2.0
#include "imaging/evaluate.h"

#include "imaging/refinement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vora {
namespace {

// Takes rows first but prints columns first: SizeText(480, 640) gives "640 x 480 pixels".
std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

bool HasValue(float value) { return std::isfinite(value); }

// One set's pixels: how many there are (n), and for the m of them with an estimate, err = |D - G| and
// |G|, in row-major order.
struct SetErrors {
  std::int64_t n = 0;
  std::vector<double> errors;
  std::vector<double> truthMagnitudes;

  std::int64_t m() const { return static_cast<std::int64_t>(errors.size()); }
  // Call this only for a pixel whose truth is known. It counts towards n even without an estimate,
  // which is how holes show up as n - m. The two vectors grow together, so index i means the same
  // pixel in both, and D1Percent relies on that. Both operands are widened before the subtraction,
  // so the error isn't rounded to float.
  void Add(float estimate, float truth) {
    ++n;
    if (!HasValue(estimate)) return;
    errors.push_back(std::abs(static_cast<double>(estimate) - static_cast<double>(truth)));
    truthMagnitudes.push_back(std::abs(static_cast<double>(truth)));
  }
};

// Needs n > 0: Measure returns early for an empty set, and MeasureSets tests all.n before it asks
// for the density.
double Percent(std::int64_t count, std::int64_t n) { return 100.0 * static_cast<double>(count) / static_cast<double>(n); }

// The comparison is strict, so an error of exactly 0.5 is not bad at threshold 0.5. The divisor is
// n, not m: with n = 10, m = 8 and 2 errors above the threshold the result is 20, not 25.
double BadPercent(const SetErrors& set, double threshold) {
  const auto count = std::count_if(set.errors.begin(), set.errors.end(), [&](double err) { return err > threshold; });
  return Percent(count, set.n);
}

double InvalidPercent(const SetErrors& set) { return Percent(set.n - set.m(), set.n); }

// With no estimates the mean would be 0 / 0, so the result is absent rather than NaN.
std::optional<double> AverageError(const SetErrors& set) {
  if (set.m() == 0) return std::nullopt;
  double sum = 0;
  for (double err : set.errors) sum += err;
  return sum / static_cast<double>(set.m());
}

std::optional<double> RmsError(const SetErrors& set) {
  if (set.m() == 0) return std::nullopt;
  double sum = 0;
  for (double err : set.errors) sum += err * err;
  return std::sqrt(sum / static_cast<double>(set.m()));
}

// Element ceil(q / 100 x m) of the ascending errors, counting from 1; in integers, so that no rounding
// of q / 100 moves the rank.
std::optional<double> NearestRankQuantile(const std::vector<double>& sortedErrors, int q) {
  const auto m = static_cast<std::int64_t>(sortedErrors.size());
  if (m == 0) return std::nullopt;
  // Adding 99 turns the truncating division into a ceiling. For m = 10, q = 50 gives 599 / 100 = 5
  // and q = 95 gives 1049 / 100 = 10, the last element. For q from 1 to 100 and m >= 1 the rank
  // stays within 1 to m, so rank - 1 is a valid index.
  const std::int64_t rank = (q * m + 99) / 100;
  return sortedErrors[static_cast<std::size_t>(rank - 1)];
}

double D1Percent(const SetErrors& set) {
  // Starting from the holes makes each missing estimate an outlier; the loop then adds those among
  // the valid pixels.
  std::int64_t outliers = set.n - set.m();
  for (std::size_t i = 0; i < set.errors.size(); ++i) {
    const double err = set.errors[i];
    // Both limits must be exceeded. An error of 4 counts at |G| = 40, where 5% is 2, but not at
    // |G| = 100, where 5% is 5. The relative limit is the stricter one once |G| is above 60.
    if (err > 3 && err > 0.05 * set.truthMagnitudes[i]) ++outliers;
  }
  return Percent(outliers, set.n);
}

SetMeasures Measure(const SetErrors& set) {
  SetMeasures measures;
  measures.n = set.n;
  // Leaves every optional absent and keeps the percentages below from dividing by zero.
  if (set.n == 0) return measures;
  measures.bad05 = BadPercent(set, 0.5);
  measures.bad1 = BadPercent(set, 1);
  measures.bad2 = BadPercent(set, 2);
  measures.bad4 = BadPercent(set, 4);
  measures.invalid = InvalidPercent(set);
  measures.avgerr = AverageError(set);
  measures.rms = RmsError(set);
  // Sorts a copy, because the order of set.errors pairs it with truthMagnitudes, which D1Percent
  // still reads below.
  std::vector<double> sorted = set.errors;
  std::sort(sorted.begin(), sorted.end());
  measures.a50 = NearestRankQuantile(sorted, 50);
  measures.a90 = NearestRankQuantile(sorted, 90);
  measures.a95 = NearestRankQuantile(sorted, 95);
  measures.a99 = NearestRankQuantile(sorted, 99);
  measures.d1 = D1Percent(set);
  return measures;
}

// Both sets of an estimate at the ground truth's size (nonocc only with a mask), and its density.
struct SetsMeasures {
  SetMeasures all;
  std::optional<SetMeasures> nonocc;
  std::optional<double> density;
};

// One index i addresses all three images, so the estimate must already be at the truth's size and
// a mask must match it too.
SetsMeasures MeasureSets(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask) {
  SetErrors all;
  SetErrors nonocc;
  for (std::size_t i = 0; i < truth.values.size(); ++i) {
    if (!HasValue(truth.values[i])) continue;
    all.Add(estimate.values[i], truth.values[i]);
    if (mask != nullptr && mask->values[i] == kMaskNonOccluded) nonocc.Add(estimate.values[i], truth.values[i]);
  }
  SetsMeasures measures{Measure(all), std::nullopt, std::nullopt};
  // A mask that marks no known pixel as non-occluded still gives a present set, with n = 0 and its
  // measures absent; only a null mask leaves nonocc itself absent.
  if (mask != nullptr) measures.nonocc = Measure(nonocc);
  if (all.n > 0) measures.density = Percent(all.m(), all.n);
  return measures;
}

}  // namespace

DisparityImage GroundTruthFromGrey(const GreyImage& grey, double scale) {
  // Written as !(scale > 0) so that NaN, for which every comparison is false, is refused as well.
  if (!(scale > 0) || !std::isfinite(scale)) {
    throw std::invalid_argument("the ground-truth scale must be a positive number");
  }
  DisparityImage truth(grey.rows, grey.columns);
  for (std::size_t i = 0; i < grey.values.size(); ++i) {
    const std::uint8_t level = grey.values[i];
    truth.values[i] = level == 0 ? NAN : static_cast<float>(level / scale);
  }
  return truth;
}

int EnlargementFactor(int estimateRows, int estimateColumns, int truthRows, int truthColumns) {
  // The same factor must fit both directions: 100 x 100 against 200 x 400 gives 0. The products
  // are formed in 64 bits, so a large size cannot overflow int.
  for (int factor : {1, 2, 4}) {
    if (std::int64_t{estimateRows} * factor == truthRows && std::int64_t{estimateColumns} * factor == truthColumns) {
      return factor;
    }
  }
  return 0;
}

Status CheckTruthSize(int estimateRows, int estimateColumns, int truthRows, int truthColumns) {
  if (EnlargementFactor(estimateRows, estimateColumns, truthRows, truthColumns) != 0) return {};
  return Error::Invalid("the ground truth is " + SizeText(truthRows, truthColumns) + " but the estimate is " +
                        SizeText(estimateRows, estimateColumns) +
                        "; the ground truth must be the estimate's size or exactly 2 or 4 times it");
}

Status CheckMaskValues(const GreyImage& mask) {
  for (int r = 0; r < mask.rows; ++r) {
    for (int c = 0; c < mask.columns; ++c) {
      const std::uint8_t value = mask.at(r, c);
      if (value != kMaskNonOccluded && value != kMaskOccluded && value != kMaskNoTruth) {
        return Error::Invalid("the mask has the value " + std::to_string(value) + " at row " + std::to_string(r) +
                              ", column " + std::to_string(c) +
                              "; a mask holds only 255 (not occluded), 128 (occluded) and 0 (no ground truth)");
      }
    }
  }
  return {};
}

// The order matters: sizes are settled before the mask's values are scanned, so a mask of the
// wrong size is reported as such whatever it holds. The mask is compared with the truth, not with
// the smaller estimate.
Status CheckEvaluation(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask) {
  if (Status status = CheckTruthSize(estimate.rows, estimate.columns, truth.rows, truth.columns); !status)
    return status;
  if (mask == nullptr) return {};
  if (mask->rows != truth.rows || mask->columns != truth.columns) {
    return Error::Invalid("the mask is " + SizeText(mask->rows, mask->columns) + " but the ground truth is " +
                          SizeText(truth.rows, truth.columns) + "; they must be the same size");
  }
  return CheckMaskValues(*mask);
}

DisparityImage EnlargeDisparity(const DisparityImage& estimate, int factor) {
  DisparityImage enlarged(estimate.rows * factor, estimate.columns * factor);
  for (int r = 0; r < enlarged.rows; ++r) {
    for (int c = 0; c < enlarged.columns; ++c) {
      // Disparities are measured in pixels, so they grow with the image. With factor 2, a 5 at (0,
      // 1) becomes 10 at rows 0 to 1, columns 2 to 3. NaN and the infinities stay non-finite under
      // the multiplication.
      enlarged.at(r, c) = static_cast<float>(factor) * estimate.at(r / factor, c / factor);
    }
  }
  return enlarged;
}

DisparityImage EstimateAtTruthSize(const DisparityImage& estimate, const DisparityImage& truth) {
  const int factor = EnlargementFactor(estimate.rows, estimate.columns, truth.rows, truth.columns);
  // CheckTruthSize decides by the same EnlargementFactor, so it is certain to hold an error here.
  if (factor == 0)
    throw std::invalid_argument(
        CheckTruthSize(estimate.rows, estimate.columns, truth.rows, truth.columns).error().message);
  return factor == 1 ? estimate : EnlargeDisparity(estimate, factor);
}

Measures Evaluate(const DisparityImage& estimate, const DisparityImage& truth, const GreyImage* mask) {
  if (const Status check = CheckEvaluation(estimate, truth, mask); !check) {
    throw std::invalid_argument(check.error().message);
  }
  // A separate image, so the fill below leaves the caller's estimate untouched.
  DisparityImage atTruthSize = EstimateAtTruthSize(estimate, truth);
  // Must run before the fill, which overwrites the holes that invalid, D1 and the density count.
  SetsMeasures asEstimated = MeasureSets(atTruthSize, truth, mask);
  // The fill takes +infinity for "no value"; here NaN and -infinity mean that too.
  for (float& value : atTruthSize.values) {
    if (!HasValue(value)) value = std::numeric_limits<float>::infinity();
  }
  FillBackground(atTruthSize);
  SetsMeasures filled = MeasureSets(atTruthSize, truth, mask);
  Measures measures;
  measures.all = asEstimated.all;
  measures.nonocc = asEstimated.nonocc;
  // The density comes from the unfilled pass; the two sets beside it come from the filled one.
  measures.dense = {asEstimated.density, filled.all, filled.nonocc};
  return measures;
}

}  // namespace vora
