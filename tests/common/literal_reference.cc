// SPDX-License-Identifier: Apache-2.0
#include "tests/common/literal_reference.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/block_search.h"
#include "imaging/border.h"
#include "imaging/psnr.h"

namespace vora::test_support {
namespace {

// Estimates block disparities by exhaustive search, then draws them as grey levels and rebuilds
// the reference view by reading the other image at the shifted positions. LiteralSearch pads the
// images and hands them to LiteralSearchPadded; LiteralEstimate and LiteralStereo both start from
// that search and write into a store of four consecutive planes. The rendering has to come before
// the reconstruction, whose reads can run past the end of the second plane into the third.
void WriteWithStdio(const std::filesystem::path& path, ConstPlaneSpan plane) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(plane.data(), 1, plane.size(), file);
  std::fclose(file);
}

}  // namespace

void LiteralSearch(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows, int columns,
                   int blockSize, int border, int range) {
  // The border is added on each side, so image pixel (0, 0) sits at (border, border) in the padded
  // matrices.
  IntMatrix paddedRight(rows + 2 * border, columns + 2 * border);
  IntMatrix paddedLeft(rows + 2 * border, columns + 2 * border);
  ExtendBorder(right, paddedRight, rows, columns, border);
  ExtendBorder(left, paddedLeft, rows, columns, border);
  LiteralSearchPadded(paddedRight, paddedLeft, disparity, rows, columns, blockSize, border, range);
}

void LiteralSearchPadded(const IntMatrix& paddedRight, const IntMatrix& paddedLeft, IntMatrix& disparity,
                         int rows, int columns, int blockSize, int border, int range) {
  const int b = blockSize;
  const int W = border;
  const int S = range;
  IntMatrix referenceBlock(b, b);
  IntMatrix candidateBlock(b, b);
  for (int x = W; x < columns + W; x += b) {
    for (int y = W; y < rows + W; y += b) {
      // A trial writes an entry only when it costs less than this start; a block with no such
      // trial keeps what disparity held on entry.
      double bestCost = 4161600.0;
      const auto trial = [&](int d) {
        for (int j = 0; j < b; ++j) {
          for (int k = 0; k < b; ++k) {
            referenceBlock[j][k] = paddedRight[y + j][x + k];
            // The border must cover the range plus the overhang of a partial last block: 10
            // columns in blocks of 4 overhang by 2, so range 16 needs a border of at least 18.
            candidateBlock[j][k] = paddedLeft[y + j][x + k + d];
          }
        }
        const double cost = MeanAbsDiff(referenceBlock, candidateBlock, b, b);
        if (bestCost > cost) {
          bestCost = cost;
          disparity[(y - W) / b][(x - W) / b] = d;
        }
      };
      // With range 3 the order is 3, 2, 1, 0, -2, -1, 0. Equal costs keep the earlier shift, so 2
      // beats -1 on a tie and the second 0 can never win. The shift -range is not tried.
      for (int d = S; d >= 0; --d) trial(d);
      for (int d = -(S - 1); d <= 0; ++d) trial(d);
    }
  }
}

void LiteralEstimate(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows,
                     int columns, int blockSize, int border, int range, PlaneStore& store,
                     const std::filesystem::path& outputDir) {
  LiteralSearch(right, left, disparity, rows, columns, blockSize, border, range);

  const int b = blockSize;
  // The grid comes from IMAGE_SIDE, not from rows and columns, so disparity must hold at least n x
  // n entries.
  const int n = IMAGE_SIDE / b;
  std::uint8_t* bytes = store.bytes().data();
  std::uint8_t* disparityPlane = bytes + 2 * PLANE_BYTES;
  std::uint8_t* ivrPlane = bytes + 3 * PLANE_BYTES;
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      for (int k = 0; k < b; ++k) {
        for (int l = 0; l < b; ++l) {
          // Integer division truncates toward zero: with range 16, shift 8 gives 63 + 128 = 191
          // and -8 gives -63 + 128 = 65. Shift 16 gives 255, the top of a byte.
          const std::int32_t grey = disparity[p][q] * 255 / (2 * range) + 128;
          disparityPlane[(p * b + k) * IMAGE_SIDE + q * b + l] = static_cast<std::uint8_t>(grey);
        }
      }
    }
  }
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      for (int k = 0; k < b; ++k) {
        for (int l = 0; l < b; ++l) {
          const int r = p * b + k;
          const int c = q * b + l;
          // The read is flat, with no clamp at the row's edge: a shift past the last column lands
          // at the start of the next row, and on the last row in the disparity plane.
          ivrPlane[r * IMAGE_SIDE + c] = bytes[PLANE_BYTES + r * IMAGE_SIDE + c + disparity[p][q]];
        }
      }
    }
  }
  WriteWithStdio(outputDir / "result.raw", store.ivr());
  WriteWithStdio(outputDir / "disparity_result.raw", store.disparity());
}

