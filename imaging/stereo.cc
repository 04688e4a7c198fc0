// SPDX-License-Identifier: Apache-2.0
#include "imaging/stereo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imaging/block_refinement.h"
#include "imaging/matching_cost.h"
#include "imaging/plane.h"
#include "imaging/refinement.h"
#include "imaging/psnr.h"
#include "imaging/run_control.h"
#include "imaging/reconstruction.h"
#include "imaging/thread_pool.h"

namespace vora {
namespace {

// Pixels below which another thread costs more than it saves in a pass over the planes.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 20;
// Rows a thread takes at a time when mirroring.
constexpr int kRowsPerPiece = 64;

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// The raw road's geometry keeps the raw road's border, and so its admissible block sizes.
bool IsSeedGeometry(int rows, int columns, int range) {
  return rows == IMAGE_SIDE && columns == IMAGE_SIDE && range == SEARCH_RANGE;
}

int PixelPassParticipants(const ImageStore& store, int threads, int pieces) {
  return UsefulParticipants(static_cast<std::int64_t>(store.planeBytes()), kPixelsPerThread, threads, pieces);
}

// `count` bytes of `from` in reverse order into `to` (which does not overlap it), eight at a time by
// reversing the byte order of 64-bit words: std::reverse goes a byte at a time.
void CopyReversed(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + count - k - 8, 8);
    word = __builtin_bswap64(word);
    std::memcpy(to + k, &word, 8);
  }
  for (; k < count; ++k) to[k] = from[count - 1 - k];
}

// The store as the left reference's run sees it, or back: right and left swapped, every plane mirrored
// left to right. Both are their own inverse and commute, so the same call undoes it.
void MirrorAndSwap(ImageStore& store, int threads) {
  const int rows = store.rows();
  const std::size_t columns = static_cast<std::size_t>(store.columns());
  const int pieces = static_cast<int>(CeilDiv(rows, kRowsPerPiece));
  std::uint8_t* const right = store.right().data();
  std::uint8_t* const left = store.left().data();
  std::uint8_t* const disparity = store.disparity().data();
  std::uint8_t* const ivr = store.ivr().data();
  std::atomic<int> next{0};
  const int participants = PixelPassParticipants(store, threads, pieces);
  const auto participate = [=, &next](int) {
    std::vector<std::uint8_t> copy(columns);
    for (int k = next++; k < pieces; k = next++) {
      for (int r = k * kRowsPerPiece; r < std::min(rows, (k + 1) * kRowsPerPiece); ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * columns;
        std::memcpy(copy.data(), right + at, columns);
        CopyReversed(left + at, right + at, columns);
        CopyReversed(copy.data(), left + at, columns);
        for (std::uint8_t* plane : {disparity, ivr}) {
          std::memcpy(copy.data(), plane + at, columns);
          CopyReversed(copy.data(), plane + at, columns);
        }
      }
    }
  };
  RunParticipants(participants, participate);
}

GreyImage PlaneCopy(std::span<const std::uint8_t> plane, int rows, int columns) {
  GreyImage image(rows, columns);
  std::copy(plane.begin(), plane.end(), image.values.begin());
  return image;
}

// The grey level of a per-pixel disparity: DisparityGrey's formula on the fractional value (which
// gives DisparityGrey's level for a whole one), 0 where there is none.
std::uint8_t PixelGrey(float d, int range) {
  if (std::isinf(d)) return 0;
  return static_cast<std::uint8_t>(128 + static_cast<int>(std::trunc(static_cast<double>(d) * 255 / (2.0 * range))));
}

