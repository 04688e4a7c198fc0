// SPDX-License-Identifier: Apache-2.0
// Measures of a synthesised view against a real one: PSNR (over all pixels and over the pixels that are
// not holes) and SSIM.
//
// PSNR, peak 255, in decibels, double precision: mse = the sum of squared differences over the pixels
// taken and all their channels / (pixels x channels), PSNR = 10 log10(255^2 / mse); an mse of 0 gives
// positive infinity. Every pixel counts, the last row and column included (the raw road's PSNR window
// is that road's own).
//
// SSIM as its authors define it (Wang, Bovik, Sheikh and Simoncelli, 2004): on each channel, over every
// 11 x 11 window that lies inside the image, with the circular Gaussian weights of sigma 1.5 normalised
// to sum 1, the weighted means, variances and covariance of the two windows and
//   SSIM = (2 mu_a mu_b + C1)(2 sigma_ab + C2) / ((mu_a^2 + mu_b^2 + C1)(sigma_a^2 + sigma_b^2 + C2)),
//   C1 = (0.01 x 255)^2, C2 = (0.03 x 255)^2,
// then the mean over the windows. A colour image's SSIM is the mean of its three channels' SSIMs. Two
// identical images give exactly 1. An image below 11 rows or columns has no window: no SSIM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image.h"
#include "imaging/result.h"

namespace vora {

inline constexpr int kSsimWindow = 11;
inline constexpr double kSsimSigma = 1.5;

// PSNR over the pixels whose `mask` value is 0 (every pixel when `mask` is empty); none when no pixel is
// taken. Precondition: the images (and a mask that is not empty) have one size.
template <int Channels>
std::optional<double> ViewPsnr(const BasicImage<std::uint8_t, Channels>& original,
                               const BasicImage<std::uint8_t, Channels>& view, const GreyImage& mask = {});

// The SSIM above; none below 11 x 11 pixels. Precondition: one size.
template <int Channels>
std::optional<double> Ssim(const BasicImage<std::uint8_t, Channels>& a, const BasicImage<std::uint8_t, Channels>& b);

struct ViewMeasures {
  std::optional<double> psnr;         // over every pixel
  std::optional<double> psnrNonHole;  // over the pixels that are not holes
  std::int64_t holes = 0;
  std::int64_t pixels = 0;
  std::optional<double> ssim;
};

// All of them, `holes` being a synthesis's hole mask (255 a hole). Throws std::invalid_argument when the
// sizes differ: "the original is 320 x 240 pixels but the view is 300 x 240 pixels; they need the same
// size".
template <int Channels>
ViewMeasures MeasureView(const BasicImage<std::uint8_t, Channels>& original,
                         const BasicImage<std::uint8_t, Channels>& view, const GreyImage& holes);

// Success, or an Error with MeasureView's sentence.
Status CheckViewSize(int originalRows, int originalColumns, int viewRows, int viewColumns);

}  // namespace vora
