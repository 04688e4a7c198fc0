#include "imaging/reconstruction.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace vora {
namespace {

int RenderedBlocks(const IntMatrix& disparity, int blockSize, const char* caller) {
  if (blockSize < 1) throw std::invalid_argument(std::string(caller) + ": block size below 1");
  const int n = IMAGE_SIDE / blockSize;
  if (disparity.rows() < n || disparity.columns() < n) {
    throw std::invalid_argument(std::string(caller) + ": disparity matrix smaller than the rendered grid");
  }
  return n;
}

// A block row of pixels is written whole, 16 bytes at once where the block is narrower: the bytes past
// the block then belong to blocks further right in the same row, written afterwards, as long as the
// 16 bytes stay inside the rendered grid.
constexpr int kWideWrite = 16;

// Visits every block of the rendered grid, left to right within each block row: the flat position
// (r * IMAGE_SIDE + c) of its top-left pixel, its disparity, and whether rows of it may be written
// kWideWrite bytes wide.
template <typename BlockFunction>
void ForEachRenderedBlock(const IntMatrix& disparity, int blockSize, int n, BlockFunction&& block) {
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      const bool wide = blockSize <= kWideWrite && (n - q) * blockSize >= kWideWrite;
      block((p * IMAGE_SIDE + q) * blockSize, disparity[p][q], wide);
    }
  }
}

}  // namespace

std::uint8_t DisparityGrey(int disparity, int range) {
  // 64 bits only so that no disparity can overflow; wherever 32 bits suffice the value is the same.
  return static_cast<std::uint8_t>(std::int64_t{disparity} * 255 / (2 * std::int64_t{range}) + 128);
}

void RenderDisparity(const IntMatrix& disparity, int blockSize, int range, PlaneSpan out) {
  const int n = RenderedBlocks(disparity, blockSize, "RenderDisparity");
  if (range < 1) throw std::invalid_argument("RenderDisparity: range below 1");
  ForEachRenderedBlock(disparity, blockSize, n, [&](int position, int d, bool wide) {
    const std::uint8_t grey = DisparityGrey(d, range);
    std::uint8_t* to = out.data() + position;
    for (int k = 0; k < blockSize; ++k, to += IMAGE_SIDE) {
      if (wide) {
        std::memset(to, grey, kWideWrite);
      } else {
        std::memset(to, grey, static_cast<std::size_t>(blockSize));
      }
    }
  });
}

void ReconstructView(const IntMatrix& disparity, int blockSize, PlaneStore& store) {
  const int n = RenderedBlocks(disparity, blockSize, "ReconstructView");
  // |d| <= PLANE_BYTES keeps every read between the start of the right plane and the end of the
  // disparity plane, whatever the pixel; checked before anything is written.
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      if (disparity[p][q] < -PLANE_BYTES || disparity[p][q] > PLANE_BYTES) {
        throw std::invalid_argument("ReconstructView: disparity " + std::to_string(disparity[p][q]) +
                                    " would read outside the plane store");
      }
    }
  }
  // A block row's flat reads are consecutive store bytes, and none of them is in the ivr plane: a copy.
  // A wide copy reads no further than the last pixel of its image row would, so it stays below the
  // ivr plane too.
  const std::uint8_t* const leftPlane = store.bytes().data() + PLANE_BYTES;
  std::uint8_t* const ivr = store.ivr().data();
  ForEachRenderedBlock(disparity, blockSize, n, [&](int position, int d, bool wide) {
    const std::uint8_t* from = leftPlane + position + d;
    std::uint8_t* to = ivr + position;
    for (int k = 0; k < blockSize; ++k, from += IMAGE_SIDE, to += IMAGE_SIDE) {
      if (wide) {
        std::memcpy(to, from, kWideWrite);
      } else {
        std::memcpy(to, from, static_cast<std::size_t>(blockSize));
      }
    }
  });
}

}  // namespace vora
