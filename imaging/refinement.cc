// SPDX-License-Identifier: Apache-2.0
#include "imaging/refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "imaging/thread_pool.h"

namespace vora {
namespace {

constexpr float kInvalid = std::numeric_limits<float>::infinity();
// Pixels below which another thread costs more than it saves in a pass over a map.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 16;

int OtherSign(ReferenceSide side) { return side == ReferenceSide::kRight ? 1 : -1; }

}  // namespace

void SelectRow(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int uniqueness,
               bool subPixel, float* out) {
  const int count = window.count;
  for (int x = 0; x < columns; ++x) {
    const std::uint16_t* s = sums + static_cast<std::size_t>(x) * stride;
    // Reductions that vectorise: the least cost, then where it is first, then the least outside +-1.
    std::uint16_t least = 0xFFFF;
    for (int k = 0; k < count; ++k) least = std::min(least, s[k]);
    int best = 0;
    while (s[best] != least) ++best;
    if (uniqueness > 0) {
      std::uint16_t outside = 0xFFFF;
      bool any = false;
      for (int k = 0; k < best - 1; ++k) outside = std::min(outside, s[k]);
      for (int k = best + 2; k < count; ++k) outside = std::min(outside, s[k]);
      any = best - 1 > 0 || best + 2 < count;
      if (any && std::int64_t{outside} * (100 - uniqueness) < std::int64_t{least} * 100) {
        out[x] = kInvalid;
        continue;
      }
    }
    out[x] = WinnerDisparity(s, best, window, subPixel);
  }
}

float WinnerDisparity(const std::uint16_t* s, int best, const ShiftWindow& window, bool subPixel) {
  float value = static_cast<float>(window.minDisparity + best);
  if (subPixel && best > 0 && best < window.count - 1) {
    const int a = s[best - 1];
    const int b = s[best];
    const int c = s[best + 1];
    const int curvature = a + c - 2 * b;
    if (curvature > 0) value += static_cast<float>(a - c) / static_cast<float>(2 * curvature);
  }
  return value;
}

void SelectOtherRow(const std::uint16_t* sums, int stride, int columns, const ShiftWindow& window, int firstXo,
                    int endXo, float* out) {
  const bool right = window.reference == ReferenceSide::kRight;
  const int lastX = columns - 1;
  const int d0 = window.minDisparity;
  for (int xo = firstXo; xo < endXo; ++xo) {
    // Shifts k whose reference pixel x = xo -+ (d0 + k) lies in the row, and the step from one to the next.
    const int kFirst = std::max(0, right ? xo - d0 - lastX : -d0 - xo);
    const int kEnd = std::min(window.count, right ? xo - d0 + 1 : lastX - xo - d0 + 1);
    if (kFirst >= kEnd) {
      out[xo] = kInvalid;
      continue;
    }
    const int x = right ? xo - d0 - kFirst : xo + d0 + kFirst;
    const std::ptrdiff_t step = right ? 1 - stride : 1 + stride;
    const std::uint16_t* s = sums + static_cast<std::ptrdiff_t>(x) * stride + kFirst;
    std::uint16_t least = 0xFFFF;
    int best = kFirst;
    for (int k = kFirst; k < kEnd; ++k, s += step) {
      if (*s < least || k == kFirst) {
        least = *s;
        best = k;
      }
    }
    out[xo] = static_cast<float>(d0 + best);
  }
}

void LeftRightCheck(DisparityImage& reference, const DisparityImage& other, ReferenceSide side, int tolerance,
                    int threads) {
  const int sign = OtherSign(side);
  const int participants = UsefulParticipants(static_cast<std::int64_t>(reference.pixelCount()), kPixelsPerThread,
                                              threads, reference.rows);
  ForEachPiece(reference.rows, participants, [&](int r) {
    float* row = reference.row(r);
    const float* otherRow = other.row(r);
    const float allowed = static_cast<float>(tolerance);
    const unsigned long columns = static_cast<unsigned long>(reference.columns);
    for (int x = 0; x < reference.columns; ++x) {
      const float d = row[x];
      if (std::isinf(d)) continue;
      // Outside the image on either side: the unsigned comparison takes both.
      const unsigned long xo = static_cast<unsigned long>(x + sign * RoundedShift(d));
      // An other pixel without a disparity (+infinity) is farther than any tolerance from d.
      if (xo >= columns || !(std::abs(d - otherRow[xo]) <= allowed)) row[x] = kInvalid;
    }
  });
}

namespace {

// The median of the pixels with a disparity in the 3 x 3 window around (r, c), the part inside the map:
// the definition, for the windows that MedianOfNine cannot take.
float WindowMedian(const DisparityImage& map, int r, int c) {
  float window[9];
  int n = 0;
  for (int i = std::max(r - 1, 0); i <= std::min(r + 1, map.rows - 1); ++i) {
    for (int j = std::max(c - 1, 0); j <= std::min(c + 1, map.columns - 1); ++j) {
      const float value = map.at(i, j);
      if (std::isinf(value)) continue;
      // Insertion into the sorted prefix: nine values at most, quicker than a general sort.
      int k = n++;
      for (; k > 0 && window[k - 1] > value; --k) window[k] = window[k - 1];
      window[k] = value;
    }
  }
  return window[(n - 1) / 2];
}

// The fifth smallest of nine values by a network of 19 exchanges (Paeth's), branch-free so that a row of
// them is vectorised: exactly the middle element of the sorted nine.
inline void Exchange(float& a, float& b) {
  const float low = std::min(a, b);
  b = std::max(a, b);
  a = low;
}

inline float MedianOfNine(float p0, float p1, float p2, float p3, float p4, float p5, float p6, float p7, float p8) {
  Exchange(p1, p2); Exchange(p4, p5); Exchange(p7, p8);
  Exchange(p0, p1); Exchange(p3, p4); Exchange(p6, p7);
  Exchange(p1, p2); Exchange(p4, p5); Exchange(p7, p8);
  Exchange(p0, p3); Exchange(p5, p8); Exchange(p4, p7);
  Exchange(p3, p6); Exchange(p1, p4); Exchange(p2, p5);
  Exchange(p4, p7); Exchange(p4, p2); Exchange(p6, p4);
  Exchange(p4, p2);
  return p4;
}

// Row r's interior columns 1 .. C-2 by the network, whatever their windows hold, and whether each window
// held a pixel without a disparity (+infinity makes the window's sum infinite: no finite disparities
// reach it). Restricted, so that the loop is vectorised.
void NetworkRow(const float* __restrict above, const float* __restrict here, const float* __restrict below,
                int columns, float* __restrict out, std::uint8_t* __restrict incomplete) {
  for (int c = 1; c < columns - 1; ++c) {
    out[c] = MedianOfNine(above[c - 1], above[c], above[c + 1], here[c - 1], here[c], here[c + 1], below[c - 1],
                          below[c], below[c + 1]);
    const float sum = above[c - 1] + above[c] + above[c + 1] + here[c - 1] + here[c] + here[c + 1] + below[c - 1] +
                      below[c] + below[c + 1];
    incomplete[c] = sum == kInvalid;
  }
}

}  // namespace

DisparityImage Median3x3(const DisparityImage& map, int threads) {
  DisparityImage out(map.rows, map.columns);
  const int participants = UsefulParticipants(static_cast<std::int64_t>(map.pixelCount()), kPixelsPerThread, threads,
                                              map.rows);
  ForEachPiece(map.rows, participants, [&](int r) {
    thread_local std::vector<std::uint8_t> incomplete;
    incomplete.assign(static_cast<std::size_t>(map.columns), 1);
    float* to = out.row(r);
    // Windows wholly inside and wholly with disparities (nearly all) by the network; the edge rows and
    // columns and the windows with holes by the definition.
    if (r > 0 && r + 1 < map.rows) NetworkRow(map.row(r - 1), map.row(r), map.row(r + 1), map.columns, to, incomplete.data());
    const float* here = map.row(r);
    for (int c = 0; c < map.columns; ++c) {
      if (!incomplete[static_cast<std::size_t>(c)]) continue;
      to[c] = std::isinf(here[c]) ? kInvalid : WindowMedian(map, r, c);
    }
  });
  return out;
}

void FilterSpeckles(DisparityImage& map, int maxSize, float maxDifference) {
  if (maxSize <= 0) return;
  const int rows = map.rows;
  const int columns = map.columns;
  // The map inside a frame of one pixel without a disparity, which no region joins, so that the search
  // steps to the four neighbours without checking the edges; `seen` marks the pixels given a region.
  const std::size_t width = static_cast<std::size_t>(columns) + 2;
  const std::size_t framed = width * (static_cast<std::size_t>(rows) + 2);
  std::vector<float> values(framed, kInvalid);
  for (int r = 0; r < rows; ++r) std::copy_n(map.row(r), columns, values.data() + (r + 1) * width + 1);
  std::vector<std::uint8_t> seen(framed, 0);
  // The region being searched, in the order found, which is also the search's queue: one array for the
  // whole pass, never grown.
  std::vector<std::size_t> region(map.pixelCount());
  const std::ptrdiff_t steps[4] = {-1, 1, -static_cast<std::ptrdiff_t>(width), static_cast<std::ptrdiff_t>(width)};
  for (int r = 0; r < rows; ++r) {
    for (std::size_t start = (r + 1) * width + 1, end = start + columns; start < end; ++start) {
      if (seen[start] || std::isinf(values[start])) continue;
      seen[start] = 1;
      std::size_t found = 0;
      region[found++] = start;
      for (std::size_t next = 0; next < found; ++next) {
        const std::size_t p = region[next];
        const float d = values[p];
        for (const std::ptrdiff_t step : steps) {
          const std::size_t q = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + step);
          if (seen[q]) continue;
          const float e = values[q];
          if (std::isinf(e) || std::abs(d - e) > maxDifference) continue;
          seen[q] = 1;
          region[found++] = q;
        }
      }
      if (found > static_cast<std::size_t>(maxSize)) continue;
      for (std::size_t i = 0; i < found; ++i) {
        const std::size_t p = region[i];
        map.at(static_cast<int>(p / width) - 1, static_cast<int>(p % width) - 1) = kInvalid;
      }
    }
  }
}

void FillBackground(DisparityImage& map, int threads) {
  const int participants =
      UsefulParticipants(static_cast<std::int64_t>(map.pixelCount()), kPixelsPerThread, threads, map.rows);
  ForEachPiece(map.rows, participants, [&](int r) {
    thread_local std::vector<float> fromLeft;
    fromLeft.resize(static_cast<std::size_t>(map.columns));
    float* row = map.row(r);
    float last = kInvalid;
    for (int c = 0; c < map.columns; ++c) {
      if (!std::isinf(row[c])) last = row[c];
      fromLeft[static_cast<std::size_t>(c)] = last;
    }
    float fromRight = kInvalid;
    for (int c = map.columns - 1; c >= 0; --c) {
      if (!std::isinf(row[c])) {
        fromRight = row[c];
        continue;
      }
      // +infinity is the larger of any pair, so the smaller is the one there is.
      row[c] = std::min(fromLeft[static_cast<std::size_t>(c)], fromRight);
    }
  });
}

}  // namespace vora
