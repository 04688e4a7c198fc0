// SPDX-License-Identifier: Apache-2.0
#include "imaging/matching_cost.h"

#include <algorithm>

#include "imaging/kernel_choice.h"
#include "imaging/thread_pool.h"

// Turns grey images into one feature per pixel and compares two images' features, shift by shift,
// into byte costs. ComputeFeatures runs once per image. CostRow then lays the other image's row
// out with ShiftLine, so that a kernel reads each pixel's shifts as one ascending run, whichever
// side is the reference. The features are only read after they are made, and the scratch buffers
// are the one thing CostRow overwrites besides its output, so concurrent callers each need their
// own CostScratch. CostVolume chains these steps on one thread for a whole image pair.
#define VORA_COST_NAMESPACE cost_scalar
#define VORA_COST_TARGET
#include "imaging/matching_cost_loops.h"
#undef VORA_COST_NAMESPACE
#undef VORA_COST_TARGET

namespace vora {
namespace {

// Rows a thread takes at a time when making features.
constexpr int kFeatureRowsPerPiece = 16;
// Pixels below which another thread costs more than it saves.
constexpr std::int64_t kFeaturePixelsPerThread = 1 << 16;

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Columns 1 .. C-2 of one row of Sobel features, restricted so that the loop is vectorised without
// checks for overlap.
void SobelInterior(const std::uint8_t* __restrict above, const std::uint8_t* __restrict here,
                   const std::uint8_t* __restrict below, int columns, int cap, std::uint8_t* __restrict to) {
  // Empty for one or two columns; both edge columns are left to the caller, since c - 1 and c + 1
  // are read unclamped.
  for (int c = 1; c < columns - 1; ++c) {
    const int response = (above[c + 1] + 2 * here[c + 1] + below[c + 1]) - (above[c - 1] + 2 * here[c - 1] + below[c - 1]);
    // Adding the cap makes the clipped response non-negative: with cap 31, responses -100, 0 and
    // 12 become 0, 31 and 43. The largest value, 2 x cap, fits a byte only while cap is at most
    // 127.
    to[c] = static_cast<std::uint8_t>(std::min(std::max(response, -cap), cap) + cap);
  }
}

std::vector<std::uint8_t> SobelFeatures(const GreyImage& image, int cap, int threads) {
  const int rows = image.rows;
  const int columns = image.columns;
  std::vector<std::uint8_t> out(image.pixelCount());
  // Rounded up, so a short last piece is kept: 40 rows make 3 pieces of 16, 16 and 8 rows.
  const int pieces = (rows + kFeatureRowsPerPiece - 1) / kFeatureRowsPerPiece;
  const int participants =
      UsefulParticipants(static_cast<std::int64_t>(image.pixelCount()), kFeaturePixelsPerThread, threads, pieces);
  // Each piece writes only its own rows of out and reads only the image, so pieces need no lock
  // and the result doesn't depend on their order.
  ForEachPiece(pieces, participants, [&](int piece) {
    for (int r = piece * kFeatureRowsPerPiece; r < std::min(rows, (piece + 1) * kFeatureRowsPerPiece); ++r) {
      const std::uint8_t* above = image.row(std::max(r - 1, 0));
      const std::uint8_t* here = image.row(r);
      const std::uint8_t* below = image.row(std::min(r + 1, rows - 1));
      std::uint8_t* to = out.data() + static_cast<std::size_t>(r) * columns;
      const auto feature = [&](int l, int rt) {
        const int response = (above[rt] + 2 * here[rt] + below[rt]) - (above[l] + 2 * here[l] + below[l]);
        return static_cast<std::uint8_t>(Clamp(response, -cap, cap) + cap);
      };
      // The edge columns read their neighbours clamped; the columns between them, the bulk, in a loop
      // without clamping that the compiler vectorises.
      to[0] = feature(0, std::min(1, columns - 1));
      SobelInterior(above, here, below, columns, cap, to);
      // A single column is already written as to[0], with both neighbours clamped to itself and so
      // response 0; without this test columns - 2 would index before the row.
      if (columns > 1) to[columns - 1] = feature(columns - 2, columns - 1);
    }
  });
  return out;
}

std::vector<std::uint64_t> CensusFeatures(const GreyImage& image, CensusWindow window, const CostKernel& kernel,
                                          int threads) {
  const int halfWidth = window == CensusWindow::k5x5 ? 2 : 4;
  const int halfHeight = window == CensusWindow::k5x5 ? 2 : 3;
  const int rows = image.rows;
  const int columns = image.columns;
  // The padding lets the window run past both ends of a row without a clamp for each read; rows
  // above and below the image need no copies, as their pointers are clamped instead.
  const std::size_t width = static_cast<std::size_t>(columns + 2 * halfWidth);
  // Each image row once with its edge pixels repeated halfWidth times on either side.
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(rows) * width);
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* to = padded.data() + static_cast<std::size_t>(r) * width;
    std::fill_n(to, halfWidth, image.at(r, 0));
    std::copy_n(image.row(r), columns, to + halfWidth);
    std::fill_n(to + halfWidth + columns, halfWidth, image.at(r, columns - 1));
  }
  std::vector<std::uint64_t> out(image.pixelCount());
  const int pieces = (rows + kFeatureRowsPerPiece - 1) / kFeatureRowsPerPiece;
  const int participants =
      UsefulParticipants(static_cast<std::int64_t>(image.pixelCount()), kFeaturePixelsPerThread, threads, pieces);
  ForEachPiece(pieces, participants, [&](int piece) {
    for (int r = piece * kFeatureRowsPerPiece; r < std::min(rows, (piece + 1) * kFeatureRowsPerPiece); ++r) {
      // The taller window uses 2 x 3 + 1 = 7 of these entries; a half height above 4 would overrun
      // them.
      const std::uint8_t* windowRows[9];
      for (int i = -halfHeight; i <= halfHeight; ++i) {
        // Points at image column 0, past the left padding, so offsets -halfWidth to columns - 1 +
        // halfWidth stay within the padded row. At r = 0 the rows above all point to row 0.
        windowRows[i + halfHeight] = padded.data() + static_cast<std::size_t>(Clamp(r + i, 0, rows - 1)) * width + halfWidth;
      }
      kernel.censusFeatureRow(windowRows, halfWidth, halfHeight, columns,
                              out.data() + static_cast<std::size_t>(r) * columns);
    }
  });
  return out;
}

