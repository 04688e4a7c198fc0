// SPDX-License-Identifier: Apache-2.0
#include "imaging/matching_cost.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace vora {
namespace {

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

std::vector<std::uint8_t> SobelFeatures(const GreyImage& image, int cap) {
  const int rows = image.rows;
  const int columns = image.columns;
  std::vector<std::uint8_t> out(image.pixelCount());
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* above = image.row(std::max(r - 1, 0));
    const std::uint8_t* here = image.row(r);
    const std::uint8_t* below = image.row(std::min(r + 1, rows - 1));
    std::uint8_t* to = out.data() + static_cast<std::size_t>(r) * columns;
    for (int c = 0; c < columns; ++c) {
      const int l = std::max(c - 1, 0);
      const int rt = std::min(c + 1, columns - 1);
      const int response = (above[rt] + 2 * here[rt] + below[rt]) - (above[l] + 2 * here[l] + below[l]);
      to[c] = static_cast<std::uint8_t>(Clamp(response, -cap, cap) + cap);
    }
  }
  return out;
}

std::vector<std::uint64_t> CensusFeatures(const GreyImage& image, CensusWindow window) {
  const int halfWidth = window == CensusWindow::k5x5 ? 2 : 4;
  const int halfHeight = window == CensusWindow::k5x5 ? 2 : 3;
  const int rows = image.rows;
  const int columns = image.columns;
  std::vector<std::uint64_t> out(image.pixelCount());
  // Column indices clamped once, rather than per window pixel.
  std::vector<int> clampedColumn(static_cast<std::size_t>(columns + 2 * halfWidth));
  for (int c = -halfWidth; c < columns + halfWidth; ++c) {
    clampedColumn[static_cast<std::size_t>(c + halfWidth)] = Clamp(c, 0, columns - 1);
  }
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* windowRows[9];
    for (int i = -halfHeight; i <= halfHeight; ++i) windowRows[i + halfHeight] = image.row(Clamp(r + i, 0, rows - 1));
    const std::uint8_t* here = image.row(r);
    std::uint64_t* to = out.data() + static_cast<std::size_t>(r) * columns;
    for (int c = 0; c < columns; ++c) {
      const int centre = here[c];
      std::uint64_t bits = 0;
      for (int i = 0; i <= 2 * halfHeight; ++i) {
        for (int j = 0; j <= 2 * halfWidth; ++j) {
          if (i == halfHeight && j == halfWidth) continue;
          const int value = windowRows[i][clampedColumn[static_cast<std::size_t>(c + j)]];
          bits = bits << 1 | static_cast<std::uint64_t>(value < centre);
        }
      }
      to[c] = bits;
    }
  }
  return out;
}

// The other image's row laid out so that pixel x's shifts are consecutive: pixel x, shift
// minDisparity + k reads line[origin(x) + k].
template <typename T>
void ShiftLine(const T* row, int columns, const ShiftWindow& window, std::vector<T>& line) {
  const int length = columns + window.count - 1;
  line.resize(static_cast<std::size_t>(length));
  for (int j = 0; j < length; ++j) {
    const int column = window.reference == ReferenceSide::kRight ? j + window.minDisparity
                                                                 : columns - 1 - j - window.minDisparity;
    line[static_cast<std::size_t>(j)] = row[Clamp(column, 0, columns - 1)];
  }
}

int LineOrigin(int x, int columns, const ShiftWindow& window) {
  return window.reference == ReferenceSide::kRight ? x : columns - 1 - x;
}

}  // namespace

CostFeatures ComputeFeatures(const GreyImage& image, MatchCost cost, int sobelCap, CensusWindow window) {
  CostFeatures features;
  features.cost = cost;
  features.rows = image.rows;
  features.columns = image.columns;
  switch (cost) {
    case MatchCost::kSad: features.bytes = image.values; break;
    case MatchCost::kSobel: features.bytes = SobelFeatures(image, sobelCap); break;
    case MatchCost::kCensus: features.bits = CensusFeatures(image, window); break;
  }
  return features;
}

void CostRow(const CostFeatures& reference, const CostFeatures& other, int r, const ShiftWindow& window,
             std::uint8_t* out, int stride, std::vector<std::uint64_t>& scratch) {
  const int columns = reference.columns;
  const std::size_t at = static_cast<std::size_t>(r) * columns;
  const int count = window.count;
  if (reference.cost == MatchCost::kCensus) {
    ShiftLine(other.bits.data() + at, columns, window, scratch);
    const std::uint64_t* ref = reference.bits.data() + at;
    for (int x = 0; x < columns; ++x) {
      const std::uint64_t* line = scratch.data() + LineOrigin(x, columns, window);
      std::uint8_t* to = out + static_cast<std::size_t>(x) * stride;
      for (int k = 0; k < count; ++k) to[k] = static_cast<std::uint8_t>(std::popcount(ref[x] ^ line[k]));
    }
    return;
  }
  // Bytes in the scratch's words: the line is short, and one scratch serves both kinds.
  std::vector<std::uint8_t> line;
  ShiftLine(other.bytes.data() + at, columns, window, line);
  const std::uint8_t* ref = reference.bytes.data() + at;
  for (int x = 0; x < columns; ++x) {
    const std::uint8_t* from = line.data() + LineOrigin(x, columns, window);
    std::uint8_t* to = out + static_cast<std::size_t>(x) * stride;
    const std::uint8_t value = ref[x];
    for (int k = 0; k < count; ++k) {
      to[k] = static_cast<std::uint8_t>(std::max(value, from[k]) - std::min(value, from[k]));
    }
  }
}

std::vector<std::uint8_t> CostVolume(const GreyImage& reference, const GreyImage& other, const StereoOptions& options) {
  const CostFeatures ref = ComputeFeatures(reference, options.cost, options.sobelCap, options.census);
  const CostFeatures oth = ComputeFeatures(other, options.cost, options.sobelCap, options.census);
  const int minDisparity = MinDisparity(options);
  const ShiftWindow window{minDisparity, options.range - minDisparity + 1, options.reference};
  std::vector<std::uint8_t> volume(reference.pixelCount() * static_cast<std::size_t>(window.count));
  std::vector<std::uint64_t> scratch;
  for (int r = 0; r < reference.rows; ++r) {
    CostRow(ref, oth, r, window, volume.data() + static_cast<std::size_t>(r) * reference.columns * window.count,
            window.count, scratch);
  }
  return volume;
}

}  // namespace vora
