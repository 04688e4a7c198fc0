// SPDX-License-Identifier: Apache-2.0
#include "tests/common/matching_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "imaging/semi_global.h"
#include "tests/common/literal_fill.h"

namespace vora::test_support {
namespace {

// Computes disparity maps from two grey images by semi-global matching, next to a separate
// exhaustive block search that uses none of those stages. Matching costs feed the path sums, and
// that one summed volume gives both the reference map and the other view's, so the left-right
// check compares two readings of the same sums. Each refinement stage then takes a map and returns
// a new one, and the order counts: the median and the speckle removal see pixels that the earlier
// checks have already emptied. Infinity marks an emptied pixel, so it must be tested before a
// disparity is used in arithmetic.
constexpr float kNone = std::numeric_limits<float>::infinity();

int Pixel(const GreyImage& image, int r, int c) {
  return image.at(std::clamp(r, 0, image.rows - 1), std::clamp(c, 0, image.columns - 1));
}

// Horizontal gradient with the rows weighted 1, 2, 1, so the raw response reaches at most 4 x 255
// = 1020 either way. It is clamped after the sum: with a cap of 30 two pixels can differ by at
// most 60. The cap must not be negative, or std::clamp gets its bounds in the wrong order.
int Sobel(const GreyImage& image, int r, int c, int cap) {
  int response = 0;
  for (int i = -1; i <= 1; ++i) {
    const int weight = i == 0 ? 2 : 1;
    response += weight * (Pixel(image, r + i, c + 1) - Pixel(image, r + i, c - 1));
  }
  return std::clamp(response, -cap, cap);
}

int CensusDistance(const GreyImage& reference, int r, int x, const GreyImage& other, int xo, CensusWindow window) {
  // The half sizes give 5 x 5, or 9 columns by 7 rows for the other choice, so without the centre
  // the distance is at most 24 or 62.
  const int halfWidth = window == CensusWindow::k5x5 ? 2 : 4;
  const int halfHeight = window == CensusWindow::k5x5 ? 2 : 3;
  int differ = 0;
  for (int i = -halfHeight; i <= halfHeight; ++i) {
    for (int j = -halfWidth; j <= halfWidth; ++j) {
      if (i == 0 && j == 0) continue;
      // The comparison is strict, so a neighbour equal to the centre counts as not darker. Two
      // flat windows of different brightness therefore have distance 0.
      const bool darkerHere = Pixel(reference, r + i, x + j) < Pixel(reference, r, x);
      const bool darkerThere = Pixel(other, r + i, xo + j) < Pixel(other, r, xo);
      differ += darkerHere != darkerThere;
    }
  }
  return differ;
}

bool None(float d) { return std::isinf(d); }

}  // namespace

std::vector<int> LiteralCosts(const GreyImage& reference, const GreyImage& other, const StereoOptions& options) {
  const int rows = reference.rows;
  const int columns = reference.columns;
  const int minDisparity = MinDisparity(options);
  // Both ends are included: a minimum of -3 with a range of 4 gives 8 shifts.
  const int count = options.range - minDisparity + 1;
  std::vector<int> costs(static_cast<std::size_t>(rows) * columns * count);
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < columns; ++x) {
      for (int k = 0; k < count; ++k) {
        const int d = minDisparity + k;
        const int shifted = options.reference == ReferenceSide::kRight ? x + d : x - d;
        // A shift that leaves the image is costed against the edge column instead of being
        // skipped, so every entry of the volume has a value and the path recurrence needs no
        // special case.
        const int xo = std::clamp(shifted, 0, columns - 1);
        int cost = 0;
        switch (options.cost) {
          case MatchCost::kSad: cost = std::abs(Pixel(reference, r, x) - Pixel(other, r, xo)); break;
          case MatchCost::kSobel:
            cost = std::abs(Sobel(reference, r, x, options.sobelCap) - Sobel(other, r, xo, options.sobelCap));
            break;
          case MatchCost::kCensus: cost = CensusDistance(reference, r, x, other, xo, options.census); break;
        }
        costs[(static_cast<std::size_t>(r) * columns + x) * count + k] = cost;
      }
    }
  }
  return costs;
}

