// SPDX-License-Identifier: Apache-2.0
#include "imageio/read_pair.h"

#include <algorithm>
#include <optional>
#include <span>
#include <system_error>

#include "imaging/host.h"
#include "imaging/thread_pool.h"

namespace vora::imageio {
namespace {

int SideIndex(ImageStore::Plane which) { return which == ImageStore::kRight ? 0 : 1; }

// A target that notes the size its read found, and hands on to the pair's store.
class SizedTarget : public GreyTarget {
 public:
  explicit SizedTarget(GreyTarget& inner) : m_inner(inner) {}
  std::span<std::uint8_t> Plane(int rows, int columns) override {
    m_rows = rows;
    m_columns = columns;
    return m_inner.Plane(rows, columns);
  }
  int m_rows = 0;
  int m_columns = 0;

 private:
  GreyTarget& m_inner;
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

// The pixels a read put in the store, as an image of their own: for a pair that makes no store.
void MoveOut(const std::shared_ptr<ImageStore>& store, ImageStore::Plane which, GreyImage& image) {
  if (!store) return;
  image = GreyImage(store->rows(), store->columns());
  const std::span<const std::uint8_t> plane = store->plane(which);
  std::copy(plane.begin(), plane.end(), image.values.begin());
}

}  // namespace

std::span<std::uint8_t> PairStore::Side::Plane(int rows, int columns) {
  const std::lock_guard lock(m_pair.m_mutex);
  if (!m_pair.m_store) m_pair.m_store = std::make_shared<ImageStore>(rows, columns);
  if (m_pair.m_store->rows() != rows || m_pair.m_store->columns() != columns) return {};
  m_pair.m_given[SideIndex(m_which)] = true;
  return m_pair.m_store->plane(m_which);
}

std::shared_ptr<ImageStore> PairStore::Holding(ImageStore::Plane which) {
  const std::lock_guard lock(m_mutex);
  return m_given[SideIndex(which)] ? m_store : nullptr;
}

PairReading ReadStereoPair(const std::filesystem::path& right, const std::filesystem::path& left,
                           const ReadOptions& options, int threads) {
  PairStore store;
  SizedTarget targets[] = {SizedTarget(store.Target(ImageStore::kRight)),
                           SizedTarget(store.Target(ImageStore::kLeft))};
  std::optional<ReadResult<GreyImage>> reads[2];
  ForEachPiece(2, threads > 0 ? std::min(threads, 2) : ReadingThreads(right, left), [&](int side) {
    reads[side].emplace(ReadImage(side == 0 ? right : left, options, targets[side]));
  });
  PairReading reading{std::nullopt, std::move(*reads[0]), std::move(*reads[1]), 0, 0, 0, 0};
  // A file that failed leaves no size.
  if (reading.right.ok()) {
    reading.rightRows = targets[0].m_rows;
    reading.rightColumns = targets[0].m_columns;
  }
  if (reading.left.ok()) {
    reading.leftRows = targets[1].m_rows;
    reading.leftColumns = targets[1].m_columns;
  }
  const std::shared_ptr<ImageStore> holding[] = {store.Holding(ImageStore::kRight), store.Holding(ImageStore::kLeft)};
  if (reading.right.ok() && reading.left.ok() && holding[0] && holding[1]) {
    reading.store.emplace(std::move(*holding[0]));
  } else {
    if (reading.right.ok()) MoveOut(holding[0], ImageStore::kRight, reading.right->image);
    if (reading.left.ok()) MoveOut(holding[1], ImageStore::kLeft, reading.left->image);
  }
  return reading;
}

}  // namespace vora::imageio
