// SPDX-License-Identifier: Apache-2.0
#include "app/framework/archive.h"

#include <QIODevice>
#include <algorithm>
#include <limits>

namespace fw {

// Moves a document's bytes through a QIODevice held only by reference, so the device must outlive
// the CFile; counts are unsigned 64-bit here, and a negative size from Qt becomes 0 rather than a
// huge length.
std::uint64_t CFile::GetLength() const {
  const qint64 size = m_device.size();
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

std::uint64_t CFile::Read(void* buffer, std::uint64_t count) {
  // QIODevice counts in qint64; larger requests go in slices so no count is ever truncated or negative.
  constexpr std::uint64_t kSlice = std::numeric_limits<qint64>::max();
  auto* out = static_cast<char*>(buffer);
  std::uint64_t done = 0;
  while (done < count) {
    const qint64 want = static_cast<qint64>(std::min(count - done, kSlice));
    const qint64 got = m_device.read(out + done, want);
    // Both 0 (nothing more to read) and -1 (error) stop the loop, so a result below count is all
    // the caller sees of either.
    if (got <= 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  return done;
}

bool CFile::Write(const void* buffer, std::uint64_t count) {
  constexpr std::uint64_t kSlice = std::numeric_limits<qint64>::max();
  const auto* in = static_cast<const char*>(buffer);
  std::uint64_t done = 0;
  while (done < count) {
    const qint64 want = static_cast<qint64>(std::min(count - done, kSlice));
    const qint64 put = m_device.write(in + done, want);
    // Zero counts as refusal too, since retrying could loop forever; bytes from earlier rounds
    // stay written.
    if (put <= 0) return false;
    done += static_cast<std::uint64_t>(put);
  }
  return true;
}

}  // namespace fw