std::vector<int> LiteralPath(const std::vector<int>& costs, const GreyImage& reference, int count, int stepRows,
                             int stepColumns, int p1, int p2, bool adaptive) {
  const int rows = reference.rows;
  const int columns = reference.columns;
  std::vector<int> path(costs.size());
  const auto at = [&](int r, int c, int k) { return (static_cast<std::size_t>(r) * columns + c) * count + k; };
  // A negative step walks its axis backwards, so that the previous pixel q is finished before the
  // current one reads it. For the step (0, -1), q is the column to the right, and the columns run
  // from last to first.
  for (int i = 0; i < rows; ++i) {
    const int r = stepRows < 0 ? rows - 1 - i : i;
    for (int j = 0; j < columns; ++j) {
      const int c = stepColumns < 0 ? columns - 1 - j : j;
      const int qr = r - stepRows;
      const int qc = c - stepColumns;
      // Where q falls outside the image the path starts, with the bare matching cost and no
      // penalty.
      if (qr < 0 || qr >= rows || qc < 0 || qc >= columns) {
        for (int k = 0; k < count; ++k) path[at(r, c, k)] = costs[at(r, c, k)];
        continue;
      }
      int previousMin = std::numeric_limits<int>::max();
      for (int k = 0; k < count; ++k) previousMin = std::min(previousMin, path[at(qr, qc, k)]);
      int penalty2 = p2;
      if (adaptive) {
        const int difference = std::abs(reference.at(r, c) - reference.at(qr, qc));
        // A strong edge makes a large jump cheaper, but never cheaper than p1: with p1 = 10 and p2
        // = 96, a difference of 8 gives 12 and a difference of 20 gives max(10, 4) = 10. Equal
        // pixels keep p2, which also avoids dividing by zero.
        if (difference > 0) penalty2 = std::max(p1, p2 / difference);
      }
      for (int k = 0; k < count; ++k) {
        int best = std::min(path[at(qr, qc, k)], previousMin + penalty2);
        if (k > 0) best = std::min(best, path[at(qr, qc, k - 1)] + p1);
        if (k < count - 1) best = std::min(best, path[at(qr, qc, k + 1)] + p1);
        // Taking off the previous minimum keeps the values from growing along the path: each is at
        // most its cost plus penalty2. With previous values 5, 9, 4, p1 = 2 and p2 = 6, index 1
        // has best = min(9, 10, 7, 6) = 6 and adds 6 - 4 = 2 to its cost.
        path[at(r, c, k)] = costs[at(r, c, k)] + best - previousMin;
      }
    }
  }
  return path;
}

std::vector<int> LiteralAggregate(const std::vector<int>& costs, const GreyImage& reference, int count,
                                  const std::vector<int>& paths, int p1, int p2, bool adaptive) {
  std::vector<int> sums(costs.size(), 0);
  for (const int p : paths) {
    const PathStep step = kPathSteps[static_cast<std::size_t>(p)];
    const std::vector<int> path = LiteralPath(costs, reference, count, step.rows, step.columns, p1, p2, adaptive);
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += path[i];
  }
  return sums;
}

DisparityImage LiteralSelect(const std::vector<int>& sums, int rows, int columns, int minDisparity, int count,
                             int uniqueness, bool subPixel) {
  DisparityImage map(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int* s = sums.data() + (static_cast<std::size_t>(r) * columns + c) * count;
      const int best = static_cast<int>(std::min_element(s, s + count) - s);  // the first of the least
      bool unique = true;
      for (int k = 0; k < count; ++k) {
        // The direct neighbours of the winner are exempt, since sums next to a minimum are
        // naturally close to it. With uniqueness 10 and a best sum of 90, a rival of 99 rejects
        // the pixel (8910 < 9000) and one of 100 does not. Doubles keep the products from
        // overflowing int.
        if (std::abs(k - best) > 1 && static_cast<double>(s[k]) * (100 - uniqueness) < static_cast<double>(s[best]) * 100)
          unique = false;
      }
      if (!unique) {
        map.at(r, c) = kNone;
        continue;
      }
      float d = static_cast<float>(minDisparity + best);
      // The parabola needs a sum on both sides, so a winner at either end of the range stays
      // whole.
      if (subPixel && best > 0 && best < count - 1) {
        const int curvature = s[best - 1] - 2 * s[best] + s[best + 1];
        // The offset leans towards the smaller neighbour and stays within half a shift, because
        // the middle sum is the least. Sums 12, 8, 10 have curvature 6 and move d by 2 / 12, about
        // +0.17.
        if (curvature > 0) d += static_cast<float>(s[best - 1] - s[best + 1]) / static_cast<float>(2 * curvature);
      }
      map.at(r, c) = d;
    }
  }
  return map;
}

