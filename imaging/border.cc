// SPDX-License-Identifier: Apache-2.0
#include "imaging/border.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vora {

void ExtendBorder(const IntMatrix& source, IntMatrix& padded, int rows, int columns, int border) {
  // Sizes are compared in 64 bits so that a huge border cannot wrap into an apparently matching size.
  const std::int64_t paddedRows = std::int64_t{rows} + 2 * std::int64_t{border};
  const std::int64_t paddedColumns = std::int64_t{columns} + 2 * std::int64_t{border};
  if (rows < 1 || columns < 1 || border < 0 || source.rows() < rows || source.columns() < columns ||
      padded.rows() != paddedRows || padded.columns() != paddedColumns) {
    throw std::invalid_argument("ExtendBorder: matrix sizes do not match rows, columns and border");
  }
  const int R = rows;
  const int C = columns;
  const int W = border;
  // Row by row, each padded row from one source row: the left margin, the row itself, the right margin.
  // Corners and edges are the margins of the clamped first and last rows. Every element is written once
  // and the regions are disjoint, so this order gives the same matrix as any other.
  for (int r = 0; r < R + 2 * W; ++r) {
    const std::int32_t* from = source[std::clamp(r - W, 0, R - 1)];
    std::int32_t* to = padded[r];
    std::fill(to, to + W, from[0]);
    std::copy(from, from + C, to + W);
    std::fill(to + W + C, to + 2 * W + C, from[C - 1]);
  }
}

}  // namespace vora
