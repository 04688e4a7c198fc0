// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate's options of the matcher (imaging/matching.h), the presets and the memory limit
// (imaging/match_presets.h):
//
//   --method block|sgm          block: one disparity a block (the default); sgm: semi-global matching,
//                               a disparity for every pixel, invalid pixels marked
//   --preset fast|accurate      a tested set of the per-pixel options; options given beside it win
//   --min-disparity N           the smallest shift searched, -(S-1)..S (block and sgm)
//   --cost sad|sobel|census     --sobel-cap N (1..127)   --census 5x5|9x7
//   --p1 N  --p2 N  (0..4000, P2 >= P1)   --adaptive-p2   --paths 8|5
//   --uniqueness N (0 off..99)   --left-right-check on|off   --left-right-tolerance N (0..S)
//   --sub-pixel on|off   --median on|off   --speckle-size N (0 off)   --speckle-range N
//   --fill background|none
//   --memory-limit SIZE         bytes, or with K, M, G, T (powers of 1024); default 8G
//
// The block method (no --method, no --preset, or --method block) takes --min-disparity, --cost sad or
// sobel, --sobel-cap, the left-right check, the median, the speckle filter and the fill, on its blocks;
// the options of semi-global matching alone (--census and cost census, --p1, --p2, --adaptive-p2,
// --paths, --uniqueness, --sub-pixel) are refused with it, never ignored. --block is the block
// method's: required with it, refused with sgm. --method and --preset exclude each other. On a raw
// 256 x 256 pair, the raw road's, any option that changes the matcher needs --method (or a preset).
// Values are checked while parsing (one "--option: ..." line naming the admissible values); the checks
// that need the image (the census window and the median must fit it, the memory limit) come once the
// pair is read, in MatchingFitProblem and MatchingMemoryProblem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "imaging/match_presets.h"
#include "imaging/matching.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

// What was given; each std::optional only when its option was.
struct MatchingChoice {
  std::optional<MatchMethod> method;
  std::optional<MatchPreset> preset;
  std::optional<int> minDisparity;
  std::optional<MatchCost> cost;
  std::optional<int> sobelCap;
  std::optional<CensusWindow> census;
  std::optional<int> p1, p2;
  bool adaptiveP2 = false;
  std::optional<int> paths;
  std::optional<int> uniqueness;
  std::optional<bool> leftRightCheck;
  std::optional<int> leftRightTolerance;
  std::optional<bool> subPixel, median;
  std::optional<int> speckleSize, speckleRange;
  std::optional<bool> fillBackground;
  std::optional<bool> refineBlocks;
  std::uint64_t memoryLimit = kDefaultMemoryLimit;
  // Set by the command once parsed: whether --block was given, which then wins over the fast preset's.
  bool blockGiven = false;
  // Set by parsing: RawRoadMatcherProblem's line, for a raw 256 x 256 pair.
  std::string rawRoadProblem;

  // The method the run takes: --method, else the preset's (PresetMethod), else block.
  MatchMethod Method() const;
};

// Adds the options above to `command`.
void AddMatchingOptions(CLI::App& command, MatchingChoice& choice);

// The checks between options, once parsing is done: throws CLI::ValidationError (or CLI::RequiredError
// for a missing --block) with the line to print. `range` is --range or its default; `blockGiven` says
// whether --block was.
void CheckMatchingChoice(CLI::App& command, const MatchingChoice& choice, int range, bool blockGiven);

// Empty unless a matcher option was given without --method or --preset: then the line that says the raw
// road's search takes none (the caller prints it for a raw 256 x 256 pair, which is that road's).
std::string RawRoadMatcherProblem(const CLI::App& command, const MatchingChoice& choice);

// `base` (size, range, reference, threads, block size set) with the choice applied: the preset first,
// then every option given.
StereoOptions ApplyMatchingChoice(const MatchingChoice& choice, StereoOptions base);

// Empty when the per-pixel windows fit an R x C pair; otherwise the line to print after the error
// prefix: "--census: the 9x7 window does not fit an image 6 columns wide and 4 rows high; give 5x5 or a
// larger image", "--median: the 3x3 median does not fit an image 2 columns wide and 2 rows high; give
// --median off". Checked before CheckStereoOptions, whose sentences do not name the option.
std::string MatchingFitProblem(int rows, int columns, const StereoOptions& options);

// Empty when the run fits the memory limit; otherwise "--memory-limit: the run needs 9.3 GiB, more than
// the memory limit of 8.0 GiB; give a larger --memory-limit, --paths 5 or a smaller --range".
// Precondition: CheckStereoOptions(rows, columns, options) succeeds.
std::string MatchingMemoryProblem(int rows, int columns, const StereoOptions& options, std::uint64_t memoryLimit);

// The options a run took, for --json, every one resolved: method, preset (sgm only; null without),
// min_disparity, cost, sobel_cap, census, p1, p2, adaptive_p2, paths, uniqueness (sgm only),
// left_right_check, left_right_tolerance, sub_pixel (sgm only), median, speckle_size, speckle_range,
// fill ("background" or "none"); then memory_limit in bytes.
nlohmann::ordered_json MatchingJson(const StereoOptions& options, const MatchingChoice& choice);

}  // namespace vora::cli