// The rendering and the flat-read reconstruction of a per-pixel map with the right reference: the
// store's two planes written whole; a pixel without a disparity is 0 in both.
void RenderPixels(const DisparityImage& map, int range, ImageStore& store, int threads) {
  const int rows = store.rows();
  const std::size_t columns = static_cast<std::size_t>(store.columns());
  std::uint8_t* const plane = store.disparity().data();
  std::uint8_t* const ivr = store.ivr().data();
  const std::uint8_t* const leftPlane = store.left().data();
  // Per-pixel work is far more than a byte copy: threads pay from a smaller image.
  const int participants = UsefulParticipants(static_cast<std::int64_t>(store.planeBytes()), kPixelsPerThread / 16,
                                              threads, rows);
  // The grey level of every whole shift, looked up: the formula's division costs more than the rest.
  std::array<std::uint8_t, 2 * kMaxSearchRange + 1> wholeGrey;
  for (int d = -kMaxSearchRange; d <= kMaxSearchRange; ++d) {
    wholeGrey[static_cast<std::size_t>(d + kMaxSearchRange)] = PixelGrey(static_cast<float>(d), range);
  }
  const auto reconstructRow = [=, &map](int r) {
    const float* d = map.row(r);
    const std::size_t row = static_cast<std::size_t>(r) * columns;
    for (std::size_t c = 0; c < columns; ++c) {
      ivr[row + c] = std::isinf(d[c]) ? 0 : leftPlane[static_cast<std::ptrdiff_t>(row + c) + RoundedShift(d[c])];
    }
  };
  // One pass: each row's grey levels, then its reconstruction, except the last row's, whose flat reads
  // past the left plane's end land in the disparity plane's first rows: it waits for the whole plane.
  // (No other row reads that far: a shift is at most the range, which is at most a row.)
  ForEachPiece(rows, participants, [=, &map, &wholeGrey, &reconstructRow](int r) {
    const float* d = map.row(r);
    const std::size_t row = static_cast<std::size_t>(r) * columns;
    for (std::size_t c = 0; c < columns; ++c) {
      const float value = d[c];
      const bool whole = value >= -kMaxSearchRange && value <= kMaxSearchRange &&
                         value == static_cast<float>(static_cast<int>(value));
      plane[row + c] = whole ? wholeGrey[static_cast<std::size_t>(static_cast<int>(value) + kMaxSearchRange)]
                             : PixelGrey(value, range);
    }
    if (r + 1 < rows) reconstructRow(r);
  });
  reconstructRow(rows - 1);
}

// Reverses every row of `map`, rows shared among threads.
void MirrorRows(DisparityImage& map, int threads) {
  const int pieces = static_cast<int>(CeilDiv(map.rows, kRowsPerPiece));
  ForEachPiece(pieces, UsefulParticipants(static_cast<std::int64_t>(map.pixelCount()), kPixelsPerThread / 4, threads, pieces),
               [&](int piece) {
                 for (int r = piece * kRowsPerPiece; r < std::min(map.rows, (piece + 1) * kRowsPerPiece); ++r) {
                   std::reverse(map.row(r), map.row(r) + map.columns);
                 }
               });
}

// One row of the PSNR's window: the squared differences of the pixels with a disparity, and the count of
// those without (+infinity). A row's sum fits 32 bits (8192 x 255^2); branch-free and restricted, so
// that the loop is vectorised.
struct RowWindow {
  std::uint64_t squares = 0;
  std::int64_t invalid = 0;
};

RowWindow WindowCounts(const float* __restrict d, const std::uint8_t* __restrict reference,
                       const std::uint8_t* __restrict ivr, int count) {
  std::uint32_t squares = 0;
  std::uint32_t invalid = 0;
  for (int c = 0; c < count; ++c) {
    const std::uint32_t none = d[c] == std::numeric_limits<float>::infinity() ? 1 : 0;
    const int difference = int{reference[c]} - int{ivr[c]};
    squares += (1 - none) * static_cast<std::uint32_t>(difference * difference);
    invalid += none;
  }
  return {squares, invalid};
}

// The rendering, the reconstruction and the PSNR of result.pixels.reference, a per-pixel map.
void FinishPixels(ImageStore& store, const StereoOptions& options, StereoResult& result) {
  const int rows = store.rows();
  const int columns = store.columns();
  const auto started = std::chrono::steady_clock::now();
  DisparityImage& map = result.pixels.reference;
  const bool mirrored = options.reference == ReferenceSide::kLeft;
  if (mirrored) {
    MirrorAndSwap(store, options.threads);
    MirrorRows(map, options.threads);
  }
  RenderPixels(map, options.range, store, options.threads);
  if (mirrored) {
    MirrorAndSwap(store, options.threads);
    MirrorRows(map, options.threads);
  }
  const std::span<const std::uint8_t> reference = mirrored ? store.left() : store.right();
  const std::span<const std::uint8_t> ivr = store.ivr();
  // Per row, then added in row order: integer sums, the same for any thread count.
  struct RowCounts {
    std::uint64_t squares = 0;
    std::int64_t compared = 0;
    std::int64_t invalid = 0;
    std::int64_t excluded = 0;
  };
  std::vector<RowCounts> counts(static_cast<std::size_t>(rows));
  ForEachPiece(rows, UsefulParticipants(static_cast<std::int64_t>(store.planeBytes()), kPixelsPerThread / 4,
                                        options.threads, rows),
               [&](int r) {
                 RowCounts& row = counts[static_cast<std::size_t>(r)];
                 const float* d = map.row(r);
                 const std::size_t at = static_cast<std::size_t>(r) * columns;
                 if (r == rows - 1) {
                   for (int c = 0; c < columns; ++c) row.invalid += std::isinf(d[c]) ? 1 : 0;
                   return;
                 }
                 const RowWindow window = WindowCounts(d, reference.data() + at, ivr.data() + at, columns - 1);
                 row.squares = window.squares;
                 row.compared = (columns - 1) - window.invalid;
                 row.excluded = window.invalid;
                 row.invalid = window.invalid + (std::isinf(d[columns - 1]) ? 1 : 0);
               });
  std::uint64_t squares = 0;
  std::int64_t compared = 0;
  for (const RowCounts& row : counts) {
    squares += row.squares;
    compared += row.compared;
    result.invalidPixels += row.invalid;
    result.psnrExcludedPixels += row.excluded;
  }
  if (compared > 0) result.psnr = PsnrOfMeanSquaredError(static_cast<double>(squares / static_cast<std::uint64_t>(compared)));
  result.pixels.seconds.push_back(
      {"render", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()});
}

