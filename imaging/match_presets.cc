// SPDX-License-Identifier: Apache-2.0
#include "imaging/match_presets.h"

#include <array>
#include <utility>

namespace vora {
namespace {

// Maps option values to names and back through constant tables, fills in the presets, and holds a
// run to a memory limit. Both directions of the naming read the same table, so they cannot
// disagree. The limit check adds the image store to the matcher's own estimate and compares the
// sum.
template <typename Value, std::size_t N>
std::optional<Value> FromName(const std::array<std::pair<Value, std::string_view>, N>& names, std::string_view name) {
  for (const auto& [value, text] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// A value missing from the table gives an empty view. The views point at string literals, so they
// never dangle.
template <typename Value, std::size_t N>
std::string_view NameOf(const std::array<std::pair<Value, std::string_view>, N>& names, Value value) {
  for (const auto& [entry, text] : names) {
    if (entry == value) return text;
  }
  return {};
}

// A new enumerator needs an entry in its table and a larger array size, or it has no name and
// cannot be typed.
constexpr std::array<std::pair<MatchMethod, std::string_view>, 2> kMethods = {
    {{MatchMethod::kBlock, "block"}, {MatchMethod::kSgm, "sgm"}}};
constexpr std::array<std::pair<MatchCost, std::string_view>, 3> kCosts = {
    {{MatchCost::kSad, "sad"}, {MatchCost::kSobel, "sobel"}, {MatchCost::kCensus, "census"}}};
constexpr std::array<std::pair<CensusWindow, std::string_view>, 2> kCensusWindows = {
    {{CensusWindow::k5x5, "5x5"}, {CensusWindow::k9x7, "9x7"}}};
constexpr std::array<std::pair<MatchPreset, std::string_view>, 2> kPresets = {
    {{MatchPreset::kFast, "fast"}, {MatchPreset::kAccurate, "accurate"}}};

}  // namespace

std::string_view MethodName(MatchMethod method) { return NameOf(kMethods, method); }
std::string_view CostName(MatchCost cost) { return NameOf(kCosts, cost); }
std::string_view CensusName(CensusWindow window) { return NameOf(kCensusWindows, window); }
std::string_view PresetName(MatchPreset preset) { return NameOf(kPresets, preset); }
std::optional<MatchMethod> MethodFromName(std::string_view name) { return FromName(kMethods, name); }
std::optional<MatchCost> CostFromName(std::string_view name) { return FromName(kCosts, name); }
std::optional<CensusWindow> CensusFromName(std::string_view name) { return FromName(kCensusWindows, name); }
std::optional<MatchPreset> PresetFromName(std::string_view name) { return FromName(kPresets, name); }

// Works on its own copy and overwrites what the caller had set, so options that should win over
// the preset must be applied to the result.
StereoOptions WithPreset(StereoOptions options, MatchPreset preset) {
  options.leftRightCheck = true;
  options.leftRightTolerance = 1;
  if (preset == MatchPreset::kFast) {
    // Blocks of 8 take the search's kernel for any window of shifts; the refinement mends their edges
    // and the check removes what is hidden in the other view.
    options.method = MatchMethod::kBlock;
    options.blockSize = kFastPresetBlockSize;
    // Set explicitly because the block method's default is -(range - 1), which would search both
    // directions.
    options.minDisparity = 0;
    options.cost = MatchCost::kSobel;
    options.sobelCap = kDefaultSobelCap;
    options.refineBlocks = true;
    // Zero and false rather than unset, so that values already in the options do not survive; the
    // block method is refused with uniqueness or sub-pixel on.
    options.uniqueness = 0;
    options.subPixel = false;
    options.median = false;
    options.speckleSize = 0;
    return options;
  }
  // An unset minimum disparity or penalty stays unset here and is resolved later, to 0 and to the
  // census pair.
  options.method = MatchMethod::kSgm;
  options.cost = MatchCost::kCensus;
  options.census = CensusWindow::k9x7;
  options.paths = 8;
  options.uniqueness = 10;
  options.subPixel = true;
  options.median = true;
  options.speckleSize = 100;
  options.speckleRange = 2;
  return options;
}

MatchMethod PresetMethod(MatchPreset preset) { return WithPreset(StereoOptions{}, preset).method; }

// The sides are widened before they are multiplied, since a product of two int sides can overflow.
// At 8192 x 8192 the store's share is 256 MiB.
std::uint64_t RunMemoryBytes(int rows, int columns, const StereoOptions& options) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
  return 4 * pixels + EstimateMemoryBytes(rows, columns, options);
}

// A run that needs exactly the limit is accepted.
Status CheckMemoryLimit(int rows, int columns, const StereoOptions& options, std::uint64_t limit) {
  const std::uint64_t needed = RunMemoryBytes(rows, columns, options);
  if (needed <= limit) return {};
  return Error::TooLarge("the run needs " + MemoryText(needed) + ", more than the memory limit of " +
                         MemoryText(limit));
}

}  // namespace vora
