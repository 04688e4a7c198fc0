// SPDX-License-Identifier: Apache-2.0
#include "imaging/psnr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/thread_pool.h"

namespace vora {
namespace {

// Pixels below which another thread costs more than summing them here.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 20;
constexpr int kRowsPerPiece = 64;

std::uint64_t RowSquaredDifferences(const std::uint8_t* a, const std::uint8_t* b, int count) {
  // 32 bits hold one row's sum (65535 x 255^2 < 2^32), and vectorise better than 64.
  std::uint32_t sum = 0;
  for (int c = 0; c < count; ++c) {
    const int d = int{a[c]} - int{b[c]};
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

}  // namespace

std::uint64_t MeanSquaredError(ConstPlaneSpan reference, ConstPlaneSpan measured) {
  return MeanSquaredError(reference, measured, IMAGE_SIDE, IMAGE_SIDE);
}

std::uint64_t MeanSquaredError(std::span<const std::uint8_t> reference, std::span<const std::uint8_t> measured,
                               int rows, int columns, int threads) {
  const int window = rows - 1;
  const std::size_t stride = static_cast<std::size_t>(columns);
  const int pieces = (window + kRowsPerPiece - 1) / kRowsPerPiece;
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(pieces));
  const int participants =
      UsefulParticipants(std::int64_t{rows} * columns, kPixelsPerThread, threads, pieces);
  // Whole numbers: the sum is the same in any grouping.
  ForEachPiece(pieces, participants, [&](int k) {
    std::uint64_t sum = 0;
    for (int r = k * kRowsPerPiece; r < std::min(window, (k + 1) * kRowsPerPiece); ++r) {
      sum += RowSquaredDifferences(reference.data() + r * stride, measured.data() + r * stride, columns - 1);
    }
    sums[static_cast<std::size_t>(k)] = sum;
  });
  std::uint64_t total = 0;
  for (const std::uint64_t sum : sums) total += sum;
  return total / (static_cast<std::uint64_t>(window) * static_cast<std::uint64_t>(columns - 1));
}

std::optional<float> ComputeImagePsnr(std::span<const std::uint8_t> reference,
                                      std::span<const std::uint8_t> measured, int rows, int columns,
                                      int threads) {
  if (rows < 2 || columns < 2) return std::nullopt;
  return PsnrOfMeanSquaredError(static_cast<double>(MeanSquaredError(reference, measured, rows, columns, threads)));
}

float PsnrOfMeanSquaredError(double mse) {
  // Each step is rounded to its own precision, in this order; psnr.cc is built without contraction.
  const float rmse = static_cast<float>(std::pow(mse, 0.5));
  const float ratio = 255.0f / rmse;
  const float lg = static_cast<float>(std::log10(static_cast<double>(ratio)));
  return lg * 20.0f;
}

float ComputePsnr(ConstPlaneSpan reference, ConstPlaneSpan measured) {
  return PsnrOfMeanSquaredError(static_cast<double>(MeanSquaredError(reference, measured)));
}

}  // namespace vora
