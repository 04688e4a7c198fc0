// SPDX-License-Identifier: Apache-2.0
// A large all-zero block of bytes that costs nothing until it is used: allocated by std::calloc, which
// hands out pages fresh from the system without writing them (they are zero already), so each page is
// first touched by the thread that fills it, and offered huge pages (imaging/host.h). For the image
// store, whose planes the decoders and the search fill on their own threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "imaging/host.h"

namespace vora {

class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  // Throws std::bad_alloc when the memory is not there.
  explicit ZeroedBlock(std::size_t bytes) : m_size(bytes) {
    if (bytes == 0) return;
    m_data.reset(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
    if (!m_data) throw std::bad_alloc();
    // Below a few huge pages there is nothing to gain.
    if (bytes >= (std::size_t{8} << 20)) AdviseHugePages(m_data.get(), bytes);
  }

  std::uint8_t* data() { return m_data.get(); }
  const std::uint8_t* data() const { return m_data.get(); }
  std::size_t size() const { return m_size; }

 private:
  struct Free {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  std::size_t m_size = 0;
  std::unique_ptr<std::uint8_t, Free> m_data;
};

}  // namespace vora
