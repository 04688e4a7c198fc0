// SPDX-License-Identifier: Apache-2.0
#include "imaging/block_search.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "imaging/border.h"
#include "imaging/run_control.h"
#include "imaging/search_kernels.h"
#include "imaging/thread_pool.h"

namespace vora {
namespace {

// Exceeds every cost of 8-bit images, so the first shift tried always becomes the best.
constexpr double kInitialBestCost = 4161600.0;

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// The shifts in trial order, each once: +range down to 0, then -(range - 1) up to -1, those below
// minDisparity left out. The search proper tries 0 a second time at the end; an equal cost never
// replaces the best, so that trial changes nothing.
std::vector<int> DistinctShifts(int range, std::optional<int> minDisparity = std::nullopt) {
  const int lowest = minDisparity.value_or(-(range - 1));
  std::vector<int> shifts;
  for (int d = range; d >= std::max(0, lowest); --d) shifts.push_back(d);
  for (int d = std::max(lowest, -(range - 1)); d < 0; ++d) shifts.push_back(d);
  return shifts;
}

// Where the kernels find a block row (search_kernels.h): b byte rows `stride` apart, byte k of a row
// holding padded column origin + k. The origin is the leftmost column a shifted block reaches, so the
// rows hold no more than the search reads, whatever the border.
struct ByteRows {
  ByteRows(int columns, int blockSize, int border, int range)
      : blockColumns(static_cast<int>(CeilDiv(columns, blockSize))),
        width(blockColumns * blockSize),
        origin(border - (range - 1)),
        leftCount(width + 2 * range - 1) {
    const int roundedWidth = (width + detail::kColumnGroup - 1) / detail::kColumnGroup * detail::kColumnGroup;
    stride = (range - 1) + roundedWidth + range + detail::kReadSlack;
  }
  int blockColumns;
  int width;      // of the block grid: the right columns that decide a result start at the border
  int origin;     // padded column of byte 0: the left columns that decide a result start here
  int leftCount;  // the grid and every shift of it
  std::ptrdiff_t stride;
};

// Pixel-shifts (pixels times shifts) below which another thread costs more than it saves: about the
// work of a 256 x 256 search at range 32, a few tens of microseconds with the vector kernels, which is
// what waking a worker and waiting for it costs.
constexpr std::int64_t kSearchWorkPerThread = std::int64_t{1} << 22;

// The byte rows of all threads together stay within this many bytes a pixel of the image, or this many
// bytes for a small image.
constexpr std::int64_t kRowsBytesPerPixel = 4;
constexpr std::int64_t kRowsBudgetFloor = std::int64_t{64} << 20;

// Block row p of two grey planes as the layout's byte rows, clamped at the image's edges as ExtendBorder
// pads them (the layout's border is range - 1, so left byte 0 is image column -(range - 1)): the rows
// past the image repeat its last row, the columns before and after each row its first and last value.
void PrepareGreyRows(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left, int rows,
                     int columns, int blockSize, int range, const ByteRows& layout, int p,
                     std::uint8_t* rightRows, std::uint8_t* leftRows) {
  const int first = p * blockSize;
  const int inside = std::min(blockSize, rows - first);
  const int before = range - 1;
  const int rightAfter = layout.width - columns;
  const int leftAfter = layout.leftCount - before - columns;
  for (int j = 0; j < inside; ++j) {
    const std::size_t at = static_cast<std::size_t>(first + j) * static_cast<std::size_t>(columns);
    const std::uint8_t* fromRight = right.data() + at;
    const std::uint8_t* fromLeft = left.data() + at;
    std::uint8_t* toRight = rightRows + j * layout.stride + before;
    std::uint8_t* toLeft = leftRows + j * layout.stride;
    std::copy_n(fromRight, columns, toRight);
    std::fill_n(toRight + columns, rightAfter, fromRight[columns - 1]);
    std::fill_n(toLeft, before, fromLeft[0]);
    std::copy_n(fromLeft, columns, toLeft + before);
    std::fill_n(toLeft + before + columns, leftAfter, fromLeft[columns - 1]);
  }
  for (int j = inside; j < blockSize; ++j) {
    const std::ptrdiff_t row = j * layout.stride;
    std::copy_n(rightRows + row - layout.stride, layout.stride, rightRows + row);
    std::copy_n(leftRows + row - layout.stride, layout.stride, leftRows + row);
  }
}

// An image of `Pixel` values inside some storage: row r starts r * stride values after `data`.
template <typename Pixel>
struct ImageRows {
  const Pixel* data;
  std::ptrdiff_t stride;
  const Pixel* row(int r) const { return data + static_cast<std::ptrdiff_t>(r) * stride; }
};

// The sum of |right(clamp(x0 + k)) - left(clamp(x0 + k + d))| over k < b, clamp to 0..C-1, on one row,
// each difference exact in 64 bits. From k0 on both columns are clamped to the last one, so those terms
// are one term times their count.
template <typename Pixel>
std::uint64_t ClampedRowCost(const Pixel* right, const Pixel* left, int columns, int x0, int b, int d) {
  const int last = columns - 1;
  const int k0 = std::clamp(std::max(last - x0, last - x0 - d), 0, b);
  const auto distance = [](std::int64_t a, std::int64_t c) { return static_cast<std::uint64_t>(a > c ? a - c : c - a); };
  std::uint64_t sum = 0;
  for (int k = 0; k < k0; ++k) sum += distance(right[std::min(x0 + k, last)], left[std::clamp(x0 + k + d, 0, last)]);
  return sum + static_cast<std::uint64_t>(b - k0) * distance(right[last], left[last]);
}

// The search's definition, block by block, read straight from the images clamped to their edges (what
// ExtendBorder's margins hold, without making the padded matrices): for each block the shifts in trial
// order, the cost MeanAbsDiff's mean, the sum of absolute differences divided by b and then by b in
// double, a shift taken only when its cost is strictly below the best so far, starting from
// kInitialBestCost. The sum is made exactly in integers; it is MeanAbsDiff's double sum wherever that is
// exact (below 2^53: any 32-bit values in blocks of fewer than 1448 pixels a side, grey levels in any
// block), so the entries are the literal search's.
// For grey levels the ranking is that of the integer sums, which the kernels use: two sums S1 < S2 of a
// b x b block give means S/b/b that differ by at least 1/b^2 before rounding, far more than the rounding
// of either (below 2^-44 for a mean of at most 255, b up to 65535), so no tie appears or disappears, and
// no grey mean reaches the starting best.
// The pieces are blocks, so that one block row of few, wide blocks still spreads over the threads.
template <typename Pixel>
void SearchClampedBlocks(ImageRows<Pixel> right, ImageRows<Pixel> left, int rows, int columns, int blockSize,
                         int range, IntMatrix& disparity, int threads,
                         std::optional<int> minDisparity = std::nullopt, RunControl* control = nullptr) {
  const int b = blockSize;
  const int blockRows = static_cast<int>(CeilDiv(rows, b));
  const int blockColumns = static_cast<int>(CeilDiv(columns, b));
  const std::vector<int> shifts = DistinctShifts(range, minDisparity);
  const int pieces = blockRows * blockColumns;
  const std::int64_t work = std::int64_t{rows} * columns * static_cast<std::int64_t>(shifts.size());
  ForEachPiece(pieces, UsefulParticipants(work, kSearchWorkPerThread, threads, pieces), [&](int piece) {
    if (control != nullptr && control->StopRequested()) return;
    const int p = piece / blockColumns;
    const int q = piece % blockColumns;
    const int first = p * b;
    const int inside = std::min(b, rows - first);
    double best = kInitialBestCost;
    for (const int d : shifts) {
      // Rows past the image repeat its last row: that row counts once for each of them.
      std::uint64_t sum = 0;
      for (int j = 0; j < inside; ++j) {
        const std::uint64_t weight = j == inside - 1 ? static_cast<std::uint64_t>(b - inside + 1) : 1;
        sum += weight * ClampedRowCost(right.row(first + j), left.row(first + j), columns, q * b, b, d);
      }
      const double cost = static_cast<double>(sum) / b / b;
      if (cost < best) {
        best = cost;
        disparity[p][q] = d;
      }
    }
    if (control != nullptr) control->UnitDone(pieces);
  });
}

// The search of two images held as 32-bit values (the raw road's matrices): grey images go to the one
// search of grey planes, SearchGreyDisparities, as bytes; other values, which no byte holds, to the same
// definition read in place. Preconditions: the checks of SearchDisparities.
void SearchMatrixImages(ImageRows<std::int32_t> right, ImageRows<std::int32_t> left, int rows, int columns,
                        int blockSize, int range, IntMatrix& disparity) {
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  std::vector<std::uint8_t> greys(2 * pixels);
  const detail::RowNarrowing narrow = detail::ActiveKernel().narrow;
  const bool grey = narrow(right.data, right.stride, columns, rows, greys.data(), columns) &&
                    narrow(left.data, left.stride, columns, rows, greys.data() + pixels, columns);
  if (grey && DistinctShifts(range).size() <= detail::kMaxShifts) {
    const std::span<const std::uint8_t> bytes(greys);
    SearchGreyDisparities(bytes.first(pixels), bytes.subspan(pixels), rows, columns, blockSize, range, disparity);
  } else {
    SearchClampedBlocks(right, left, rows, columns, blockSize, range, disparity, 0);
  }
}

}  // namespace

double MeanAbsDiff(const IntMatrix& a, const IntMatrix& b, int width, int height) {
  double sum = 0.0;
  for (int i = 0; i < height; ++i) {
    // 64-bit differences: exact for any two 32-bit values, equal to the 32-bit ones wherever those exist.
    for (int j = 0; j < width; ++j) sum += static_cast<double>(std::llabs(std::int64_t{a[i][j]} - b[i][j]));
  }
  return sum / width / height;
}

bool IsAdmissibleBlockSize(int blockSize, int rows, int columns, int border, int range) {
  if (blockSize < 1 || rows < 1 || columns < 1 || border < 0 || range < 1) return false;
  const std::int64_t b = blockSize;
  const std::int64_t rowOverhang = b * CeilDiv(rows, b) - rows;
  const std::int64_t columnOverhang = b * CeilDiv(columns, b) - columns;
  const std::int64_t largest = std::numeric_limits<int>::max();
  return rowOverhang <= border && std::int64_t{range} - 1 <= border && columnOverhang + range <= border &&
         rows + 2 * std::int64_t{border} <= largest && columns + 2 * std::int64_t{border} <= largest;
}

std::vector<int> AdmissibleBlockSizes() {
  std::vector<int> sizes;
  // Beyond side + border the overhang alone exceeds the border.
  for (int b = 1; b <= IMAGE_SIDE + BORDER_WIDTH; ++b) {
    if (IsAdmissibleBlockSize(b)) sizes.push_back(b);
  }
  return sizes;
}

std::string AdmissibleBlockSizesText() {
  const std::vector<int> sizes = AdmissibleBlockSizes();
  std::string text;
  for (std::size_t i = 0; i < sizes.size();) {
    std::size_t end = i + 1;
    while (end < sizes.size() && sizes[end] == sizes[end - 1] + 1) ++end;
    if (!text.empty()) text += ", ";
    if (end - i >= 3) {
      text += std::to_string(sizes[i]) + "-" + std::to_string(sizes[end - 1]);
      i = end;
    } else {
      text += std::to_string(sizes[i]);
      ++i;
    }
  }
  return text;
}

void SearchDisparities(const IntMatrix& paddedRight, const IntMatrix& paddedLeft, IntMatrix& disparity,
                       int rows, int columns, int blockSize, int border, int range) {
  if (!IsAdmissibleBlockSize(blockSize, rows, columns, border, range)) {
    throw std::invalid_argument("SearchDisparities: block size " + std::to_string(blockSize) +
                                " does not fit the image, border and range");
  }
  const int paddedRows = rows + 2 * border;
  const int paddedColumns = columns + 2 * border;
  for (const IntMatrix* padded : {&paddedRight, &paddedLeft}) {
    if (padded->rows() != paddedRows || padded->columns() != paddedColumns) {
      throw std::invalid_argument(
          "SearchDisparities: a padded matrix is not (rows + 2 border) x (columns + 2 border)");
    }
  }
  if (disparity.rows() < CeilDiv(rows, blockSize) || disparity.columns() < CeilDiv(columns, blockSize)) {
    throw std::invalid_argument("SearchDisparities: the disparity matrix is smaller than the block grid");
  }
  // The margins of an ExtendBorder result repeat the image's edges, which is what the search's clamped
  // reads give: only the image inside them is read.
  SearchMatrixImages({paddedRight[border] + border, paddedColumns}, {paddedLeft[border] + border, paddedColumns},
                     rows, columns, blockSize, range, disparity);
}

void SearchImageDisparities(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows,
                            int columns, int blockSize, int border, int range) {
  if (!IsAdmissibleBlockSize(blockSize, rows, columns, border, range)) {
    throw std::invalid_argument("SearchImageDisparities: block size " + std::to_string(blockSize) +
                                " does not fit the image, border and range");
  }
  if (right.rows() < rows || right.columns() < columns || left.rows() < rows || left.columns() < columns) {
    throw std::invalid_argument("SearchImageDisparities: an image matrix is smaller than rows x columns");
  }
  if (disparity.rows() < CeilDiv(rows, blockSize) || disparity.columns() < CeilDiv(columns, blockSize)) {
    throw std::invalid_argument(
        "SearchImageDisparities: the disparity matrix is smaller than the block grid");
  }
  SearchMatrixImages({right[0], right.columns()}, {left[0], left.columns()}, rows, columns, blockSize, range,
                     disparity);
}

}  // namespace vora

