// SPDX-License-Identifier: Apache-2.0
// The image store of the real-data road: the four planes of one estimation, at the images' size.
//
// Four planes of rows x columns unsigned 8-bit grey levels each, contiguous in one block of
// 4 * planeBytes() bytes, in the order right, left, disparity, ivr. Inside a plane, pixel (r, c) is byte
// r * columns + c, row 0 the top row, 0 black and 255 white, as in a PlaneStore (imaging/plane.h), which
// is the fixed 256 x 256 store of the raw road. The reconstruction reads the left plane by flat offsets
// that may run into its neighbours; those reads index the store's one byte array. A new store is all
// zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "imaging/zeroed_block.h"

namespace vora {

class ImageStore {
 public:
  enum Plane : int { kRight = 0, kLeft = 1, kDisparity = 2, kIvr = 3 };

  // An all-zero store of four rows x columns planes. Throws std::invalid_argument with the sentence of
  // CheckImageSize (imaging/image.h) when that size is refused, before allocating anything.
  ImageStore(int rows, int columns);

  // The planes are addressed by position, so a copy would only alias confusion: move only. A store
  // moved from is 0 x 0, with empty planes.
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;
  ImageStore(ImageStore&& other) noexcept
      : m_rows(std::exchange(other.m_rows, 0)),
        m_columns(std::exchange(other.m_columns, 0)),
        m_planeBytes(std::exchange(other.m_planeBytes, 0)),
        m_bytes(std::exchange(other.m_bytes, ZeroedBlock())) {}
  ImageStore& operator=(ImageStore&& other) noexcept {
    if (this != &other) {
      m_rows = std::exchange(other.m_rows, 0);
      m_columns = std::exchange(other.m_columns, 0);
      m_planeBytes = std::exchange(other.m_planeBytes, 0);
      m_bytes = std::exchange(other.m_bytes, ZeroedBlock());
    }
    return *this;
  }

  int rows() const { return m_rows; }
  int columns() const { return m_columns; }
  // rows x columns: the bytes of one plane, and the flat offset of each plane from the one before.
  std::size_t planeBytes() const { return m_planeBytes; }

  std::span<std::uint8_t> plane(Plane which) { return {m_bytes.data() + Offset(which), m_planeBytes}; }
  std::span<const std::uint8_t> plane(Plane which) const {
    return {m_bytes.data() + Offset(which), m_planeBytes};
  }
  std::span<std::uint8_t> right() { return plane(kRight); }
  std::span<std::uint8_t> left() { return plane(kLeft); }
  std::span<std::uint8_t> disparity() { return plane(kDisparity); }
  std::span<std::uint8_t> ivr() { return plane(kIvr); }
  std::span<const std::uint8_t> right() const { return plane(kRight); }
  std::span<const std::uint8_t> left() const { return plane(kLeft); }
  std::span<const std::uint8_t> disparity() const { return plane(kDisparity); }
  std::span<const std::uint8_t> ivr() const { return plane(kIvr); }

  // The whole block, right plane first: 4 * planeBytes() bytes.
  std::span<std::uint8_t> bytes() { return {m_bytes.data(), m_bytes.size()}; }
  std::span<const std::uint8_t> bytes() const { return {m_bytes.data(), m_bytes.size()}; }

 private:
  std::size_t Offset(Plane which) const { return static_cast<std::size_t>(which) * m_planeBytes; }

  int m_rows = 0;
  int m_columns = 0;
  std::size_t m_planeBytes = 0;
  ZeroedBlock m_bytes;  // its pages are first touched where the planes are filled
};

}  // namespace vora
