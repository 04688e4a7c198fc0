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
    float value = static_cast<float>(window.minDisparity + best);
    if (subPixel && best > 0 && best < count - 1) {
      const int a = s[best - 1];
      const int b = s[best];
      const int c = s[best + 1];
      const int curvature = a + c - 2 * b;
      if (curvature > 0) value += static_cast<float>(a - c) / static_cast<float>(2 * curvature);
    }
    out[x] = value;
  }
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
    for (int x = 0; x < reference.columns; ++x) {
      const float d = row[x];
      if (std::isinf(d)) continue;
      const long xo = x + sign * RoundedShift(d);
      if (xo < 0 || xo >= reference.columns || std::isinf(otherRow[xo]) ||
          std::abs(d - otherRow[xo]) > static_cast<float>(tolerance)) {
        row[x] = kInvalid;
      }
    }
  });
}

DisparityImage Median3x3(const DisparityImage& map, int threads) {
  DisparityImage out(map.rows, map.columns);
  const int participants = UsefulParticipants(static_cast<std::int64_t>(map.pixelCount()), kPixelsPerThread, threads,
                                              map.rows);
  ForEachPiece(map.rows, participants, [&](int r) {
    float window[9];
    for (int c = 0; c < map.columns; ++c) {
      if (std::isinf(map.at(r, c))) {
        out.at(r, c) = kInvalid;
        continue;
      }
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
      out.at(r, c) = window[(n - 1) / 2];
    }
  });
  return out;
}

void FilterSpeckles(DisparityImage& map, int maxSize, float maxDifference) {
  if (maxSize <= 0) return;
  const int rows = map.rows;
  const int columns = map.columns;
  std::vector<int> label(map.pixelCount(), -1);
  std::vector<int> stack;
  std::vector<int> region;
  int next = 0;
  for (int start = 0; start < static_cast<int>(map.pixelCount()); ++start) {
    if (label[static_cast<std::size_t>(start)] >= 0 || std::isinf(map.values[static_cast<std::size_t>(start)])) continue;
    region.clear();
    stack.assign(1, start);
    label[static_cast<std::size_t>(start)] = next;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      region.push_back(p);
      const int r = p / columns;
      const int c = p % columns;
      const float d = map.values[static_cast<std::size_t>(p)];
      const int neighbours[4] = {c > 0 ? p - 1 : -1, c + 1 < columns ? p + 1 : -1, r > 0 ? p - columns : -1,
                                 r + 1 < rows ? p + columns : -1};
      for (const int q : neighbours) {
        if (q < 0 || label[static_cast<std::size_t>(q)] >= 0) continue;
        const float e = map.values[static_cast<std::size_t>(q)];
        if (std::isinf(e) || std::abs(d - e) > maxDifference) continue;
        label[static_cast<std::size_t>(q)] = next;
        stack.push_back(q);
      }
    }
    if (static_cast<int>(region.size()) <= maxSize) {
      for (const int p : region) map.values[static_cast<std::size_t>(p)] = kInvalid;
    }
    ++next;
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