namespace vora {

void SearchGreyDisparities(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left, int rows,
                           int columns, int blockSize, int range, IntMatrix& disparity, int threads,
                           std::optional<int> minDisparity, RunControl* control) {
  if (rows < 1 || columns < 1 || blockSize < 1 || range < 1 || threads < 0) {
    throw std::invalid_argument("SearchGreyDisparities: a size, the block size or the range is below 1");
  }
  if (minDisparity && (*minDisparity < -(range - 1) || *minDisparity > range)) {
    throw std::invalid_argument("SearchGreyDisparities: the minimum disparity is outside -(range - 1)..range");
  }
  const std::vector<int> shifts = DistinctShifts(range, minDisparity);
  if (shifts.size() > detail::kMaxShifts) {
    throw std::invalid_argument("SearchGreyDisparities: range " + std::to_string(range) +
                                " is beyond the search kernels");
  }
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  if (right.size() < pixels || left.size() < pixels) {
    throw std::invalid_argument("SearchGreyDisparities: an image is smaller than rows x columns");
  }
  const int blockRows = static_cast<int>(CeilDiv(rows, blockSize));
  if (disparity.rows() < blockRows || disparity.columns() < CeilDiv(columns, blockSize)) {
    throw std::invalid_argument("SearchGreyDisparities: the disparity matrix is smaller than the block grid");
  }

  const ByteRows layout(columns, blockSize, range - 1, range);
  const std::ptrdiff_t rowBytes = blockSize * layout.stride;
  // The byte rows of one thread hold b rows of the grid's width: for a block much taller or wider than
  // the image that is far more than the image. Their total is kept within a few bytes a pixel by
  // taking fewer threads, and where even one thread's would not fit, the planes are read directly.
  const std::int64_t rowsBudget = std::max(kRowsBudgetFloor, kRowsBytesPerPixel * static_cast<std::int64_t>(pixels));
  if (2 * rowBytes > rowsBudget) {
    detail::SearchGreyDisparitiesInPlace(right, left, rows, columns, blockSize, range, disparity, threads,
                                         minDisparity, control);
    return;
  }
  // Chosen here, on the caller's thread, where a test's KernelOverride is in force.
  const detail::BlockRowKernel& kernel = detail::ActiveKernel();
  const std::int64_t work = static_cast<std::int64_t>(pixels) * static_cast<std::int64_t>(shifts.size());
  const int affordable = static_cast<int>(std::min<std::int64_t>(blockRows, rowsBudget / (2 * rowBytes)));
  const int participants = UsefulParticipants(work, kSearchWorkPerThread, threads, affordable);
  std::atomic<int> next{0};
  const auto participate = [&](int) {
    // Each thread's rows for this run only: a pool thread keeps no large buffer between runs.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(2 * rowBytes));
    std::uint8_t* const rightRows = bytes.data();
    std::uint8_t* const leftRows = bytes.data() + rowBytes;
    detail::BlockRowJob job;
    job.right = rightRows + (range - 1);
    job.left = leftRows + (range - 1);
    job.stride = layout.stride;
    job.blockSize = blockSize;
    job.blockCount = layout.blockColumns;
    job.shifts = shifts;
    for (int p = next.fetch_add(1, std::memory_order_relaxed); p < blockRows;
         p = next.fetch_add(1, std::memory_order_relaxed)) {
      if (control != nullptr && control->StopRequested()) return;
      PrepareGreyRows(right, left, rows, columns, blockSize, range, layout, p, rightRows, leftRows);
      job.disparity = disparity[p];
      kernel.search(job);
      if (control != nullptr) control->UnitDone(blockRows);
    }
  };
  RunParticipants(participants, participate);
}

}  // namespace vora

namespace vora::detail {

void SearchGreyDisparitiesInPlace(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left,
                                  int rows, int columns, int blockSize, int range, IntMatrix& disparity,
                                  int threads, std::optional<int> minDisparity, RunControl* control) {
  SearchClampedBlocks<std::uint8_t>({right.data(), columns}, {left.data(), columns}, rows, columns, blockSize,
                                    range, disparity, threads, minDisparity, control);
}

}  // namespace vora::detail
