// SPDX-License-Identifier: Apache-2.0
// Images of any size: the types that the real-data road hands between imaging/, imageio/, cli/, app/
// and python/.
//
// Every image is row-major without gaps: element (r, c) is element r * columns + c, row 0 the top row.
// A GreyImage holds 8-bit grey levels (0 black, 255 white); a DisparityImage holds one float per pixel
// (a disparity in pixels; NaN or an infinity means "no value"); an RgbImage holds three bytes per pixel,
// red, green, blue. A default-made image is empty (0 x 0). Sizes are bounded by the limits below, which
// every reader and every computation checks before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/result.h"

namespace vora {

// Each side from 1 to kMaxImageSide, and at most kMaxImagePixels pixels (8192 x 8192) in all.
inline constexpr int kMaxImageSide = 65535;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{8192} * 8192;

// Success when rows x columns is a size the system takes; otherwise an Error (kInvalidArgument for a
// side below 1, kTooLarge beyond a limit) whose sentence names the size and the limit. Example:
// CheckImageSize(9000, 9000).error().message ==
// "9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)". Sizes are given as
// columns x rows, the way image files state them.
Status CheckImageSize(std::int64_t rows, std::int64_t columns);

template <typename T, int Channels>
struct BasicImage {
  int rows = 0;
  int columns = 0;
  std::vector<T> values;  // rows * columns * Channels elements

  BasicImage() = default;
  // An all-zero image. Precondition: CheckImageSize(rows, columns) succeeds.
  BasicImage(int rowCount, int columnCount)
      : rows(rowCount),
        columns(columnCount),
        values(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(columnCount) * Channels) {}

  bool empty() const { return values.empty(); }
  std::size_t pixelCount() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns); }
  T* row(int r) { return values.data() + static_cast<std::size_t>(r) * columns * Channels; }
  const T* row(int r) const { return values.data() + static_cast<std::size_t>(r) * columns * Channels; }
  T& at(int r, int c, int channel = 0) { return row(r)[static_cast<std::size_t>(c) * Channels + channel]; }
  const T& at(int r, int c, int channel = 0) const {
    return row(r)[static_cast<std::size_t>(c) * Channels + channel];
  }

  friend bool operator==(const BasicImage&, const BasicImage&) = default;
};

using GreyImage = BasicImage<std::uint8_t, 1>;
using RgbImage = BasicImage<std::uint8_t, 3>;
using DisparityImage = BasicImage<float, 1>;

}  // namespace vora
