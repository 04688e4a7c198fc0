#include "imaging/block_search.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "imaging/search_kernels.h"

namespace vora {
namespace {

// Exceeds every cost of 8-bit images, so the first shift tried always becomes the best.
constexpr double kInitialBestCost = 4161600.0;

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// The shifts in trial order, each once: +range down to 0, then -(range - 1) up to -1. The search proper
// tries 0 a second time at the end; an equal cost never replaces the best, so that trial changes nothing.
std::vector<int> DistinctShifts(int range) {
  std::vector<int> shifts;
  for (int d = range; d >= 0; --d) shifts.push_back(d);
  for (int d = -(range - 1); d < 0; ++d) shifts.push_back(d);
  return shifts;
}

// Columns [firstColumn, firstColumn + count) of rows [firstRow, firstRow + rowCount) of the matrix as
// bytes, row r at to + r * stride + firstColumn; false when an element is not a grey level.
bool NarrowToBytes(detail::RowNarrowing narrow, const IntMatrix& m, int firstRow, int rowCount,
                   int firstColumn, int count, std::ptrdiff_t stride, std::uint8_t* to) {
  bool grey = true;
  for (int r = 0; r < rowCount; ++r, to += stride) {
    grey &= narrow(m[firstRow + r] + firstColumn, count, to + firstColumn);
  }
  return grey;
}

// MeanAbsDiff of the width x height windows whose top-left elements are a(aRow, aColumn) and
// b(bRow, bColumn). Reading in place sums in the same order as over copies of the windows, so the search
// can skip the copies and still get the same double.
double MeanAbsDiffAt(const IntMatrix& a, int aRow, int aColumn, const IntMatrix& b, int bRow, int bColumn,
                     int width, int height) {
  double sum = 0.0;
  for (int i = 0; i < height; ++i) {
    const std::int32_t* x = a[aRow + i] + aColumn;
    const std::int32_t* y = b[bRow + i] + bColumn;
    // 64-bit differences: exact for any two 32-bit values, equal to the 32-bit ones wherever those exist.
    for (int j = 0; j < width; ++j) sum += static_cast<double>(std::llabs(std::int64_t{x[j]} - y[j]));
  }
  return sum / width / height;
}

// Block row p with the costs exactly as defined: MeanAbsDiff in double, shifts in trial order, strict
// improvement from kInitialBestCost. Needed where values outside 0..255 could make integer sums and
// double means disagree (the double sum rounds past 2^53) or let every cost exceed the initial best.
void SearchBlockRowWithDoubleCosts(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity,
                                   int columns, int b, int border, int range, int p) {
  const int y = border + p * b;
  for (int x = border; x < columns + border; x += b) {
    double bestCost = kInitialBestCost;
    std::int32_t& entry = disparity[p][(x - border) / b];
    const auto tryShift = [&](int d) {
      const double cost = MeanAbsDiffAt(right, y, x, left, y, x + d, b, b);
      if (bestCost > cost) {
        bestCost = cost;
        entry = d;
      }
    };
    for (int d = range; d >= 0; --d) tryShift(d);
    for (int d = -(range - 1); d <= 0; ++d) tryShift(d);
  }
}

}  // namespace

double MeanAbsDiff(const IntMatrix& a, const IntMatrix& b, int width, int height) {
  return MeanAbsDiffAt(a, 0, 0, b, 0, 0, width, height);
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

  // A block reads only the rows of its block row, so the choice between integer sums and double costs
  // is made per block row: each is exact for the values it reads. The kernels rank at most 64 shifts;
  // a wider range takes the double costs throughout.
  const int blockRows = static_cast<int>(CeilDiv(rows, blockSize));
  const int blockColumns = static_cast<int>(CeilDiv(columns, blockSize));
  // Room for what a kernel may read past the padded row (whole column groups, whole vectors); those
  // bytes stay zero.
  const int roundedWidth =
      (blockColumns * blockSize + detail::kColumnGroup - 1) / detail::kColumnGroup * detail::kColumnGroup;
  const std::ptrdiff_t stride =
      std::max<std::ptrdiff_t>(paddedColumns, std::ptrdiff_t{border} + roundedWidth + range + detail::kReadSlack);
  const std::ptrdiff_t rowBytes = blockSize * stride;
  // Kept from call to call: a large block's rows would otherwise be a fresh mapping of the allocator's
  // each time. Bytes the narrowing does not write are read by no kernel or cancel out (the kernels'
  // contract), so what earlier calls left there changes nothing.
  thread_local std::vector<std::uint8_t> bytes;
  if (bytes.size() < static_cast<std::size_t>(2 * rowBytes)) bytes.resize(static_cast<std::size_t>(2 * rowBytes));
  const std::vector<int> shifts = DistinctShifts(range);
  const bool kernelRanks = shifts.size() <= detail::kMaxShifts;
  detail::BlockRowJob job;
  job.right = bytes.data() + border;
  job.left = bytes.data() + rowBytes + border;
  job.stride = stride;
  job.blockSize = blockSize;
  job.blockCount = blockColumns;
  job.shifts = shifts;
  const detail::BlockRowKernel& kernel = detail::SelectedKernel();
  // The columns whose values decide a result: the grid on the right, the grid and every shift of it on
  // the left.
  const int width = blockColumns * blockSize;
  const int leftFirst = border - (range - 1);
  const int leftCount = width + 2 * range - 1;
  for (int p = 0; p < blockRows; ++p) {
    const int y = border + p * blockSize;
    if (kernelRanks &&
        NarrowToBytes(kernel.narrow, paddedRight, y, blockSize, border, width, stride, bytes.data()) &&
        NarrowToBytes(kernel.narrow, paddedLeft, y, blockSize, leftFirst, leftCount, stride,
                      bytes.data() + rowBytes)) {
      job.disparity = disparity[p];
      kernel.search(job);
    } else {
      SearchBlockRowWithDoubleCosts(paddedRight, paddedLeft, disparity, columns, blockSize, border, range, p);
    }
  }
}

}  // namespace vora
