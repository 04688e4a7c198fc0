// SPDX-License-Identifier: Apache-2.0
// IntMatrix: a rows x columns matrix of 32-bit signed integers, the working type of the estimation.
//
// Element (r, c) is matrix[r][c]: the first index is always the row. The rows are stored one after the
// other in one allocation (row r starts r * columns() integers after row 0), so operator[] returns a
// pointer to `columns()` contiguous integers. A new matrix is all zero. Any 32-bit value may be stored;
// nothing in this type clamps to grey levels.
#pragma once

#include <cstdint>
#include <vector>

namespace vora {

class IntMatrix {
 public:
  IntMatrix() = default;
  // A rows x columns matrix of zeros. Throws std::invalid_argument when rows or columns is negative,
  // std::length_error or std::bad_alloc when it cannot be held. Example: IntMatrix m(2, 3); m[1][2] = 7;
  IntMatrix(int rows, int columns);

  int rows() const { return m_rows; }
  int columns() const { return m_columns; }

  // Row r, column 0 first. Precondition: 0 <= r < rows().
  std::int32_t* operator[](int r) { return m_values.data() + Offset(r); }
  const std::int32_t* operator[](int r) const { return m_values.data() + Offset(r); }

  friend bool operator==(const IntMatrix&, const IntMatrix&) = default;

 private:
  std::size_t Offset(int r) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(m_columns);
  }

  int m_rows = 0;
  int m_columns = 0;
  std::vector<std::int32_t> m_values;
};

}  // namespace vora