DisparityImage LiteralOther(const std::vector<int>& sums, int rows, int columns, int minDisparity, int count,
                            ReferenceSide side) {
  DisparityImage map(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int xo = 0; xo < columns; ++xo) {
      float found = kNone;
      int least = std::numeric_limits<int>::max();
      for (int k = 0; k < count; ++k) {
        const int d = minDisparity + k;
        // Inverts the mapping of LiteralCosts: with the right image as reference, column 10 of the
        // left at d = 3 reads the sum of right column 7. Columns outside are skipped here, not
        // clamped, so a pixel that no shift can reach stays empty.
        const int x = side == ReferenceSide::kRight ? xo - d : xo + d;
        if (x < 0 || x >= columns) continue;
        const int s = sums[(static_cast<std::size_t>(r) * columns + x) * count + k];
        // Being strict, this leaves a tie with the smallest disparity, as in LiteralSelect.
        if (s < least) {
          least = s;
          found = static_cast<float>(d);
        }
      }
      map.at(r, xo) = found;
    }
  }
  return map;
}

DisparityImage LiteralLeftRight(const DisparityImage& reference, const DisparityImage& other, ReferenceSide side,
                                int tolerance) {
  DisparityImage out = reference;
  for (int r = 0; r < reference.rows; ++r) {
    for (int x = 0; x < reference.columns; ++x) {
      const float d = reference.at(r, x);
      // An infinite value must not reach the cast to int below, which would be undefined.
      if (None(d)) continue;
      // Rounding only picks the column to look up; the comparison keeps the fraction. At d = 4.4
      // and tolerance 1 the pixel 4 columns away is read, where 5 agrees (0.6) and 3 does not
      // (1.4).
      const int shift = static_cast<int>(std::round(d));
      const int xo = side == ReferenceSide::kRight ? x + shift : x - shift;
      const bool agrees = xo >= 0 && xo < reference.columns && !None(other.at(r, xo)) &&
                          std::abs(d - other.at(r, xo)) <= static_cast<float>(tolerance);
      if (!agrees) out.at(r, x) = kNone;
    }
  }
  return out;
}

DisparityImage LiteralMedian(const DisparityImage& map) {
  DisparityImage out = map;
  for (int r = 0; r < map.rows; ++r) {
    for (int c = 0; c < map.columns; ++c) {
      if (None(map.at(r, c))) continue;
      std::vector<float> values;
      for (int i = r - 1; i <= r + 1; ++i) {
        for (int j = c - 1; j <= c + 1; ++j) {
          if (i >= 0 && i < map.rows && j >= 0 && j < map.columns && !None(map.at(i, j))) values.push_back(map.at(i, j));
        }
      }
      std::sort(values.begin(), values.end());
      // An even count takes the lower middle, the second of four, so the result is a disparity
      // already present and not an average. The list is never empty, because the centre itself is
      // in it.
      out.at(r, c) = values[(values.size() - 1) / 2];
    }
  }
  return out;
}

