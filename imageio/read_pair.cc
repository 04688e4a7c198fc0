// SPDX-License-Identifier: Apache-2.0
#include "imageio/read_pair.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include "imaging/host.h"
#include "imaging/thread_pool.h"

namespace vora::imageio {
namespace {

// The store, made by whichever file's header comes first, at its size; the other file's plane is given
// only at the same size, so a pair of two sizes ends with the second file in an image of its own.
class PairStore {
 public:
  std::span<std::uint8_t> Plane(ImageStore::Plane which, int rows, int columns, int& rowsSeen, int& columnsSeen) {
    rowsSeen = rows;
    columnsSeen = columns;
    const std::lock_guard lock(m_mutex);
    if (!m_store) m_store.emplace(rows, columns);
    if (m_store->rows() != rows || m_store->columns() != columns) return {};
    m_given[which] = true;
    return m_store->plane(which);
  }

  std::optional<ImageStore> Take() { return std::move(m_store); }

  // The pixels a read put in plane `which`, as an image of their own: for a pair that makes no store.
  void MoveOut(ImageStore::Plane which, GreyImage& image) {
    if (!m_given[which]) return;
    image = GreyImage(m_store->rows(), m_store->columns());
    const std::span<const std::uint8_t> plane = m_store->plane(which);
    std::copy(plane.begin(), plane.end(), image.values.begin());
  }

 private:
  std::mutex m_mutex;
  std::optional<ImageStore> m_store;
  bool m_given[2] = {false, false};
};

class SideTarget : public GreyTarget {
 public:
  SideTarget(PairStore& store, ImageStore::Plane which, int& rows, int& columns)
      : m_store(store), m_which(which), m_rows(rows), m_columns(columns) {}

  std::span<std::uint8_t> Plane(int rows, int columns) override {
    return m_store.Plane(m_which, rows, columns, m_rows, m_columns);
  }

 private:
  PairStore& m_store;
  ImageStore::Plane m_which;
  int& m_rows;
  int& m_columns;
};

// Two threads, unless both files are small: a small pair reads faster on the caller alone than it
// would wait for the pool's threads to start (the first use makes them). A file of unknown length (a
// pipe, a device) counts as large. A CPU quota of one core reads on one.
int ReadingThreads(const std::filesystem::path& right, const std::filesystem::path& left) {
  if (DefaultThreadCount() < 2) return 1;
  constexpr std::uintmax_t kSmallPair = std::uintmax_t{1} << 20;
  std::uintmax_t bytes = 0;
  for (const std::filesystem::path& path : {right, left}) {
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(path, error);
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, error) : 0;
    if (!regular || error) return 2;
    bytes += size;
  }
  return bytes < kSmallPair ? 1 : 2;
}

}  // namespace

PairReading ReadStereoPair(const std::filesystem::path& right, const std::filesystem::path& left,
                           const ReadOptions& options, int threads) {
  PairReading reading;
  PairStore store;
  SideTarget targets[] = {{store, ImageStore::kRight, reading.rightRows, reading.rightColumns},
                          {store, ImageStore::kLeft, reading.leftRows, reading.leftColumns}};
  ForEachPiece(2, threads > 0 ? std::min(threads, 2) : ReadingThreads(right, left), [&](int side) {
    if (side == 0) {
      reading.right = ReadImage(right, options, targets[0]);
    } else {
      reading.left = ReadImage(left, options, targets[1]);
    }
  });
  // A file that failed leaves no size.
  if (!reading.right.ok()) reading.rightRows = reading.rightColumns = 0;
  if (!reading.left.ok()) reading.leftRows = reading.leftColumns = 0;
  if (reading.right.ok() && reading.left.ok() && reading.rightRows == reading.leftRows &&
      reading.rightColumns == reading.leftColumns) {
    reading.store = store.Take();
  } else {
    if (reading.right.ok()) store.MoveOut(ImageStore::kRight, reading.right.image);
    if (reading.left.ok()) store.MoveOut(ImageStore::kLeft, reading.left.image);
  }
  return reading;
}

}  // namespace vora::imageio
