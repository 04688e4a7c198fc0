// SPDX-License-Identifier: Apache-2.0
#include "imaging/int_matrix.h"

#include <stdexcept>
#include <string>

namespace vora {

// Refuses negative sides before the casts to size_t, which would turn -1 into a huge count. A zero
// side gives an empty matrix that keeps both dimensions.
IntMatrix::IntMatrix(int rows, int columns) : m_rows(rows), m_columns(columns) {
  if (rows < 0 || columns < 0) {
    throw std::invalid_argument("IntMatrix: negative size " + std::to_string(rows) + " x " +
                                std::to_string(columns));
  }
  m_values.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0);
}

}  // namespace vora
