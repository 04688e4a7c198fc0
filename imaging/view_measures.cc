// SPDX-License-Identifier: Apache-2.0
#include "imaging/view_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vora {
namespace {

// Scores a synthesised view against the real one by PSNR, with or without masked pixels, and by
// SSIM. MeasureView is the combined path: it refuses unequal sizes through CheckViewSize, counts
// the holes, runs ViewPsnr without and then with the hole mask, and ends with Ssim, which averages
// ChannelSsim over the channels. ViewPsnr and Ssim do not compare the sizes of their inputs, so a
// direct caller must have done so. The templates are instantiated at the end for one and three
// channels.
constexpr int kRadius = kSsimWindow / 2;
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// The one-dimensional weights; their outer product is the normalised circular window.
std::array<double, kSsimWindow> GaussianWeights() {
  std::array<double, kSsimWindow> weights{};
  double sum = 0.0;
  for (int i = 0; i < kSsimWindow; ++i) {
    // x is the distance from the centre, index 5: there the unscaled weight is exp(0) = 1, and at
    // both ends exp(-25 / 4.5), about 0.004.
    const double x = i - kRadius;
    weights[static_cast<std::size_t>(i)] = std::exp(-(x * x) / (2.0 * kSsimSigma * kSsimSigma));
    sum += weights[static_cast<std::size_t>(i)];
  }
  // With the weights summing to 1, the weighted sums in ChannelSsim are means already and need no
  // later division.
  for (double& weight : weights) weight /= sum;
  return weights;
}

// The five weighted sums of one channel, separably: each row filtered across, then 11 filtered rows
// down, kept in a ring of 11 rows so that the memory is a few rows, not five images.
template <int Channels>
double ChannelSsim(const BasicImage<std::uint8_t, Channels>& a, const BasicImage<std::uint8_t, Channels>& b,
                   int channel) {
  const std::array<double, kSsimWindow> weights = GaussianWeights();
  const int rows = a.rows;
  // A window has to lie inside the image, so 320 columns give 310 positions. Ssim refuses images
  // below the window size first, which keeps this at 1 or more.
  const int outColumns = a.columns - kSsimWindow + 1;
  const auto width = static_cast<std::size_t>(outColumns);
  // For each of the ring's rows: sums of a, b, a^2, b^2, ab.
  std::vector<double> ring(static_cast<std::size_t>(kSsimWindow) * 5 * width);
  const auto ringRow = [&](int r, int quantity) {
    // Rows r and r + 11 share a slot, so row 11 overwrites row 0 once no window needs it. For r =
    // 13 and quantity 2 the offset is (2 x 5 + 2) x width.
    return ring.data() + (static_cast<std::size_t>(r % kSsimWindow) * 5 + static_cast<std::size_t>(quantity)) * width;
  };
  double total = 0.0;
  for (int r = 0; r < rows; ++r) {
    double* sums[5];
    for (int q = 0; q < 5; ++q) sums[q] = ringRow(r, q);
    for (int c = 0; c < outColumns; ++c) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int i = 0; i < kSsimWindow; ++i) {
        const double w = weights[static_cast<std::size_t>(i)];
        const double x = a.at(r, c + i, channel);
        const double y = b.at(r, c + i, channel);
        sa += w * x;
        sb += w * y;
        saa += w * (x * x);
        sbb += w * (y * y);
        sab += w * (x * y);
      }
      sums[0][c] = sa;
      sums[1][c] = sb;
      sums[2][c] = saa;
      sums[3][c] = sbb;
      sums[4][c] = sab;
    }
    // The first full window exists once row 10 is stored; from then on the ring holds exactly rows
    // top to r.
    if (r < kSsimWindow - 1) continue;
    const int top = r - kSsimWindow + 1;
    for (int c = 0; c < outColumns; ++c) {
      double m[5] = {0, 0, 0, 0, 0};
      for (int i = 0; i < kSsimWindow; ++i) {
        const double w = weights[static_cast<std::size_t>(i)];
        for (int q = 0; q < 5; ++q) m[q] += w * ringRow(top + i, q)[c];
      }
      const double muA = m[0];
      const double muB = m[1];
      // The mean of the squares less the square of the mean. In a flat window of value 100 that is
      // 10000 - 10000, about 0; kC1 and kC2 then keep the quotient's denominator away from zero.
      const double varA = m[2] - muA * muA;
      const double varB = m[3] - muB * muB;
      const double covariance = m[4] - muA * muB;
      total +=
          ((2.0 * muA * muB + kC1) * (2.0 * covariance + kC2)) / ((muA * muA + muB * muB + kC1) * (varA + varB + kC2));
    }
  }
  return total / (static_cast<double>(rows - kSsimWindow + 1) * outColumns);
}

