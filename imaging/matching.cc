// SPDX-License-Identifier: Apache-2.0
#include "imaging/matching.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "imaging/block_refinement.h"
#include "imaging/matching_cost.h"
#include "imaging/refinement.h"
#include "imaging/run_control.h"
#include "imaging/selection_kernels.h"
#include "imaging/semi_global.h"
#include "imaging/stereo.h"
#include "imaging/thread_pool.h"

namespace vora {
namespace {

// Turns options into checked settings, a memory estimate and, for semi-global matching, a pair's
// disparities. ResolvedOptions fills in unset options, and the checker, the estimate and
// MatchPixels all go through it, so they judge the same values. MatchPixels validates first, makes
// features of both images, and lets the path aggregator ask for row costs and hand back row sums,
// from which the maps are selected. The left-right check and the filters follow in a fixed order.
// The block method is checked and estimated here, but MatchPixels refuses it.
constexpr std::array<int, 8> kEightPaths = {0, 1, 2, 3, 4, 5, 6, 7};
// With these five the rows are passed over once; the full eight take two passes, which doubles the
// row costs made.
constexpr std::array<int, 5> kSweepPaths = {0, 1, 2, 3, 4};

// Takes columns first, unlike the checks that call it, and uses the singular for 1: "an image 1
// column wide and 4 rows high".
std::string SizeText(int columns, int rows) {
  return "an image " + std::to_string(columns) + (columns == 1 ? " column" : " columns") + " wide and " +
         std::to_string(rows) + (rows == 1 ? " row" : " rows") + " high";
}

const char* CostName(MatchCost cost) {
  switch (cost) {
    case MatchCost::kSad: return "sad";
    case MatchCost::kSobel: return "sobel";
    case MatchCost::kCensus: return "census";
  }
  return "";
}

// Splits a run's time into stages without gaps: each charge covers the time since the one before,
// or since construction, so Charge belongs at the end of a stage. It holds a reference, so the
// vector must outlive it.
class StageClock {
 public:
  explicit StageClock(std::vector<StageSeconds>& seconds) : m_seconds(seconds) {}
  // Adds the time since the last call to `stage`, kept in first-run order.
  void Charge(const char* stage) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    for (StageSeconds& entry : m_seconds) {
      if (entry.stage == stage) {
        entry.seconds += elapsed;
        return;
      }
    }
    m_seconds.push_back({stage, elapsed});
  }

