#include "imaging/stereo.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "imaging/plane.h"
#include "imaging/psnr.h"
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

}  // namespace

std::string StereoBlockSizesText(int rows, int columns, int range) {
  if (IsSeedGeometry(rows, columns, range)) return AdmissibleBlockSizesText();
  const int largest = std::max(rows, columns);
  return largest == 1 ? "1" : "1-" + std::to_string(largest);
}

std::string StereoOptionsProblem(int rows, int columns, const StereoOptions& options) {
  if (std::string problem = ImageSizeProblem(rows, columns); !problem.empty()) return problem;
  const int range = options.range;
  if (range < 1 || range > kMaxSearchRange) {
    return "range " + std::to_string(range) + " is not admissible; the range goes from 1 to " +
           std::to_string(kMaxSearchRange);
  }
  if (range > columns) {
    return "range " + std::to_string(range) + " is not admissible for an image " + std::to_string(columns) +
           (columns == 1 ? " column" : " columns") + " wide; the range goes from 1 to " + std::to_string(columns);
  }
  const int b = options.blockSize;
  const bool admissible = IsSeedGeometry(rows, columns, range) ? IsAdmissibleBlockSize(b)
                                                                : b >= 1 && b <= std::max(rows, columns);
  if (!admissible) {
    return "block size " + std::to_string(b) + " is not admissible; the admissible sizes are " +
           StereoBlockSizesText(rows, columns, range);
  }
  if (options.threads < 0) {
    return "threads " + std::to_string(options.threads) + " is not admissible; give 0 (one per core) or more";
  }
  return {};
}

int StereoBorder(int rows, int columns, int blockSize, int range) {
  if (IsSeedGeometry(rows, columns, range)) return BORDER_WIDTH;
  const std::int64_t b = blockSize;
  const std::int64_t rowOverhang = b * CeilDiv(rows, b) - rows;
  const std::int64_t columnOverhang = b * CeilDiv(columns, b) - columns;
  return static_cast<int>(
      std::max({std::int64_t{BORDER_WIDTH}, std::int64_t{range} - 1, rowOverhang, columnOverhang + range}));
}

void RunBlockMatching(std::span<std::uint8_t> store, int rows, int columns, int blockSize, int range,
                      IntMatrix& blocks, int threads) {
  const std::size_t planeBytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  SearchGreyDisparities(store.subspan(0, planeBytes), store.subspan(planeBytes, planeBytes), rows, columns,
                        blockSize, range, blocks, threads);
  RenderBlockDisparities(blocks, blockSize, range, store.subspan(2 * planeBytes, planeBytes), rows, columns,
                         threads);
  ReconstructFromBlocks(blocks, blockSize, store, rows, columns, threads);
}

StereoResult EstimateStereo(ImageStore& store, const StereoOptions& options) {
  const int rows = store.rows();
  const int columns = store.columns();
  if (const std::string problem = StereoOptionsProblem(rows, columns, options); !problem.empty())
    throw std::invalid_argument(problem);
  const int b = options.blockSize;
  const int threads = options.threads;
  StereoResult result{IntMatrix(static_cast<int>(CeilDiv(rows, b)), static_cast<int>(CeilDiv(columns, b))),
                      std::nullopt};
  const bool mirrored = options.reference == ReferenceSide::kLeft;
  if (mirrored) MirrorAndSwap(store, threads);
  try {
    RunBlockMatching(store.bytes(), rows, columns, b, options.range, result.blocks, threads);
  } catch (...) {
    // Only an allocation can fail here; the images go back as they came.
    if (mirrored) MirrorAndSwap(store, threads);
    throw;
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
  const int b = options.blockSize;
  const int blockColumns = static_cast<int>(CeilDiv(columns, b));
  // The block column of each image column; with the left reference the grid is laid from the right edge.
  std::vector<int> blockColumnOf(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    blockColumnOf[static_cast<std::size_t>(c)] =
        options.reference == ReferenceSide::kLeft ? blockColumns - 1 - (columns - 1 - c) / b : c / b;
  }
  DisparityImage image(rows, columns);
  for (int r = 0; r < rows; ++r) {
    const std::int32_t* blocks = result.blocks[r / b];
    float* to = image.row(r);
    for (int c = 0; c < columns; ++c) to[c] = static_cast<float>(blocks[blockColumnOf[static_cast<std::size_t>(c)]]);
  }
  return image;
}

}  // namespace vora
