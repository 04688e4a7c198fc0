// SPDX-License-Identifier: Apache-2.0
// The literal reference of intermediate view synthesis and of SSIM: each step as imaging/synthesis.h and
// imaging/view_measures.h word it, column by column or window by window, slow on purpose. Rows are
// vectors of `channels` bytes a column and a disparity a column (NaN: empty).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/image.h"

namespace vora::test_support {

struct LiteralRow {
  std::vector<std::uint8_t> values;
  std::vector<float> disparity;
};

// For each target column, every source column is tried: the ones whose floor(x + shift x d + 0.5) is
// the target, the largest d winning, the smallest x among equal d.
LiteralRow LiteralWarp(const std::vector<std::uint8_t>& pixels, int channels, const std::vector<float>& disparity,
                       double shift);

// A column is dropped when some depth edge (c, c + 1) (both finite, more than depthJump apart) has it
// within `band` columns of its nearer side, on that side.
std::vector<float> LiteralEdgeBand(const std::vector<float>& disparity, int band, float depthJump);

// Each empty column with two filled neighbours no more than depthJump apart takes their mean, all
// decided on the row as given.
LiteralRow LiteralCloseCracks(const LiteralRow& row, int channels, float depthJump);

// Column by column: both (weights 1 - t, t, or the nearer alone past depthJump), one, or none.
LiteralRow LiteralBlend(const LiteralRow& right, const LiteralRow& left, int channels, double position,
                        float depthJump);

// Each hole looks along the row for the nearest filled column on each side (in the row as given) and
// takes the one of smaller disparity, the left on a tie. Holes with neither keep holeValue; with fill
// off every hole does. `mask` gets 255 at the holes.
LiteralRow LiteralFillHoles(const LiteralRow& row, int channels, bool fill, std::uint8_t holeValue,
                            std::vector<std::uint8_t>& mask);

// SSIM of one channel of two rows x columns images (channels interleaved), each 11 x 11 window's
// weights exp(-(i^2 + j^2) / (2 x 1.5^2)) normalised over the window, means, variances and covariance
// from their definitions (sums of weighted deviations), the windows' mean; the channels' mean.
std::optional<double> LiteralSsim(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int rows,
                                  int columns, int channels);

}  // namespace vora::test_support
