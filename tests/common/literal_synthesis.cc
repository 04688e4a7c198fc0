// SPDX-License-Identifier: Apache-2.0
#include "tests/common/literal_synthesis.h"

#include <cmath>
#include <limits>

namespace vora::test_support {
namespace {

// Builds an in-between view one image row at a time and scores images with SSIM. A LiteralRow
// pairs interleaved channel values with one disparity per column, and a disparity that is not
// finite marks the column as empty, whatever its values hold. Warping leaves such gaps, crack
// closing and hole filling look for them, and blending uses them to decide which of two rows to
// take. The row steps return new data and keep their inputs unchanged, so each decision rests on
// the input row rather than on columns already written.
constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();

bool Filled(const LiteralRow& row, int c) { return std::isfinite(row.disparity[static_cast<std::size_t>(c)]); }

LiteralRow EmptyRow(int columns, int channels) {
  return {std::vector<std::uint8_t>(static_cast<std::size_t>(columns * channels), 0),
          std::vector<float>(static_cast<std::size_t>(columns), kEmpty)};
}

// Moves the disparity along with the channel values, so the target column becomes filled exactly
// when the source column is.
void CopyPixel(const LiteralRow& from, int fromColumn, LiteralRow& to, int toColumn, int channels) {
  for (int k = 0; k < channels; ++k) {
    to.values[static_cast<std::size_t>(toColumn * channels + k)] =
        from.values[static_cast<std::size_t>(fromColumn * channels + k)];
  }
  to.disparity[static_cast<std::size_t>(toColumn)] = from.disparity[static_cast<std::size_t>(fromColumn)];
}

}  // namespace

LiteralRow LiteralWarp(const std::vector<std::uint8_t>& pixels, int channels, const std::vector<float>& disparity,
                       double shift) {
  const int columns = static_cast<int>(disparity.size());
  LiteralRow out = EmptyRow(columns, channels);
  for (int target = 0; target < columns; ++target) {
    int best = -1;
    for (int x = 0; x < columns; ++x) {
      const float d = disparity[static_cast<std::size_t>(x)];
      if (!std::isfinite(d)) continue;
      // Rounds to the nearest column with halves going up: x = 4, shift 0.5 and disparity 3 give
      // 5.5, which lands on 6. A pixel that lands outside the row matches no target and is
      // dropped.
      if (std::floor(x + shift * d + 0.5) != target) continue;
      // When several pixels land on one target, the largest disparity wins, as the nearer surface
      // hides the others. The strict comparison keeps the leftmost among equals.
      if (best < 0 || d > disparity[static_cast<std::size_t>(best)]) best = x;
    }
    // A target that nothing reaches keeps the zeros and the NaN from EmptyRow.
    if (best < 0) continue;
    for (int k = 0; k < channels; ++k) {
      out.values[static_cast<std::size_t>(target * channels + k)] =
          pixels[static_cast<std::size_t>(best * channels + k)];
    }
    out.disparity[static_cast<std::size_t>(target)] = disparity[static_cast<std::size_t>(best)];
  }
  return out;
}

std::vector<float> LiteralEdgeBand(const std::vector<float>& disparity, int band, float depthJump) {
  const int columns = static_cast<int>(disparity.size());
  const auto d = [&](int c) { return disparity[static_cast<std::size_t>(c)]; };
  const auto edge = [&](int c) {
    // The bounds are tested first, and callers evaluate edge before they compare neighbours, so d
    // is not read outside the row.
    return c >= 0 && c + 1 < columns && std::isfinite(d(c)) && std::isfinite(d(c + 1)) &&
           std::fabs(d(c) - d(c + 1)) > depthJump;
  };
  std::vector<float> out = disparity;
  for (int c = 0; c < columns; ++c) {
    for (int j = 0; j < band; ++j) {
      // An edge to the right whose nearer side is its left column, at most band - 1 columns away ...
      const bool fromRight = edge(c + j) && d(c + j) > d(c + j + 1);
      // ... or one to the left whose nearer side is its right column.
      const bool fromLeft = edge(c - j - 1) && d(c - j) > d(c - j - 1);
      // Only the nearer side of an edge is emptied: with band 2 and depthJump 3, the row 9, 9, 9,
      // 2, 2 becomes 9, NaN, NaN, 2, 2. Edges are looked up in the input, so emptied columns do
      // not hide them.
      if (fromRight || fromLeft) out[static_cast<std::size_t>(c)] = kEmpty;
    }
  }
  return out;
}

LiteralRow LiteralCloseCracks(const LiteralRow& row, int channels, float depthJump) {
  const int columns = static_cast<int>(row.disparity.size());
  LiteralRow out = row;
  for (int c = 1; c + 1 < columns; ++c) {
    // Only a gap one column wide qualifies, since both direct neighbours must be filled in the
    // input. A wider gap stays open, and so do the first and last columns.
    if (Filled(row, c) || !Filled(row, c - 1) || !Filled(row, c + 1)) continue;
    const float a = row.disparity[static_cast<std::size_t>(c - 1)];
    const float b = row.disparity[static_cast<std::size_t>(c + 1)];
    // A jump this large means the neighbours lie on different surfaces, and averaging them would
    // invent a depth between the two.
    if (std::fabs(a - b) > depthJump) continue;
    out.disparity[static_cast<std::size_t>(c)] = (a + b) / 2.0f;
    for (int k = 0; k < channels; ++k) {
      const double mean = (row.values[static_cast<std::size_t>((c - 1) * channels + k)] +
                           row.values[static_cast<std::size_t>((c + 1) * channels + k)]) /
                          2.0;
      // Halves round up: neighbours 10 and 13 average 11.5 and give 12.
      out.values[static_cast<std::size_t>(c * channels + k)] = static_cast<std::uint8_t>(std::floor(mean + 0.5));
    }
  }
  return out;
}

LiteralRow LiteralBlend(const LiteralRow& right, const LiteralRow& left, int channels, double position,
                        float depthJump) {
  const int columns = static_cast<int>(right.disparity.size());
  LiteralRow out = EmptyRow(columns, channels);
  for (int c = 0; c < columns; ++c) {
    const bool r = Filled(right, c);
    const bool l = Filled(left, c);
    if (r && l) {
      const float dr = right.disparity[static_cast<std::size_t>(c)];
      const float dl = left.disparity[static_cast<std::size_t>(c)];
      if (std::fabs(dr - dl) > depthJump) {
        // Two different surfaces meet here, so the nearer one is copied whole instead of being
        // mixed with the one behind it.
        CopyPixel(dr > dl ? right : left, c, out, c, channels);
        continue;
      }
      for (int k = 0; k < channels; ++k) {
        const auto at = static_cast<std::size_t>(c * channels + k);
        // Position 0 gives the right row and position 1 the left. At 0.25, right 100 and left 200
        // give 125. The position must stay within 0 to 1 for the result to fit a byte.
        out.values[at] = static_cast<std::uint8_t>(
            std::floor((1.0 - position) * right.values[at] + position * left.values[at] + 0.5));
      }
      out.disparity[static_cast<std::size_t>(c)] = static_cast<float>((1.0 - position) * dr + position * dl);
    } else if (r) {
      CopyPixel(right, c, out, c, channels);
    } else if (l) {
      CopyPixel(left, c, out, c, channels);
    }
  }
  return out;
}

LiteralRow LiteralFillHoles(const LiteralRow& row, int channels, bool fill, std::uint8_t holeValue,
                            std::vector<std::uint8_t>& mask) {
  const int columns = static_cast<int>(row.disparity.size());
  LiteralRow out = row;
  mask.assign(static_cast<std::size_t>(columns), 0);
  for (int c = 0; c < columns; ++c) {
    if (Filled(row, c)) continue;
    // The mask records each column that was empty on entry, whether or not it gets filled below.
    mask[static_cast<std::size_t>(c)] = 255;
    int before = c - 1;
    while (before >= 0 && !Filled(row, before)) --before;
    int after = c + 1;
    while (after < columns && !Filled(row, after)) ++after;
    int source = -1;
    if (fill && before >= 0 && after < columns) {
      // The smaller disparity is the farther surface, so the background spreads into the hole. On
      // a tie the left neighbour is used.
      source = row.disparity[static_cast<std::size_t>(after)] < row.disparity[static_cast<std::size_t>(before)]
                   ? after
                   : before;
    } else if (fill && before >= 0) {
      source = before;
    } else if (fill && after < columns) {
      source = after;
    }
    if (source >= 0) {
      CopyPixel(row, source, out, c, channels);
    } else {
      // Without a source only the values are set; the disparity stays non-finite, so the column
      // still counts as empty afterwards.
      for (int k = 0; k < channels; ++k) out.values[static_cast<std::size_t>(c * channels + k)] = holeValue;
    }
  }
  return out;
}

std::optional<double> LiteralSsim(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int rows,
                                  int columns, int channels) {
  constexpr int kSide = 11;
  constexpr double kSigma = 1.5;
  // At least one full window must fit, which also keeps the later division by windows away from
  // zero.
  if (rows < kSide || columns < kSide) return std::nullopt;
  double weights[kSide][kSide];
  double weightSum = 0.0;
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const double y = i - kSide / 2;
      const double x = j - kSide / 2;
      // The weight falls off with distance from the window's centre, index 5 in both directions.
      // Dividing by weightSum later makes the weights add up to 1.
      weights[i][j] = std::exp(-(x * x + y * y) / (2.0 * kSigma * kSigma));
      weightSum += weights[i][j];
    }
  }
  // These small constants keep the quotient defined when both windows are flat and black, where
  // means and variances are all zero.
  const double c1 = (0.01 * 255) * (0.01 * 255);
  const double c2 = (0.03 * 255) * (0.03 * 255);
  double channelSum = 0.0;
  for (int k = 0; k < channels; ++k) {
    const auto pixel = [&](const std::vector<std::uint8_t>& image, int r, int c) {
      return static_cast<double>(image[static_cast<std::size_t>((r * columns + c) * channels + k)]);
    };
    double windowSum = 0.0;
    int windows = 0;
    // Only windows lying wholly inside the image count: 12 rows by 13 columns give 2 x 3 = 6 of
    // them.
    for (int top = 0; top + kSide <= rows; ++top) {
      for (int leftEdge = 0; leftEdge + kSide <= columns; ++leftEdge) {
        double muA = 0, muB = 0;
        for (int i = 0; i < kSide; ++i) {
          for (int j = 0; j < kSide; ++j) {
            const double w = weights[i][j] / weightSum;
            muA += w * pixel(a, top + i, leftEdge + j);
            muB += w * pixel(b, top + i, leftEdge + j);
          }
        }
        // The variances need the finished means, hence a second pass over the same window.
        double varA = 0, varB = 0, covariance = 0;
        for (int i = 0; i < kSide; ++i) {
          for (int j = 0; j < kSide; ++j) {
            const double w = weights[i][j] / weightSum;
            const double da = pixel(a, top + i, leftEdge + j) - muA;
            const double db = pixel(b, top + i, leftEdge + j) - muB;
            varA += w * da * da;
            varB += w * db * db;
            covariance += w * da * db;
          }
        }
        // Identical windows score 1, because numerator and denominator then agree.
        windowSum +=
            ((2 * muA * muB + c1) * (2 * covariance + c2)) / ((muA * muA + muB * muB + c1) * (varA + varB + c2));
        ++windows;
      }
    }
    channelSum += windowSum / windows;
  }
  // Channels count equally, each by the mean over its windows, so channels must be at least 1.
  return channelSum / channels;
}

}  // namespace vora::test_support