 private:
  std::vector<StageSeconds>& m_seconds;
  std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

}  // namespace

// Each pair is P1, then P2, with P2 at least P1 as the checker demands. The last return serves a
// value outside the enumeration.
Penalties DefaultPenalties(MatchCost cost) {
  switch (cost) {
    case MatchCost::kSad: return {40, 160};
    case MatchCost::kSobel: return {20, 80};
    case MatchCost::kCensus: return {8, 96};
  }
  return {8, 32};
}

// With range 64 and nothing set, the block method starts at -63 and semi-global matching at 0.
int MinDisparity(const StereoOptions& options) {
  if (options.minDisparity) return *options.minDisparity;
  return options.method == MatchMethod::kBlock ? -(options.range - 1) : 0;
}

// Fills the optional members that the code below dereferences without a test, so they may be read
// only from its result. It checks no ranges, and resolving a resolved set changes nothing. A
// method other than kBlock gets the semi-global defaults.
StereoOptions ResolvedOptions(const StereoOptions& options) {
  StereoOptions resolved = options;
  const bool sgm = options.method != MatchMethod::kBlock;
  resolved.minDisparity = MinDisparity(options);
  const Penalties penalties = DefaultPenalties(options.cost);
  resolved.p1 = options.p1.value_or(penalties.p1);
  // The default P2 rises with a large P1: P1 120 with census gives P2 120, not 96. So only a P2
  // that was given explicitly can end up below P1.
  resolved.p2 = options.p2.value_or(std::max(penalties.p2, *resolved.p1));
  resolved.uniqueness = options.uniqueness.value_or(sgm ? kSgmUniqueness : 0);
  resolved.leftRightCheck = options.leftRightCheck.value_or(sgm && kSgmLeftRightCheck);
  resolved.subPixel = options.subPixel.value_or(sgm && kSgmSubPixel);
  resolved.median = options.median.value_or(sgm && kSgmMedian);
  resolved.speckleSize = options.speckleSize.value_or(sgm ? kSgmSpeckleSize : 0);
  resolved.speckleRange = options.speckleRange.value_or(kSgmSpeckleRange);
  return resolved;
}

// Reports the first problem in a fixed order, as data rather than text, judging resolved values.
// It takes the range as given and uses it as a bound for other options.
std::optional<MatchingProblem> FindMatchingProblem(int rows, int columns, const StereoOptions& options) {
  using Kind = MatchingProblem::Kind;
  const StereoOptions o = ResolvedOptions(options);
  const auto outOfRange = [](MatchingOption option, int value, int low, int high) -> std::optional<MatchingProblem> {
    if (value >= low && value <= high) return std::nullopt;
    return MatchingProblem{Kind::kOutOfRange, option, value, low, high, {}};
  };
  const auto doesNotFit = [](MatchingOption option) { return MatchingProblem{Kind::kDoesNotFit, option, 0, 0, 0, {}}; };
  const int range = o.range;
  // Range 64 admits -63 to 64, so the number of shifts, range - minimum + 1, stays between 1 and
  // 128.
  if (auto p = outOfRange(MatchingOption::kMinDisparity, *o.minDisparity, -(range - 1), range)) return p;
  if (auto p = outOfRange(MatchingOption::kSobelCap, o.sobelCap, 1, kMaxSobelCap)) return p;
  if (o.cost == MatchCost::kCensus) {
    const bool small = o.census == CensusWindow::k5x5;
    // The image must hold at least one whole window: 5 x 5, or 9 columns by 7 rows.
    if (columns < (small ? 5 : 9) || rows < (small ? 5 : 7)) return doesNotFit(MatchingOption::kCensus);
  }
  if (auto p = outOfRange(MatchingOption::kP1, *o.p1, 0, kMaxPenalty)) return p;
  if (auto p = outOfRange(MatchingOption::kP2, *o.p2, 0, kMaxPenalty)) return p;
  // Here the low end carries P1, which the sentence in CheckMatchingOptions quotes.
  if (*o.p2 < *o.p1) return MatchingProblem{Kind::kBelowP1, MatchingOption::kP2, *o.p2, *o.p1, kMaxPenalty, {}};
  // The ends 5 and 8 are the only two values admitted, not a range: 6 is refused as well.
  if (o.paths != 8 && o.paths != 5) return MatchingProblem{Kind::kOutOfRange, MatchingOption::kPaths, o.paths, 5, 8, {}};
  if (auto p = outOfRange(MatchingOption::kUniqueness, *o.uniqueness, 0, 99)) return p;
  if (auto p = outOfRange(MatchingOption::kLeftRightTolerance, o.leftRightTolerance, 0, range)) return p;
  if (*o.median && (columns < 3 || rows < 3)) return doesNotFit(MatchingOption::kMedian);
  if (auto p = outOfRange(MatchingOption::kSpeckleSize, *o.speckleSize, 0, MatchingProblem::kNoUpperEnd)) return p;
  if (auto p = outOfRange(MatchingOption::kSpeckleRange, *o.speckleRange, 0, MatchingProblem::kNoUpperEnd)) return p;
  if (o.method != MatchMethod::kBlock && o.refineBlocks)
    return MatchingProblem{Kind::kBlockOnly, MatchingOption::kRefineBlocks, 0, 0, 0, {}};
  if (o.method == MatchMethod::kBlock) {
    // The block search sums absolute differences of bytes, which the census's bit strings are not,
    // and keeps no costs beside the winner's, which uniqueness and sub-pixel need.
    MatchingProblem problem{Kind::kNotForBlock, MatchingOption::kCost, 0, 0, 0, {}};
    // Conflicts are collected so that one message can name them together. The block method's own
    // defaults leave uniqueness and sub-pixel off, so those two are listed only when the caller
    // asked for them.
    if (o.cost == MatchCost::kCensus) problem.notForBlock.push_back(MatchingOption::kCost);
    if (*o.uniqueness > 0) problem.notForBlock.push_back(MatchingOption::kUniqueness);
    if (*o.subPixel) problem.notForBlock.push_back(MatchingOption::kSubPixel);
    if (!problem.notForBlock.empty()) {
      problem.option = problem.notForBlock.front();
      return problem;
    }
  }
  return std::nullopt;
}

// Words the problem that FindMatchingProblem found. Kinds with a sentence of their own return from
// the first switch; an out-of-range value leaves it and is worded by its option in the second.
Status CheckMatchingOptions(int rows, int columns, const StereoOptions& options) {
  const std::optional<MatchingProblem> problem = FindMatchingProblem(rows, columns, options);
  if (!problem) return {};
  using Kind = MatchingProblem::Kind;
  const StereoOptions o = ResolvedOptions(options);
  const std::string value = std::to_string(problem->value);
  const std::string low = std::to_string(problem->low);
  const std::string high = std::to_string(problem->high);
  switch (problem->kind) {
    case Kind::kBelowP1:
      return Error::Invalid("P2 " + value + " is below P1 " + low + "; P2 needs to be at least P1");
    case Kind::kDoesNotFit:
      // Only the median and the census are ever reported as not fitting, so what is not the median
      // is the census.
      if (problem->option == MatchingOption::kMedian)
        return Error::Invalid("the 3x3 median does not fit " + SizeText(columns, rows));
      return Error::Invalid(std::string("the census window ") + (o.census == CensusWindow::k5x5 ? "5x5" : "9x7") +
                            " does not fit " + SizeText(columns, rows));
    case Kind::kBlockOnly:
      return Error::Invalid("the block refinement is for the block method; semi-global matching gives every pixel its "
                            "own disparity");
    case Kind::kNotForBlock: {
      std::string list;
      for (const MatchingOption option : problem->notForBlock) {
        // The comma goes before each entry but the first, as in "cost census, uniqueness".
        list += list.empty() ? "" : ", ";
        list += option == MatchingOption::kCost         ? std::string("cost ") + CostName(o.cost)
                : option == MatchingOption::kUniqueness ? "uniqueness"
                                                        : "sub-pixel";
      }
      return Error::Invalid("the block method does not take " + list + "; use method sgm");
    }
    case Kind::kOutOfRange: break;
  }
  switch (problem->option) {
    case MatchingOption::kMinDisparity:
      return Error::Invalid("minimum disparity " + value + " is not admissible with range " +
                            std::to_string(o.range) + "; it goes from " + low + " to " + high);
    case MatchingOption::kSobelCap:
      return Error::Invalid("the sobel cap " + value + " is not admissible; it goes from " + low + " to " + high);
    case MatchingOption::kP1:
    case MatchingOption::kP2:
      return Error::Invalid(std::string(problem->option == MatchingOption::kP1 ? "P1 " : "P2 ") + value +
                            " is not admissible; the penalties go from " + low + " to " + high);
    // Names the two values instead of the low and high ends, which would suggest that 6 and 7 are
    // accepted.
    case MatchingOption::kPaths: return Error::Invalid("paths " + value + " is not admissible; give 8 or 5");
    case MatchingOption::kUniqueness:
      return Error::Invalid("uniqueness " + value + " is not admissible; it goes from 0 (off) to 99");
    case MatchingOption::kLeftRightTolerance:
      return Error::Invalid("the left-right tolerance " + value + " is not admissible; it goes from 0 to " + high);
    case MatchingOption::kSpeckleSize:
      return Error::Invalid("the speckle size " + value + " is not admissible; give 0 (off) or more");
    case MatchingOption::kSpeckleRange:
      return Error::Invalid("the speckle range " + value + " is not admissible; give 0 or more");
    default: break;
  }
  return Error::Invalid("the matcher's options are not admissible");
}

// Adds up the buffers at their full size in 64-bit arithmetic, from resolved options, so that
// defaults such as the median are counted when they apply.
std::uint64_t EstimateMemoryBytes(int rows, int columns, const StereoOptions& options) {
  const StereoOptions o = ResolvedOptions(options);
  const std::uint64_t pixels = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
  // With sad, blocks of 8 and no per-pixel step, a 1000 x 1000 pair comes to 2,000,000 + 62,500 +
  // 4,000,000 = 6,062,500 bytes. The max keeps a block size of 0 from dividing by zero.
  if (o.method == MatchMethod::kBlock) {
    // The search's byte rows and the block grid: small beside the store.
    std::uint64_t bytes = 2 * pixels + 4 * pixels / std::max(1, o.blockSize * o.blockSize) + 4 * pixels;
    // One of these is enough to need the per-pixel buffers.
    const bool perPixel = o.cost != MatchCost::kSad || *o.leftRightCheck || *o.median || *o.speckleSize > 0 ||
                          o.fillBackground || o.refineBlocks;
    // The features of both images and their mirrored copies, a grey copy, the two maps, the median's,
    // the speckles', the refinement's.
    if (perPixel) {
      // That is 14 bytes a pixel, then 4 more for the median and 12 for the speckle filter.
      bytes += 4 * pixels + 2 * pixels + 2 * 4 * pixels + (*o.median ? 4 * pixels : 0) +
               (*o.speckleSize > 0 ? 3 * 4 * pixels : 0);
      if (o.refineBlocks) bytes += BlockRefinementBytes(rows, columns, o.blockSize, o.range, *o.minDisparity);
    }
    return bytes;
  }
  // Both ends are included: range 64 from 0 makes 65 shifts.
  const int count = o.range - *o.minDisparity + 1;
  std::uint64_t bytes = 2 * pixels;  // the two grey images
  // A census feature takes 8 bytes a pixel in each image, the other costs' features one.
  bytes += o.cost == MatchCost::kCensus ? 2 * 8 * pixels : 2 * pixels;
  // This share depends on the threads that take part and on the second pass of 8 paths, so the
  // same pair can have different estimates.
  bytes += PathAggregator::MemoryBytes(rows, columns, count, SweepParticipants(rows, columns, count, o.threads),
                                       o.paths == 8);
  // Both are counted even with the left-right check off, when MatchPixels makes only one.
  bytes += 2 * 4 * pixels;  // the two maps
  if (*o.median) bytes += 4 * pixels;
  if (*o.speckleSize > 0) bytes += 3 * 4 * pixels;  // labels, the stack and the region at their largest
  return bytes;
}

// Divides by 1024 until the value is below 1024 or the unit is TiB, then shows one decimal below
// 10 and none from there on: 1536 gives "1.5 KiB", 12 GiB gives "12 GiB". Plain bytes are printed
// from the integer, so they are exact.
std::string MemoryText(std::uint64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " bytes";
  // Large enough for the extreme case: 2^64 bytes is 16777216 TiB.
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

// Throws std::invalid_argument for options or images it cannot take, before any work. A cancelled
// run is no exception: it returns with `cancelled` set, and its maps are then not to be used as a
// result.
PixelDisparities MatchPixels(const GreyImage& right, const GreyImage& left, const StereoOptions& options) {
  const int rows = right.rows;
  const int columns = right.columns;
  if (const Status check = CheckStereoOptions(rows, columns, options); !check) {
    throw std::invalid_argument(check.error().message);
  }
  if (options.method == MatchMethod::kBlock) throw std::invalid_argument("MatchPixels: the block method has blocks");
  // The options were checked against the right image's size only, so the left one must match it
  // before rows are read from both.
  if (left.rows != rows || left.columns != columns) throw std::invalid_argument("MatchPixels: images of two sizes");
  const StereoOptions o = ResolvedOptions(options);
  PixelDisparities result;
  StageClock clock(result.seconds);
  RunControl* const control = o.control;
  const bool eightPaths = o.paths == 8;
  // Units of progress: the rows' costs of each pass, then one for the checks and filters.
  const std::int64_t units = (eightPaths ? 2 * static_cast<std::int64_t>(rows) : rows) + 1;
  // The control may be null. With 480 rows the total is 961 units for 8 paths and 481 for 5.
  const auto unitDone = [&] {
    if (control) control->UnitDone(units);
  };

  // From here on the code speaks of reference and other; the window carries the side, so the
  // kernels know which way a shift goes.
  const bool leftReference = o.reference == ReferenceSide::kLeft;
  const GreyImage& reference = leftReference ? left : right;
  const GreyImage& other = leftReference ? right : left;
  const CostKernel& costKernel = SelectedCostKernel();
  // Made once for each image and kept for the whole aggregation, because a row's costs may be
  // computed twice from them.
  const CostFeatures referenceFeatures = ComputeFeatures(reference, o.cost, o.sobelCap, o.census, costKernel, o.threads);
  const CostFeatures otherFeatures = ComputeFeatures(other, o.cost, o.sobelCap, o.census, costKernel, o.threads);
  const ShiftWindow window{*o.minDisparity, o.range - *o.minDisparity + 1, o.reference};
  // The entries one pixel takes in a row of costs or sums. Buffer sizes and kernel calls must both
  // use this stride, not window.count.
  const int padded = PaddedShifts(window.count);
  const std::size_t rowEntries = static_cast<std::size_t>(columns) * padded;
  clock.Charge("cost");

  // The two arrays differ in type, so each is made a span to give the conditional one type. The
  // spans stay valid because the arrays are static.
  const std::span<const int> paths = eightPaths ? std::span<const int>(kEightPaths) : std::span<const int>(kSweepPaths);
  const PathAggregator aggregator(reference, window.count, {*o.p1, *o.p2, o.adaptiveP2}, paths, SelectedPathKernel(),
                                  o.threads);
  result.reference = DisparityImage(rows, columns);
  // Without the check this map stays empty, and `select` must not write to it.
  if (*o.leftRightCheck) result.other = DisparityImage(rows, columns);
  // Each row's costs are made where its paths need them, on the aggregation's thread, twice with 8
  // paths: remaking them costs less than keeping a byte for every pixel and shift. A row's costs are a
  // unit of progress.
  const auto costRow = [&](int r, std::uint8_t* to) {
    // One scratch per thread, reused from row to row, so that rows computed at the same time do
    // not share it.
    thread_local CostScratch scratch;
    CostRow(referenceFeatures, otherFeatures, r, window, to, padded, 0, columns, costKernel, scratch);
    unitDone();
  };
  // Starts a row's sums from nothing in the buffer it is given and returns that buffer. The fill
  // covers the whole stride, padding included.
  const auto zero = [&](int, std::uint16_t* own) {
    std::fill_n(own, rowEntries, std::uint16_t{0});
    return own;
  };
  const SelectKernel& selectKernel = SelectedSelectKernel();
  const auto select = [&](int r, const std::uint16_t* sums) {
    // Both maps come from the same sums, so the left-right check needs no second aggregation with
    // the images swapped.
    selectKernel.row(sums, padded, columns, window, *o.uniqueness, *o.subPixel, result.reference.row(r));
    if (*o.leftRightCheck) selectKernel.otherRow(sums, padded, columns, window, 0, columns, result.other.row(r));
  };
  // On cancellation the maps may be filled only in part, so the check and the filters are skipped
  // and the last unit of progress is not reported.
  if (!aggregator.Aggregate(costRow, zero, select, control)) {
    result.cancelled = true;
    return result;
  }
  clock.Charge("aggregate");
  if (*o.leftRightCheck) {
    // Runs before the median, so that it compares the two maps as they were selected, not a
    // smoothed one with an unsmoothed one.
    LeftRightCheck(result.reference, result.other, o.reference, o.leftRightTolerance);
    clock.Charge("check");
  }
  // The median builds a new map while the old one still exists, which is the extra 4 bytes a pixel
  // in EstimateMemoryBytes. Only the reference map is filtered.
  if (*o.median) result.reference = Median3x3(result.reference, o.threads);
  FilterSpeckles(result.reference, *o.speckleSize, static_cast<float>(*o.speckleRange));
  // Last, so that the fill works on what the check and the speckle filter leave, and filled values
  // are not filtered again.
  if (o.fillBackground) FillBackground(result.reference);
  clock.Charge("filter");
  // The final unit: the row costs account for the others, so progress reaches its total only once
  // the filters are done.
  unitDone();
  return result;
}

}  // namespace vora
