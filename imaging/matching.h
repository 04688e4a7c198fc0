// SPDX-License-Identifier: Apache-2.0
// The options of an estimation and the per-pixel matcher: matching costs, semi-global aggregation,
// checks and refinement, one stage after the other.
//
// Disparities. With the right image as reference (the default) a disparity d at column x means that
// right(x) matches left(x + d); with the left reference, that left(x) matches right(x - d). The shifts
// searched are minDisparity..range (both included): D = range - minDisparity + 1 of them.
//
// The per-pixel pipeline (every method but kBlock), on two grey images of R x C bytes:
// 1. cost: for every pixel of the reference and every shift, a cost of 0..255 (imaging/matching_cost.h):
//    kSad the absolute grey difference, kSobel the absolute difference of the horizontal Sobel responses
//    clipped to +-sobelCap, kCensus the Hamming distance of the census bit strings (5 x 5 or 9 x 7).
//    Every read outside an image repeats its nearest edge pixel.
// 2. aggregate (kSgm): semi-global matching over `paths` paths with penalties P1 and P2
//    (imaging/semi_global.h): 8 paths, or 5 (left, right, upper-left, up, upper-right) in one
//    top-to-bottom sweep whose memory is O(C x D) rather than O(R x C x D).
// 3. select: the winner (least aggregated cost, the smallest shift among equals), the uniqueness check,
//    the sub-pixel parabola; with the left-right check, the other view's winners too, from the same
//    sums (imaging/refinement.h).
// Stages 1 to 3 go a row at a time within the sweeps of stage 2: the seconds report them as one,
// "aggregate", after "cost" (the census bit strings or Sobel responses of both images).
// 4. check: the left-right check (tolerance leftRightTolerance).
// 5. filter: the 3 x 3 median, the speckle filter, the background fill, each when on.
// Invalid pixels (no disparity) are +infinity in the maps (std::isinf), which imageio/'s PFM writer
// stores as it is and the colour maps paint in their invalid colour (imaging/colour_map.h).
//
// Defaults: every default is the member initialiser below or, for the checks whose default depends on
// the method (std::optional members), the constants kSgm... / kBlock... that ResolvedOptions applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "imaging/result.h"

namespace vora {

class RunControl;

enum class ReferenceSide { kRight, kLeft };

// kBlock: one disparity a block, the raw road's search (imaging/block_search.h). kSgm: per pixel.
enum class MatchMethod { kBlock, kSgm };
enum class MatchCost { kSad, kSobel, kCensus };
enum class CensusWindow { k5x5, k9x7 };

inline constexpr int kMaxSearchRange = 1024;
// The defaults of every front end (vora-cli, the pair dialog, Python). The range is the raw road's
// SEARCH_RANGE (imaging/block_search.h; imaging/stereo.h checks that they agree), so that a 256 x 256
// pair runs alike on both roads; a thread count of kThreadsOnePerCore asks for one thread for each core
// the process may use and its CPU quota pays for (DefaultThreadCount, imaging/host.h).
inline constexpr int kDefaultSearchRange = 32;
inline constexpr int kThreadsOnePerCore = 0;
inline constexpr int kDefaultSobelCap = 31;
inline constexpr int kMaxSobelCap = 127;  // keeps the cost of a pixel within a byte
inline constexpr int kMaxPenalty = 4000;  // keeps 8 paths' sums within 16 bits: 8 x (255 + 4000) < 65536

// The penalties' defaults, per cost: a cost's scale sets them (census differs by at most 62 bits).
struct Penalties {
  int p1;
  int p2;
};
Penalties DefaultPenalties(MatchCost cost);

// The method-dependent defaults: on for semi-global matching, off for the block method.
inline constexpr int kSgmUniqueness = 10;       // percent
inline constexpr bool kSgmLeftRightCheck = true;
inline constexpr bool kSgmSubPixel = true;
inline constexpr bool kSgmMedian = true;
inline constexpr int kSgmSpeckleSize = 100;     // pixels
inline constexpr int kSgmSpeckleRange = 2;      // pixels of disparity
inline constexpr int kDefaultLeftRightTolerance = 1;

struct StereoOptions {
  int blockSize = 16;  // kBlock only
  int range = kDefaultSearchRange;  // the largest shift, 1..1024 and at most the columns
  ReferenceSide reference = ReferenceSide::kRight;
  int threads = kThreadsOnePerCore;  // at most this many threads, capped at one per core
  // Progress and stop (imaging/run_control.h): for kBlock the search's block rows are the units, for the
  // per-pixel methods those of MatchPixels. Not owned; null for a run that reports nothing and runs to
  // its end.
  RunControl* control = nullptr;

  MatchMethod method = MatchMethod::kBlock;
  // The smallest shift, -(range - 1)..range. None: kBlock searches +range down to 0 then -(range - 1)
  // up to -1 (the raw road's order); every other method searches from 0. Given: kBlock keeps its order
  // restricted to minDisparity..range.
  std::optional<int> minDisparity{};
  MatchCost cost = MatchCost::kSad;
  int sobelCap = kDefaultSobelCap;  // 1..127
  CensusWindow census = CensusWindow::k5x5;

  // Semi-global matching. None: DefaultPenalties(cost). 0 <= P1 <= P2 <= kMaxPenalty.
  std::optional<int> p1{};
  std::optional<int> p2{};
  // P2 divided by the grey difference between a pixel and the one before it on the path (the pixel's
  // P2 is max(P1, P2 / |difference|), and P2 itself where the difference is 0).
  bool adaptiveP2 = false;
  int paths = 8;  // 8, or 5 for the single sweep