StereoResult EstimatePixels(ImageStore& store, const StereoOptions& options) {
  StereoResult result;
  result.pixels = MatchPixels(PlaneCopy(store.right(), store.rows(), store.columns()),
                              PlaneCopy(store.left(), store.rows(), store.columns()), options);
  result.cancelled = result.pixels.cancelled;
  if (!result.cancelled) FinishPixels(store, options, result);
  return result;
}

// Whether a block run takes a per-pixel stage: a cost other than grey levels, or a check or filter.
bool BlockNeedsPixels(const StereoOptions& options) {
  const StereoOptions o = ResolvedOptions(options);
  return o.cost != MatchCost::kSad || *o.leftRightCheck || *o.median || *o.speckleSize > 0 || o.fillBackground ||
         o.refineBlocks;
}

// `plane` (rows x columns) with every row reversed.
std::vector<std::uint8_t> MirroredPlane(std::span<const std::uint8_t> plane, int rows, int columns, int threads) {
  std::vector<std::uint8_t> mirrored(plane.size());
  const std::size_t width = static_cast<std::size_t>(columns);
  const int pieces = static_cast<int>(CeilDiv(rows, kRowsPerPiece));
  ForEachPiece(pieces, UsefulParticipants(static_cast<std::int64_t>(plane.size()), kPixelsPerThread, threads, pieces),
               [&](int piece) {
                 for (int r = piece * kRowsPerPiece; r < std::min(rows, (piece + 1) * kRowsPerPiece); ++r) {
                   const std::size_t at = static_cast<std::size_t>(r) * width;
                   CopyReversed(plane.data() + at, mirrored.data() + at, width);
                 }
               });
  return mirrored;
}

// The feature planes of a block run, in both orientations: a side's search reads its reference as the
// block run's right image and the other as its left (for the left side both mirrored, as the block
// run mirrors its store).
struct SideFeatures {
  std::span<const std::uint8_t> right, left;                  // as the images are
  std::vector<std::uint8_t> mirroredRight, mirroredLeft;      // made when a left side is searched
};

// One side's block disparities (block columns as the user sees them) and, with the refinement, its
// per-pixel map in the images' own orientation.
struct SideDisparities {
  IntMatrix blocks;
  DisparityImage map;
};

SideDisparities SearchSide(const SideFeatures& features, int rows, int columns, const StereoOptions& options,
                           ReferenceSide side, RunControl* control) {
  const int b = options.blockSize;
  const bool mirrored = side == ReferenceSide::kLeft;
  const std::span<const std::uint8_t> reference = mirrored ? std::span<const std::uint8_t>(features.mirroredLeft)
                                                           : features.right;
  const std::span<const std::uint8_t> other = mirrored ? std::span<const std::uint8_t>(features.mirroredRight)
                                                       : features.left;
  SideDisparities found;
  found.blocks = IntMatrix(static_cast<int>(CeilDiv(rows, b)), static_cast<int>(CeilDiv(columns, b)));
  SearchGreyDisparities(reference, other, rows, columns, b, options.range, found.blocks, options.threads,
                        options.minDisparity, control);
  if (control != nullptr && control->StopRequested()) return found;
  if (options.refineBlocks) {
    found.map = RefineBlockDisparities(reference, other, rows, columns, b, found.blocks, MinDisparity(options),
                                       options.range, options.threads);
    if (mirrored) MirrorRows(found.map, options.threads);
  }
  if (mirrored) {
    for (int p = 0; p < found.blocks.rows(); ++p) std::reverse(found.blocks[p], found.blocks[p] + found.blocks.columns());
  }
  return found;
}