LiteralStereoResult LiteralStereo(std::span<std::uint8_t> store, int rows, int columns, int blockSize,
                                  int border, int range, bool leftReference) {
  const int R = rows;
  const int C = columns;
  const int b = blockSize;
  const std::ptrdiff_t P = std::ptrdiff_t{R} * C;
  LiteralStereoResult result{IntMatrix((R + b - 1) / b, (C + b - 1) / b), std::nullopt};
  if (leftReference) {
    std::vector<std::uint8_t> mirrored(static_cast<std::size_t>(4 * P));
    // Swaps the first two planes, so the left image becomes the reference of the nested run. The
    // last two go along so that pixels outside the whole blocks return with the bytes they came
    // with.
    const int from[4] = {1, 0, 2, 3};
    for (int plane = 0; plane < 4; ++plane) {
      for (int r = 0; r < R; ++r) {
        for (int c = 0; c < C; ++c) mirrored[plane * P + r * C + c] = store[from[plane] * P + r * C + (C - 1 - c)];
      }
    }
    const LiteralStereoResult run = LiteralStereo(mirrored, R, C, b, border, range, false);
    for (int plane = 2; plane < 4; ++plane) {
      for (int r = 0; r < R; ++r) {
        for (int c = 0; c < C; ++c) store[plane * P + r * C + c] = mirrored[plane * P + r * C + (C - 1 - c)];
      }
    }
    for (int p = 0; p < result.blocks.rows(); ++p) {
      const int Q = result.blocks.columns();
      // In mirrored columns the partial block moves to the left: 10 columns in blocks of 4 make
      // user block 0 cover columns 0 and 1.
      for (int q = 0; q < Q; ++q) result.blocks[p][q] = run.blocks[p][Q - 1 - q];
    }
  } else {
    IntMatrix right(R, C);
    IntMatrix left(R, C);
    for (int r = 0; r < R; ++r) {
      for (int c = 0; c < C; ++c) {
        right[r][c] = store[r * C + c];
        left[r][c] = store[P + r * C + c];
      }
    }
    LiteralSearch(right, left, result.blocks, R, C, b, border, range);
    // Only whole blocks are drawn and rebuilt, although the search also fills entries for partial
    // ones.
    for (int p = 0; p < R / b; ++p) {
      for (int q = 0; q < C / b; ++q) {
        for (int k = 0; k < b; ++k) {
          for (int l = 0; l < b; ++l) {
            const std::int32_t grey = result.blocks[p][q] * 255 / (2 * range) + 128;
            store[2 * P + (p * b + k) * C + q * b + l] = static_cast<std::uint8_t>(grey);
          }
        }
      }
    }
    for (int p = 0; p < R / b; ++p) {
      for (int q = 0; q < C / b; ++q) {
        for (int k = 0; k < b; ++k) {
          for (int l = 0; l < b; ++l) {
            const int r = p * b + k;
            const int c = q * b + l;
            store[3 * P + r * C + c] = store[P + r * C + c + result.blocks[p][q]];
          }
        }
      }
    }
  }
  if (R >= 2 && C >= 2) {
    // The nested run's psnr is not reused: it leaves out the last mirrored column, which is column
    // 0 here.
    const std::ptrdiff_t reference = leftReference ? P : 0;
    std::uint64_t sum = 0;
    for (int r = 0; r < R - 1; ++r) {
      for (int c = 0; c < C - 1; ++c) {
        const int d = int{store[reference + r * C + c]} - int{store[3 * P + r * C + c]};
        sum += static_cast<std::uint64_t>(d * d);
      }
    }
    // Integer division drops the fraction before the PSNR is taken: a sum of 7 over 4 pixels gives
    // 1.
    const std::uint64_t mse = sum / (static_cast<std::uint64_t>(R - 1) * static_cast<std::uint64_t>(C - 1));
    result.psnr = PsnrOfMeanSquaredError(static_cast<double>(mse));
  }
  return result;
}

}  // namespace vora::test_support