// The other image's row for pixels firstX..endX-1 laid out so that each pixel's shifts are
// consecutive: with the right reference pixel x's shift minDisparity + k reads line[(x - firstX) + k],
// column clamp(x + minDisparity + k); with the left reference line[(endX - 1 - x) + k], column
// clamp(x - minDisparity - k).
template <typename T>
void ShiftLine(const T* row, int columns, const ShiftWindow& window, int firstX, int endX, std::vector<T>& line) {
  // Neighbouring pixels share all but one of their shifts, so each pixel after the first adds one
  // entry. Pixels 10 to 13 with 3 shifts need 4 + 3 - 1 = 6 entries.
  const int length = endX - firstX + window.count - 1;
  line.resize(static_cast<std::size_t>(length));
  for (int t = 0; t < length; ++t) {
    // For those pixels and minDisparity 0, the right reference lays out columns 10 to 15. The left
    // one lays out 13 down to 8, so pixel 13 starts at entry 0 (13, 12, 11) and pixel 10 at entry
    // 3 (10, 9, 8).
    const int column = window.reference == ReferenceSide::kRight ? firstX + t + window.minDisparity
                                                                 : endX - 1 - window.minDisparity - t;
    line[static_cast<std::size_t>(t)] = row[Clamp(column, 0, columns - 1)];
  }
}

}  // namespace

