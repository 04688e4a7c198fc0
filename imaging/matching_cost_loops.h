// SPDX-License-Identifier: Apache-2.0
// Internal to the matching costs: the loops of the features and of a run of cost rows, written once
// and compiled once per instruction set. The file that includes this defines VORA_COST_NAMESPACE (the
// namespace the loops go in) and VORA_COST_TARGET (the target attribute, or nothing), so the AVX2 build
// is the same text as the baseline one, vectorised by the compiler with the wider registers and the
// population count instruction. No include guard: it is meant to be included more than once.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vora::VORA_COST_NAMESPACE {

// One row of census bit strings: `window` holds the 2 halfHeight + 1 rows around it, each readable from
// column -halfWidth to columns - 1 + halfWidth (edge pixels repeated).
VORA_COST_TARGET inline void CensusFeatureRow(const std::uint8_t* const* window, int halfWidth, int halfHeight,
                                              int columns, std::uint64_t* out) {
  const std::uint8_t* centre = window[halfHeight];
  for (int c = 0; c < columns; ++c) out[c] = 0;
  for (int i = 0; i <= 2 * halfHeight; ++i) {
    const std::uint8_t* row = window[i];
    for (int j = -halfWidth; j <= halfWidth; ++j) {
      if (i == halfHeight && j == 0) continue;
      for (int c = 0; c < columns; ++c) {
        out[c] = out[c] << 1 | static_cast<std::uint64_t>(row[c + j] < centre[c]);
      }
    }
  }
}

// Costs of pixels firstX..endX-1: pixel x's shifts from line + origin + (x - firstX) step onward.
VORA_COST_TARGET inline void CensusCosts(const std::uint64_t* reference, const std::uint64_t* line, int origin,
                                         int step, int firstX, int endX, int count, std::uint8_t* out,
                                         std::ptrdiff_t stride) {
  for (int x = firstX; x < endX; ++x) {
    const std::uint64_t bits = reference[x];
    const std::uint64_t* from = line + origin + (x - firstX) * step;
    std::uint8_t* to = out + x * stride;
    for (int k = 0; k < count; ++k) to[k] = static_cast<std::uint8_t>(std::popcount(bits ^ from[k]));
  }
}

VORA_COST_TARGET inline void ByteCosts(const std::uint8_t* reference, const std::uint8_t* line, int origin,
                                       int step, int firstX, int endX, int count, std::uint8_t* out,
                                       std::ptrdiff_t stride) {
  for (int x = firstX; x < endX; ++x) {
    const std::uint8_t value = reference[x];
    const std::uint8_t* from = line + origin + (x - firstX) * step;
    std::uint8_t* to = out + x * stride;
    for (int k = 0; k < count; ++k) {
      to[k] = static_cast<std::uint8_t>(std::max(value, from[k]) - std::min(value, from[k]));
    }
  }
}

}  // namespace vora::VORA_COST_NAMESPACE