DisparityImage LiteralSpeckles(const DisparityImage& map, int maxSize, float maxDifference) {
  if (maxSize <= 0) return map;
  // Union-find over the joining steps, unlike the shipped flood fill.
  std::vector<std::size_t> parent(map.pixelCount());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&](std::size_t p) {
    while (parent[p] != p) p = parent[p];
    return p;
  };
  const auto join = [&](int r, int c, int i, int j) {
    if (i >= map.rows || j >= map.columns) return;
    const float a = map.at(r, c);
    const float b = map.at(i, j);
    // The limit holds between neighbours, not across a region: with maxDifference 1 the values 1,
    // 2, 3 in a row form one region.
    if (None(a) || None(b) || std::abs(a - b) > maxDifference) return;
    parent[root(static_cast<std::size_t>(r) * map.columns + c)] = root(static_cast<std::size_t>(i) * map.columns + j);
  };
  for (int r = 0; r < map.rows; ++r) {
    for (int c = 0; c < map.columns; ++c) {
      // Joining is symmetric, so looking right and down covers all four neighbours of each pixel.
      join(r, c, r, c + 1);
      join(r, c, r + 1, c);
    }
  }
  std::vector<int> size(map.pixelCount(), 0);
  for (std::size_t p = 0; p < map.pixelCount(); ++p) ++size[root(p)];
  DisparityImage out = map;
  for (std::size_t p = 0; p < map.pixelCount(); ++p) {
    // Empty pixels were never joined and count as regions of one, so rewriting them changes
    // nothing.
    if (size[root(p)] <= maxSize) out.values[p] = kNone;
  }
  return out;
}

IntMatrix LiteralWindowSearch(const std::vector<std::uint8_t>& right, const std::vector<std::uint8_t>& left, int rows,
                              int columns, int blockSize, int range, int minDisparity) {
  const int b = blockSize;
  IntMatrix blocks((rows + b - 1) / b, (columns + b - 1) / b);
  const auto at = [&](const std::vector<std::uint8_t>& image, int r, int c) {
    return static_cast<int>(image[static_cast<std::size_t>(std::clamp(r, 0, rows - 1)) * columns + std::clamp(c, 0, columns - 1)]);
  };
  std::vector<int> shifts;
  // The order settles ties, since a later shift must be strictly cheaper to win. For range 3 it is
  // 3, 2, 1, 0, -2, -1, so two uniform images give 3 wherever minDisparity allows it.
  for (int d = range; d >= 0; --d) shifts.push_back(d);
  for (int d = -(range - 1); d < 0; ++d) shifts.push_back(d);
  for (int p = 0; p < blocks.rows(); ++p) {
    for (int q = 0; q < blocks.columns(); ++q) {
      double best = 256.0;
      for (const int d : shifts) {
        if (d < minDisparity) continue;
        double sum = 0;
        for (int i = 0; i < b; ++i) {
          for (int j = 0; j < b; ++j) sum += std::abs(at(right, p * b + i, q * b + j) - at(left, p * b + i, q * b + j + d));
        }
        const double cost = sum / b / b;
        if (cost < best) {
          best = cost;
          blocks[p][q] = d;
        }
      }
    }
  }
  return blocks;
}

PixelDisparities LiteralMatch(const GreyImage& right, const GreyImage& left, const StereoOptions& options) {
  // The optional settings are dereferenced below, so the resolved copy has to be used from here on
  // and not the caller's options.
  const StereoOptions o = ResolvedOptions(options);
  const GreyImage& reference = o.reference == ReferenceSide::kRight ? right : left;
  const GreyImage& other = o.reference == ReferenceSide::kRight ? left : right;
  const int count = o.range - *o.minDisparity + 1;
  const std::vector<int> costs = LiteralCosts(reference, other, o);
  const std::vector<int> paths = o.paths == 8 ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7} : std::vector<int>{0, 1, 2, 3, 4};
  const std::vector<int> sums = LiteralAggregate(costs, reference, count, paths, *o.p1, *o.p2, o.adaptiveP2);
  PixelDisparities result;
  result.reference = LiteralSelect(sums, right.rows, right.columns, *o.minDisparity, count, *o.uniqueness, *o.subPixel);
  if (*o.leftRightCheck) {
    // The other view's map is filled only when the check runs; otherwise result.other stays as
    // constructed.
    result.other = LiteralOther(sums, right.rows, right.columns, *o.minDisparity, count, o.reference);
    result.reference = LiteralLeftRight(result.reference, result.other, o.reference, o.leftRightTolerance);
  }
  if (*o.median) result.reference = LiteralMedian(result.reference);
  result.reference = LiteralSpeckles(result.reference, *o.speckleSize, static_cast<float>(*o.speckleRange));
  if (o.fillBackground) result.reference = LiteralFillBackground(result.reference);
  return result;
}

}  // namespace vora::test_support
