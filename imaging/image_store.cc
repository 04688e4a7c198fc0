// SPDX-License-Identifier: Apache-2.0
#include "imaging/image_store.h"

#include <stdexcept>
#include <string>

#include "imaging/image.h"

namespace vora {
namespace {

// Sizes the store's single block and turns a refused size into an exception. It runs in the
// initializer of m_planeBytes, declared before m_bytes, so the check precedes the allocation.
std::size_t CheckedPlaneBytes(int rows, int columns) {
  if (const Status check = CheckImageSize(rows, columns); !check) throw std::invalid_argument(check.error().message);
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

}  // namespace

ImageStore::ImageStore(int rows, int columns)
    : m_rows(rows), m_columns(columns), m_planeBytes(CheckedPlaneBytes(rows, columns)),
      m_bytes(4 * m_planeBytes) {}

}  // namespace vora