  // Checks and refinement; none: the method's default (ResolvedOptions).
  std::optional<int> uniqueness{};  // percent, 0 (off) to 99
  std::optional<bool> leftRightCheck{};
  int leftRightTolerance = kDefaultLeftRightTolerance;  // pixels, 0..range
  std::optional<bool> subPixel{};
  std::optional<bool> median{};
  std::optional<int> speckleSize{};   // regions of at most this many pixels go; 0 off
  std::optional<int> speckleRange{};  // neighbours within this disparity difference are one region, >= 0
  bool fillBackground = false;
  // kBlock only: each pixel takes the best of its own and its eight neighbouring blocks' disparities by
  // a 5 x 5 window's cost (imaging/block_refinement.h), which makes the result per pixel.
  bool refineBlocks = false;
};

// `options` with every std::optional set: minDisparity, P1 and P2, and the checks, from the method's
// defaults. The block method's checks are off (uniqueness 0, speckle size 0).
StereoOptions ResolvedOptions(const StereoOptions& options);

// The smallest shift searched: options.minDisparity, else -(range - 1) for kBlock and 0 otherwise.
int MinDisparity(const StereoOptions& options);

// Success when the options' per-pixel stages can run on an R x C pair, otherwise an Error
// (kInvalidArgument), one sentence naming the option and what it takes, checked in this order (the size and the range
// come first, in CheckStereoOptions, imaging/stereo.h, which calls this):
//   "minimum disparity 40 is not admissible with range 32; it goes from -31 to 32"
//   "the sobel cap 0 is not admissible; it goes from 1 to 127"
//   "the census window 9x7 does not fit an image 5 columns wide and 4 rows high"
//   "P1 5000 is not admissible; the penalties go from 0 to 4000"  (the same for P2)
//   "P2 4 is below P1 8; P2 needs to be at least P1"
//   "paths 6 is not admissible; give 8 or 5"
//   "uniqueness 100 is not admissible; it goes from 0 (off) to 99"
//   "the left-right tolerance -1 is not admissible; it goes from 0 to 32"
//   "the 3x3 median does not fit an image 2 columns wide and 1 row high"
//   "the speckle size -1 is not admissible; give 0 (off) or more"
//   "the speckle range -1 is not admissible; give 0 or more"
//   "the block refinement is for the block method; semi-global matching gives every pixel its own
//   disparity"
//   "the block method does not take cost census, uniqueness, sub-pixel; use method sgm" (the block
//   method sums absolute differences of grey levels or Sobel responses and keeps only each block's
//   winner; it takes the left-right check, the block refinement, the median, the speckle filter and the
//   fill, which make its result per pixel, imaging/stereo.h)
Status CheckMatchingOptions(int rows, int columns, const StereoOptions& options);

// What CheckMatchingOptions refuses, as facts, for a front end that words them in its own language: the
// first problem in the order above, or none.
enum class MatchingOption {
  kMinDisparity, kSobelCap, kCensus, kP1, kP2, kPaths, kUniqueness, kLeftRightTolerance, kMedian,
  kSpeckleSize, kSpeckleRange, kCost, kSubPixel, kRefineBlocks
};
struct MatchingProblem {
  enum class Kind {
    kOutOfRange,   // `value` outside low..high (high kNoUpperEnd: none); paths: neither 8 nor 5
    kBelowP1,      // P2 `value` below P1 `low`
    kDoesNotFit,   // the census window (options.census) or the 3 x 3 median does not fit the image
    kBlockOnly,    // an option of the block method alone (the block refinement) with another method
    kNotForBlock,  // the block method does not take `notForBlock` (cost census, uniqueness, sub-pixel)
  };
  static constexpr int kNoUpperEnd = 2147483647;
  Kind kind = Kind::kOutOfRange;
  MatchingOption option = MatchingOption::kMinDisparity;  // kNotForBlock: the first of notForBlock
  int value = 0;
  int low = 0;
  int high = 0;
  std::vector<MatchingOption> notForBlock;
};
std::optional<MatchingProblem> FindMatchingProblem(int rows, int columns, const StereoOptions& options);

// The bytes a run of EstimateStereo with these options allocates at most on an R x C pair, the store
// not included (so that a front end can refuse a run before allocating anything). Preconditions: the
// options are admissible for the size.
std::uint64_t EstimateMemoryBytes(int rows, int columns, const StereoOptions& options);

// "1.5 GiB", "300 MiB", "12 KiB", "100 bytes": a figure for a message.
std::string MemoryText(std::uint64_t bytes);

struct StageSeconds {
  std::string stage;  // "cost", "aggregate", "check", "filter", "render"
  double seconds = 0;
};

struct PixelDisparities {
  // R x C, the reference view's disparities (fractional with sub-pixel), +infinity where invalid.
  DisparityImage reference;
  // With the left-right check: the other view's winners, whole shifts, in the other view's own
  // convention (with the right reference the left view's d means left(x) matches right(x - d));
  // otherwise empty.
  DisparityImage other;
  std::vector<StageSeconds> seconds;  // in the order run
  // Stopped through options.control before the end: the maps mean nothing.
  bool cancelled = false;
};

// With options.control the run reports its progress in units (each row's costs in each pass of the
// aggregation, one pass with 5 paths and two with 8, plus one for the checks and filters) and looks for
// a stop before each task of the aggregation (a row, or a strip of a batch of rows), returning early
// marked cancelled.
// The per-pixel pipeline above on two grey images of rows x columns bytes, row-major. Throws
// std::invalid_argument with the sentence of CheckStereoOptions when that is not empty, and also
// when options.method is kBlock. The result is the same for every thread count.
// Example: a texture and its copy moved 5 columns to the right as the left image give 5 at every pixel
// away from the left edge (right reference).
PixelDisparities MatchPixels(const GreyImage& right, const GreyImage& left, const StereoOptions& options);

}  // namespace vora
