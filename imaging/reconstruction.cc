// SPDX-License-Identifier: Apache-2.0
#include "imaging/reconstruction.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "imaging/thread_pool.h"

namespace vora {
namespace {

// Pixels below which another thread costs more than it saves in a pass over a plane.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 20;

int PlaneParticipants(int rows, int columns, int threads, int pieces) {
  return UsefulParticipants(std::int64_t{rows} * columns, kPixelsPerThread, threads, pieces);
}

// A block narrower than this has its rows written this wide, one vector store: the bytes past the block
// belong to blocks further right in the same row, written afterwards, as long as the wide write stays
// inside the rendered columns.
constexpr int kWideWrite = 16;

// The blocks of a rendered row that may be written kWideWrite bytes wide: the first ones, up to the
// last whose wide write ends inside the blockColumns x b rendered columns.
int WideBlocks(int blockSize, int blockColumns) {
  if (blockSize > kWideWrite) return 0;
  const int tail = (kWideWrite + blockSize - 1) / blockSize;  // blocks a wide write spans
  return std::max(0, blockColumns - tail + 1);
}

int RenderedBlocks(const IntMatrix& disparity, int blockSize, const char* caller) {
  if (blockSize < 1) throw std::invalid_argument(std::string(caller) + ": block size below 1");
  const int n = IMAGE_SIDE / blockSize;
  if (disparity.rows() < n || disparity.columns() < n) {
    throw std::invalid_argument(std::string(caller) + ": disparity matrix smaller than the rendered grid");
  }
  return n;
}

}  // namespace

std::uint8_t DisparityGrey(int disparity, int range) {
  // 64 bits only so that no disparity can overflow; wherever 32 bits suffice the value is the same.
  return static_cast<std::uint8_t>(std::int64_t{disparity} * 255 / (2 * std::int64_t{range}) + 128);
}

// A block row at a time: its first pixel row is made, then copied to the block row's other rows.
// Captures are by value throughout: a byte store may alias anything reached through a reference, which
// the loop would then load again after every store.
void RenderBlockDisparities(const IntMatrix& blocks, int blockSize, int range, std::span<std::uint8_t> plane,
                            int rows, int columns, int threads) {
  const int b = blockSize;
  const std::size_t stride = static_cast<std::size_t>(columns);
  const int blockRows = rows / b;
  const int blockColumns = columns / b;
  const int wide = WideBlocks(b, blockColumns);
  std::uint8_t* const out = plane.data();
  ForEachPiece(blockRows, PlaneParticipants(rows, columns, threads, blockRows), [=, &blocks](int p) {
    std::uint8_t* const first = out + static_cast<std::size_t>(p) * b * stride;
    const std::int32_t* const disparities = blocks[p];
    std::uint8_t* to = first;
    int q = 0;
    for (; q < wide; ++q, to += b) std::memset(to, DisparityGrey(disparities[q], range), kWideWrite);
    for (; q < blockColumns; ++q, to += b) {
      std::memset(to, DisparityGrey(disparities[q], range), static_cast<std::size_t>(b));
    }
    const std::size_t width = static_cast<std::size_t>(blockColumns) * b;
    for (int k = 1; k < b; ++k) std::memcpy(first + k * stride, first, width);
  });
}

// A block row's flat reads are consecutive store bytes, and none of them is in the ivr plane (a wide copy
// reads no further than the last pixel of its row would), while the disparity plane is complete before
// this starts: a copy per block row, and the rows can be made in any order.
void ReconstructFromBlocks(const IntMatrix& blocks, int blockSize, std::span<std::uint8_t> store, int rows,
                           int columns, int threads) {
  const int b = blockSize;
  const std::size_t stride = static_cast<std::size_t>(columns);
  const std::size_t planeBytes = static_cast<std::size_t>(rows) * stride;
  const int blockRows = rows / b;
  const int blockColumns = columns / b;
  const int wide = WideBlocks(b, blockColumns);
  const std::uint8_t* const leftPlane = store.data() + planeBytes;
  std::uint8_t* const ivr = store.data() + 3 * planeBytes;
  ForEachPiece(blockRows, PlaneParticipants(rows, columns, threads, blockRows), [=, &blocks](int p) {
    const std::int32_t* const disparities = blocks[p];
    for (int k = 0; k < b; ++k) {
      const std::size_t row = (static_cast<std::size_t>(p) * b + k) * stride;
      const std::uint8_t* from = leftPlane + row;
      std::uint8_t* to = ivr + row;
      int q = 0;
      for (; q < wide; ++q, from += b, to += b) std::memcpy(to, from + disparities[q], kWideWrite);
      for (; q < blockColumns; ++q, from += b, to += b) {
        std::memcpy(to, from + disparities[q], static_cast<std::size_t>(b));
      }
    }
  });
}

void RenderDisparity(const IntMatrix& disparity, int blockSize, int range, PlaneSpan out) {
  RenderedBlocks(disparity, blockSize, "RenderDisparity");
  if (range < 1) throw std::invalid_argument("RenderDisparity: range below 1");
  RenderBlockDisparities(disparity, blockSize, range, out, IMAGE_SIDE, IMAGE_SIDE);
}

void ReconstructView(const IntMatrix& disparity, int blockSize, PlaneStore& store) {
  const int n = RenderedBlocks(disparity, blockSize, "ReconstructView");
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) {
      if (disparity[p][q] < -PLANE_BYTES || disparity[p][q] > PLANE_BYTES) {
        throw std::invalid_argument("ReconstructView: disparity " + std::to_string(disparity[p][q]) +
                                    " would read outside the plane store");
      }
    }
  }
  ReconstructFromBlocks(disparity, blockSize, store.bytes(), IMAGE_SIDE, IMAGE_SIDE);
}

}  // namespace vora