std::span<const CostKernel> SupportedCostKernels() {
  // Built once, on the first call, and not changed afterwards, so the returned span and references
  // to its kernels stay valid.
  static const std::vector<CostKernel> kernels = [] {
    std::vector<CostKernel> list{{"scalar", cost_scalar::CensusFeatureRow, cost_scalar::CensusCosts, cost_scalar::ByteCosts}};
#if defined(__x86_64__)
    // AVX2 and the population count are separate processor features, so both are tested before the
    // kernel is offered.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) list.push_back(Avx2CostKernel());
#endif
    return list;
  }();
  return kernels;
}

const CostKernel& SelectedCostKernel() {
  static const CostKernel& selected = ChooseKernel(SupportedCostKernels());
  return selected;
}

// Fills only the vector that the cost uses and leaves the other empty; CostRow picks the same one
// by the cost stored here.
CostFeatures ComputeFeatures(const GreyImage& image, MatchCost cost, int sobelCap, CensusWindow window,
                             const CostKernel& kernel, int threads) {
  CostFeatures features;
  features.cost = cost;
  features.rows = image.rows;
  features.columns = image.columns;
  switch (cost) {
    case MatchCost::kSad: features.bytes = image.values; break;
    case MatchCost::kSobel: features.bytes = SobelFeatures(image, sobelCap, threads); break;
    case MatchCost::kCensus: features.bits = CensusFeatures(image, window, kernel, threads); break;
  }
  return features;
}

void CostRow(const CostFeatures& reference, const CostFeatures& other, int r, const ShiftWindow& window,
             std::uint8_t* out, int stride, int firstX, int endX, const CostKernel& kernel, CostScratch& scratch) {
  const int columns = reference.columns;
  const std::size_t at = static_cast<std::size_t>(r) * columns;
  const bool right = window.reference == ReferenceSide::kRight;
  // Where the first pixel's shifts start in the line, and how that start moves from one pixel to
  // the next. With the left reference and pixels 10 to 13 it begins at 3 and falls to 0, because
  // ShiftLine stores the columns in descending order.
  const int origin = right ? 0 : endX - 1 - firstX;
  const int step = right ? 1 : -1;
  if (reference.cost == MatchCost::kCensus) {
    ShiftLine(other.bits.data() + at, columns, window, firstX, endX, scratch.bits);
    kernel.censusCosts(reference.bits.data() + at, scratch.bits.data(), origin, step, firstX, endX, window.count, out,
                       stride);
  } else {
    ShiftLine(other.bytes.data() + at, columns, window, firstX, endX, scratch.bytes);
    kernel.byteCosts(reference.bytes.data() + at, scratch.bytes.data(), origin, step, firstX, endX, window.count, out,
                     stride);
  }
}

std::vector<std::uint8_t> CostVolume(const GreyImage& reference, const GreyImage& other, const StereoOptions& options,
                                     const CostKernel& kernel) {
  const CostFeatures ref = ComputeFeatures(reference, options.cost, options.sobelCap, options.census, kernel, 1);
  const CostFeatures oth = ComputeFeatures(other, options.cost, options.sobelCap, options.census, kernel, 1);
  const int minDisparity = MinDisparity(options);
  // Both ends are searched, hence the + 1: shifts 0 to 32 are 33, and -31 to 32 are 64.
  const ShiftWindow window{minDisparity, options.range - minDisparity + 1, options.reference};
  std::vector<std::uint8_t> volume(reference.pixelCount() * static_cast<std::size_t>(window.count));
  CostScratch scratch;
  const int columns = reference.columns;
  for (int r = 0; r < reference.rows; ++r) {
    // In two runs of columns, so that a row's runs meet as they do between threads.
    std::uint8_t* row = volume.data() + static_cast<std::size_t>(r) * columns * window.count;
    // Both runs get the same row pointer because CostRow places costs by absolute column. With one
    // column this first run is empty and the second does all the work.
    CostRow(ref, oth, r, window, row, window.count, 0, columns / 2, kernel, scratch);
    CostRow(ref, oth, r, window, row, window.count, columns / 2, columns, kernel, scratch);
  }
  return volume;
}

}  // namespace vora