// The block method with per-pixel stages: the search on the cost's features (grey levels, or the
// clipped Sobel responses, whose sums of absolute differences are the cost), each block's disparity
// given to its pixels or, with the refinement, the best of its neighbourhood's to each pixel, then the
// left-right check against the other side's search (refined alike), the median, the speckle filter and
// the fill, and the per-pixel rendering.
StereoResult EstimateBlockPixels(ImageStore& store, const StereoOptions& options) {
  const int rows = store.rows();
  const int columns = store.columns();
  const StereoOptions o = ResolvedOptions(options);
  StereoResult result;
  std::vector<StageSeconds>& seconds = result.pixels.seconds;
  auto last = std::chrono::steady_clock::now();
  const auto charge = [&](const char* stage) {
    const auto now = std::chrono::steady_clock::now();
    seconds.push_back({stage, std::chrono::duration<double>(now - last).count()});
    last = now;
  };
  SideFeatures features;
  std::vector<std::uint8_t> sobel[2];
  if (o.cost == MatchCost::kSad) {
    features.right = store.right();
    features.left = store.left();
  } else {
    for (const ImageStore::Plane plane : {ImageStore::kRight, ImageStore::kLeft}) {
      const GreyImage image = PlaneCopy(store.plane(plane), rows, columns);
      sobel[plane == ImageStore::kRight ? 0 : 1] =
          ComputeFeatures(image, o.cost, o.sobelCap, o.census, SelectedCostKernel(), o.threads).bytes;
    }
    features.right = sobel[0];
    features.left = sobel[1];
  }
  if (o.reference == ReferenceSide::kLeft || *o.leftRightCheck) {
    features.mirroredRight = MirroredPlane(features.right, rows, columns, o.threads);
    features.mirroredLeft = MirroredPlane(features.left, rows, columns, o.threads);
  }
  charge("cost");
  // The progress is the reference's search; the other side's, for the check, reports nothing.
  const auto stopped = [&] { return o.control && o.control->StopRequested(); };
  SideDisparities reference = SearchSide(features, rows, columns, o, o.reference, o.control);
  if (stopped()) {
    result.cancelled = true;
    return result;
  }
  result.blocks = std::move(reference.blocks);
  DisparityImage& map = result.pixels.reference;
  const StereoOptions grid{.blockSize = o.blockSize, .reference = o.reference, .threads = o.threads};
  map = o.refineBlocks ? std::move(reference.map) : PerPixelDisparity(result, rows, columns, grid);
  if (*o.leftRightCheck) {
    const ReferenceSide otherSide = o.reference == ReferenceSide::kRight ? ReferenceSide::kLeft : ReferenceSide::kRight;
    SideDisparities other = SearchSide(features, rows, columns, o, otherSide, nullptr);
    if (o.refineBlocks) {
      result.pixels.other = std::move(other.map);
    } else {
      StereoResult otherBlocks;
      otherBlocks.blocks = std::move(other.blocks);
      result.pixels.other = PerPixelDisparity(otherBlocks, rows, columns,
                                              {.blockSize = o.blockSize, .reference = otherSide, .threads = o.threads});
    }
  }
  charge("aggregate");
  if (*o.leftRightCheck) {
    LeftRightCheck(map, result.pixels.other, o.reference, o.leftRightTolerance, o.threads);
    charge("check");
  }
  if (*o.median) map = Median3x3(map, o.threads);
  FilterSpeckles(map, *o.speckleSize, static_cast<float>(*o.speckleRange));
  if (o.fillBackground) FillBackground(map, o.threads);
  charge("filter");
  if (stopped()) {
    result.cancelled = true;
    return result;
  }
  FinishPixels(store, options, result);
  return result;
}

}  // namespace

std::string StereoBlockSizesText(int rows, int columns, int range) {
  if (IsSeedGeometry(rows, columns, range)) return AdmissibleBlockSizesText();
  const int largest = std::max(rows, columns);
  return largest == 1 ? "1" : "1-" + std::to_string(largest);
}

Status CheckStereoOptions(int rows, int columns, const StereoOptions& options) {
  if (Status status = CheckImageSize(rows, columns); !status) return status;
  const int range = options.range;
  if (range < 1 || range > kMaxSearchRange) {
    return Error::Invalid("range " + std::to_string(range) + " is not admissible; the range goes from 1 to " +
                          std::to_string(kMaxSearchRange));
  }
  if (range > columns) {
    return Error::Invalid("range " + std::to_string(range) + " is not admissible for an image " +
                          std::to_string(columns) + (columns == 1 ? " column" : " columns") +
                          " wide; the range goes from 1 to " + std::to_string(columns));
  }
  const int b = options.blockSize;
  const bool admissible = IsSeedGeometry(rows, columns, range) ? IsAdmissibleBlockSize(b)
                                                                : b >= 1 && b <= std::max(rows, columns);
  if (options.method == MatchMethod::kBlock && !admissible) {
    return Error::Invalid("block size " + std::to_string(b) + " is not admissible; the admissible sizes are " +
                          StereoBlockSizesText(rows, columns, range));
  }
  if (options.threads < 0) {
    return Error::Invalid("threads " + std::to_string(options.threads) +
                          " is not admissible; give 0 (one per core) or more");
  }
  return CheckMatchingOptions(rows, columns, options);
}