std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

}  // namespace

template <int Channels>
std::optional<double> ViewPsnr(const BasicImage<std::uint8_t, Channels>& original,
                               const BasicImage<std::uint8_t, Channels>& view, const GreyImage& mask) {
  std::uint64_t sum = 0;
  std::uint64_t taken = 0;
  const std::size_t pixels = original.pixelCount();
  for (std::size_t p = 0; p < pixels; ++p) {
    if (!mask.empty() && mask.values[p] != 0) continue;
    ++taken;
    for (std::size_t k = 0; k < Channels; ++k) {
      const int difference = int{original.values[p * Channels + k]} - int{view.values[p * Channels + k]};
      sum += static_cast<std::uint64_t>(difference * difference);
    }
  }
  // This test must precede the next one: with no pixel taken the sum is 0 too, and the answer
  // would be infinity instead of none.
  if (taken == 0) return std::nullopt;
  if (sum == 0) return std::numeric_limits<double>::infinity();
  // If each value taken differs by 1, mse is 1 and the result is 10 log10(65025), about 48.13 dB.
  const double mse = static_cast<double>(sum) / (static_cast<double>(taken) * Channels);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

template <int Channels>
std::optional<double> Ssim(const BasicImage<std::uint8_t, Channels>& a, const BasicImage<std::uint8_t, Channels>& b) {
  if (a.rows < kSsimWindow || a.columns < kSsimWindow) return std::nullopt;
  double sum = 0.0;
  for (int channel = 0; channel < Channels; ++channel) sum += ChannelSsim(a, b, channel);
  return sum / Channels;
}

Status CheckViewSize(int originalRows, int originalColumns, int viewRows, int viewColumns) {
  if (originalRows == viewRows && originalColumns == viewColumns) return {};
  return Error::Invalid("the original is " + SizeText(originalRows, originalColumns) + " but the view is " +
                        SizeText(viewRows, viewColumns) + "; they need the same size");
}

template <int Channels>
ViewMeasures MeasureView(const BasicImage<std::uint8_t, Channels>& original,
                         const BasicImage<std::uint8_t, Channels>& view, const GreyImage& holes) {
  if (const Status check = CheckViewSize(original.rows, original.columns, view.rows, view.columns); !check) {
    throw std::invalid_argument(check.error().message);
  }
  ViewMeasures measures;
  measures.pixels = static_cast<std::int64_t>(original.pixelCount());
  // Counts the value 255 exactly, while ViewPsnr leaves a pixel out for any nonzero mask value, so
  // the two figures describe the same pixels for a mask of 0 and 255.
  measures.holes = std::count(holes.values.begin(), holes.values.end(), std::uint8_t{255});
  measures.psnr = ViewPsnr(original, view);
  measures.psnrNonHole = ViewPsnr(original, view, holes);
  measures.ssim = Ssim(original, view);
  return measures;
}

template std::optional<double> ViewPsnr<1>(const GreyImage&, const GreyImage&, const GreyImage&);
template std::optional<double> ViewPsnr<3>(const RgbImage&, const RgbImage&, const GreyImage&);
template std::optional<double> Ssim<1>(const GreyImage&, const GreyImage&);
template std::optional<double> Ssim<3>(const RgbImage&, const RgbImage&);
template ViewMeasures MeasureView<1>(const GreyImage&, const GreyImage&, const GreyImage&);
template ViewMeasures MeasureView<3>(const RgbImage&, const RgbImage&, const GreyImage&);

}  // namespace vora
