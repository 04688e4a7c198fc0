#include "tests/common/literal_reference.h"

#include <cstdint>
#include <cstdio>

#include "imaging/block_search.h"
#include "imaging/border.h"

namespace vora::test_support {
namespace {

void WriteWithStdio(const std::filesystem::path& path, ConstPlaneSpan plane) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(plane.data(), 1, plane.size(), file);
  std::fclose(file);
}

}  // namespace

void LiteralSearch(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity, int rows, int columns,
                   int blockSize, int border, int range) {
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
      double bestCost = 4161600.0;
      const auto trial = [&](int d) {
        for (int j = 0; j < b; ++j) {
          for (int k = 0; k < b; ++k) {
            referenceBlock[j][k] = paddedRight[y + j][x + k];
            candidateBlock[j][k] = paddedLeft[y + j][x + k + d];
          }
        }
        const double cost = MeanAbsDiff(referenceBlock, candidateBlock, b, b);
        if (bestCost > cost) {
          bestCost = cost;
          disparity[(y - W) / b][(x - W) / b] = d;
        }
      };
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
  const int n = IMAGE_SIDE / b;
  std::uint8_t* bytes = store.bytes().data();
  std::uint8_t* disparityPlane = bytes + 2 * PLANE_BYTES;
  std::uint8_t* ivrPlane = bytes + 3 * PLANE_BYTES;
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      for (int k = 0; k < b; ++k) {
        for (int l = 0; l < b; ++l) {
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
          ivrPlane[r * IMAGE_SIDE + c] = bytes[PLANE_BYTES + r * IMAGE_SIDE + c + disparity[p][q]];
        }
      }
    }
  }
  WriteWithStdio(outputDir / "result.raw", store.ivr());
  WriteWithStdio(outputDir / "disparity_result.raw", store.disparity());
}

}  // namespace vora::test_support