int StereoBorder(int rows, int columns, int blockSize, int range) {
  if (IsSeedGeometry(rows, columns, range)) return BORDER_WIDTH;
  const std::int64_t b = blockSize;
  const std::int64_t rowOverhang = b * CeilDiv(rows, b) - rows;
  const std::int64_t columnOverhang = b * CeilDiv(columns, b) - columns;
  return static_cast<int>(
      std::max({std::int64_t{BORDER_WIDTH}, std::int64_t{range} - 1, rowOverhang, columnOverhang + range}));
}

bool RunBlockMatching(std::span<std::uint8_t> store, int rows, int columns, int blockSize, int range,
                      IntMatrix& blocks, int threads, std::optional<int> minDisparity, RunControl* control) {
  const std::size_t planeBytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  SearchGreyDisparities(store.subspan(0, planeBytes), store.subspan(planeBytes, planeBytes), rows, columns,
                        blockSize, range, blocks, threads, minDisparity, control);
  if (control != nullptr && control->StopRequested()) return false;
  RenderBlockDisparities(blocks, blockSize, range, store.subspan(2 * planeBytes, planeBytes), rows, columns,
                         threads);
  ReconstructFromBlocks(blocks, blockSize, store, rows, columns, threads);
  return true;
}

StereoResult EstimateStereo(ImageStore& store, const StereoOptions& options) {
  const int rows = store.rows();
  const int columns = store.columns();
  if (const Status check = CheckStereoOptions(rows, columns, options); !check)
    throw std::invalid_argument(check.error().message);
  if (options.method != MatchMethod::kBlock) return EstimatePixels(store, options);
  if (BlockNeedsPixels(options)) return EstimateBlockPixels(store, options);
  const int b = options.blockSize;
  const int threads = options.threads;
  StereoResult result;
  result.blocks = IntMatrix(static_cast<int>(CeilDiv(rows, b)), static_cast<int>(CeilDiv(columns, b)));
  const bool mirrored = options.reference == ReferenceSide::kLeft;
  if (mirrored) MirrorAndSwap(store, threads);
  try {
    result.cancelled = !RunBlockMatching(store.bytes(), rows, columns, b, options.range, result.blocks, threads,
                                         options.minDisparity, options.control);
  } catch (...) {
    // Only an allocation can fail here; the images go back as they came.
    if (mirrored) MirrorAndSwap(store, threads);
    throw;
  }
  if (result.cancelled) {
    if (mirrored) MirrorAndSwap(store, threads);
    return result;
  }
  if (mirrored) {
    MirrorAndSwap(store, threads);
    for (int p = 0; p < result.blocks.rows(); ++p)
      std::reverse(result.blocks[p], result.blocks[p] + result.blocks.columns());
  }
  result.psnr = ComputeImagePsnr(mirrored ? store.left() : store.right(), store.ivr(), rows, columns, threads);
  return result;
}

DisparityImage PerPixelDisparity(const StereoResult& result, int rows, int columns, const StereoOptions& options) {
  if (!result.pixels.reference.empty()) return result.pixels.reference;
  const int b = options.blockSize;
  const int blockColumns = static_cast<int>(CeilDiv(columns, b));
  // The block column of each image column; with the left reference the grid is laid from the right edge.
  std::vector<int> blockColumnOf(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    blockColumnOf[static_cast<std::size_t>(c)] =
        options.reference == ReferenceSide::kLeft ? blockColumns - 1 - (columns - 1 - c) / b : c / b;
  }
  DisparityImage image(rows, columns);
  ForEachPiece(rows, UsefulParticipants(std::int64_t{rows} * columns, kPixelsPerThread / 4, options.threads, rows),
               [&](int r) {
                 const std::int32_t* blocks = result.blocks[r / b];
                 float* to = image.row(r);
                 for (int c = 0; c < columns; ++c) {
                   to[c] = static_cast<float>(blocks[blockColumnOf[static_cast<std::size_t>(c)]]);
                 }
               });
  return image;
}

}  // namespace vora
