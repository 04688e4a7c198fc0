// SPDX-License-Identifier: Apache-2.0
#include "imageio/read_pair.h"

#include <mutex>
#include <optional>
#include <span>
#include <system_error>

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
    return m_store->plane(which);
  }

  std::optional<ImageStore> Take() { return std::move(m_store); }

 private:
  std::mutex m_mutex;
  std::optional<ImageStore> m_store;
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
// pipe, a device) counts as large.
int ReadingThreads(const std::filesystem::path& right, const std::filesystem::path& left) {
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
                           const ReadOptions& options) {
  PairStore store;
  int sizes[2][2] = {};  // rows, columns of the right and the left file
  SideTarget targets[] = {{store, ImageStore::kRight, sizes[0][0], sizes[0][1]},
                          {store, ImageStore::kLeft, sizes[1][0], sizes[1][1]}};
  std::optional<ReadResult<GreyImage>> reads[2];
  ForEachPiece(2, ReadingThreads(right, left), [&](int side) {
    reads[side].emplace(ReadImage(side == 0 ? right : left, options, targets[side]));
  });
  PairReading reading{std::nullopt, std::move(*reads[0]), std::move(*reads[1]), 0, 0, 0, 0};
  // A file that failed leaves no size.
  if (reading.right.ok()) {
    reading.rightRows = sizes[0][0];
    reading.rightColumns = sizes[0][1];
  }
  if (reading.left.ok()) {
    reading.leftRows = sizes[1][0];
    reading.leftColumns = sizes[1][1];
  }
  if (reading.right.ok() && reading.left.ok() && reading.rightRows == reading.leftRows &&
      reading.rightColumns == reading.leftColumns) {
    reading.store = store.Take();
  }
  return reading;
}

}  // namespace vora::imageio
