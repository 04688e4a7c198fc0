// SPDX-License-Identifier: Apache-2.0
// Reading a stereo pair for the engine: both files at once, each on a thread of the engine's pool, their
// pixels decoded straight into the right and left planes of one ImageStore of their size (no second
// copy). Each file is read as ReadImage reads it (read_image.h): the same formats, conversions, warnings
// and messages. Both reads have ended when ReadStereoPair returns, whichever failed.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "imageio/read_image.h"
#include "imaging/image_store.h"

namespace vora::imageio {

struct PairReading {
  // The pair in its right and left planes; none unless both files were read and are of one size.
  std::optional<ImageStore> store;
  // Each file's reading: its format, its warnings, its error. With a store the images are empty (their
  // pixels are in it); without one (two sizes, or the other file failed) a file that was read has its
  // pixels in its own image.
  ReadResult<GreyImage> right;
  ReadResult<GreyImage> left;
  // Each file's size, rows x columns, when it was read (0 x 0 when not): for the message on a pair of
  // two sizes.
  int rightRows = 0;
  int rightColumns = 0;
  int leftRows = 0;
  int leftColumns = 0;

  bool ok() const { return store.has_value(); }
  bool sizesDiffer() const { return right.ok() && left.ok() && !ok(); }
};

// `threads` 0 reads the files on two threads unless both are small (together under 1 MiB), where one
// is faster than waking a second; 1 or 2 says it. The pixels do not depend on it.
PairReading ReadStereoPair(const std::filesystem::path& right, const std::filesystem::path& left,
                           const ReadOptions& options = {}, int threads = 0);

// The store two reads of a pair fill when they run apart (a program's own workers, one a file): the
// read whose header comes first makes it at its size, and the other file lands in its plane only at the
// same size, else in an image of its own (ReadImage with a target, read_image.h). Target may be used
// from any thread, once a side.
class PairStore {
 public:
  // What the read of side `which` (ImageStore::kRight or kLeft) is given.
  GreyTarget& Target(ImageStore::Plane which) { return m_targets[which == ImageStore::kRight ? 0 : 1]; }
  // The store when the read of `which` put its pixels in it; null when it did not (yet).
  std::shared_ptr<ImageStore> Holding(ImageStore::Plane which);

 private:
  class Side : public GreyTarget {
   public:
    Side(PairStore& pair, ImageStore::Plane which) : m_pair(pair), m_which(which) {}
    std::span<std::uint8_t> Plane(int rows, int columns) override;

   private:
    PairStore& m_pair;
    ImageStore::Plane m_which;
  };

  std::mutex m_mutex;
  std::shared_ptr<ImageStore> m_store;
  bool m_given[2] = {false, false};
  Side m_targets[2] = {{*this, ImageStore::kRight}, {*this, ImageStore::kLeft}};
};

}  // namespace vora::imageio
