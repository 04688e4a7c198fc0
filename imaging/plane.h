// SPDX-License-Identifier: Apache-2.0
// The image store: one geometry for every image of the system.
//
// An ImagePlane is IMAGE_SIDE rows of IMAGE_SIDE unsigned 8-bit grey levels, row-major, without gaps:
// pixel (row r, column c) is byte r * IMAGE_SIDE + c; row 0 is the top row when shown, 0 is black and
// 255 white. A plane carries no header or metadata.
//
// PlaneStore is a document's four planes in one contiguous block of 4 * PLANE_BYTES bytes, in the
// order right, left, disparity, ivr. The reconstruction reads the left plane by flat offsets that may
// run into its neighbours; those reads index the store's one byte array, so they are well defined.
// Every plane of a new store, and every new ImagePlane, is all zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vora {

inline constexpr int IMAGE_SIDE = 256;
inline constexpr int PLANE_BYTES = IMAGE_SIDE * IMAGE_SIDE;

// A free-standing plane (a view's original intermediate image, a test image). Value-initialised: all zero.
using ImagePlane = std::array<std::uint8_t, PLANE_BYTES>;

// A plane inside some storage: an ImagePlane or one of a PlaneStore's four.
using PlaneSpan = std::span<std::uint8_t, PLANE_BYTES>;
using ConstPlaneSpan = std::span<const std::uint8_t, PLANE_BYTES>;

class PlaneStore {
 public:
  enum Plane : int { kRight = 0, kLeft = 1, kDisparity = 2, kIvr = 3 };
  static constexpr std::size_t kBytes = 4 * static_cast<std::size_t>(PLANE_BYTES);

  PlaneStore() = default;
  // The planes are addressed by position, so a copy would only alias confusion: forbid it.
  PlaneStore(const PlaneStore&) = delete;
  PlaneStore& operator=(const PlaneStore&) = delete;

  PlaneSpan plane(Plane which) { return PlaneSpan(m_bytes.data() + Offset(which), PLANE_BYTES); }
  ConstPlaneSpan plane(Plane which) const {
    return ConstPlaneSpan(m_bytes.data() + Offset(which), PLANE_BYTES);
  }
  PlaneSpan right() { return plane(kRight); }
  PlaneSpan left() { return plane(kLeft); }
  PlaneSpan disparity() { return plane(kDisparity); }
  PlaneSpan ivr() { return plane(kIvr); }

  // The whole block, right plane first.
  std::span<std::uint8_t, kBytes> bytes() { return m_bytes; }
  std::span<const std::uint8_t, kBytes> bytes() const { return m_bytes; }

  // The byte at flat offset `offset` from the first byte of the left plane, that is block byte
  // PLANE_BYTES + offset. Precondition: -PLANE_BYTES <= offset < 3 * PLANE_BYTES.
  std::uint8_t FromLeft(int offset) const { return m_bytes[static_cast<std::size_t>(PLANE_BYTES + offset)]; }

 private:
  static constexpr std::size_t Offset(Plane which) { return static_cast<std::size_t>(which) * PLANE_BYTES; }

  std::array<std::uint8_t, kBytes> m_bytes{};
};

}  // namespace vora
