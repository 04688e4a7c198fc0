#include "imaging/reconstruction.h"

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

// Visits every pixel (r, c) of the rendered grid with its block's disparity, block by block.
template <typename PixelFunction>
void ForEachRenderedPixel(const IntMatrix& disparity, int blockSize, int n, PixelFunction&& pixel) {
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      const int d = disparity[p][q];
      for (int k = 0; k < blockSize; ++k) {
        for (int l = 0; l < blockSize; ++l) pixel(p * blockSize + k, q * blockSize + l, d);
      }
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
  ForEachRenderedPixel(disparity, blockSize, n, [&](int r, int c, int d) {
    out[static_cast<std::size_t>(r * IMAGE_SIDE + c)] = DisparityGrey(d, range);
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
  const PlaneSpan ivr = store.ivr();
  ForEachRenderedPixel(disparity, blockSize, n, [&](int r, int c, int d) {
    const int position = r * IMAGE_SIDE + c;
    ivr[static_cast<std::size_t>(position)] = store.FromLeft(position + d);
  });
}

}  // namespace vora
