// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: whole files to and from memory, with the messages the readers and writers give.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imageio/image_format.h"
#include "imaging/result.h"

namespace vora::imageio {

// The most a non-raw file may hold: far above any image within the limits (8192 x 8192 RGBA at 16 bits
// is 512 MiB), so that a pipe or a device that never ends is refused instead of filling the memory.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

// An open file read from its start, piece by piece.
class FileReader {
 public:
  // Opens read-only; a file that cannot be opened fails every ReadUpTo.
  explicit FileReader(const std::filesystem::path& path);

  // Reads until `bytes` holds `size` bytes or the file ends. An error (kSystem, the system's code kept)
  // "cannot read NAME: REASON" when the open or a read fails (a directory fails here).
  Status ReadUpTo(std::vector<std::uint8_t>& bytes, std::uint64_t size);

 private:
  // The bytes from here to the end of a regular file; none for a pipe, a device or a failed stat.
  std::optional<std::uint64_t> RemainingRegularBytes();

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path m_path;
  std::unique_ptr<std::FILE, Closer> m_file;
  Status m_status;
};

// "NAME is larger than 2147483648 bytes, more than any image within the limits needs".
std::string TooLargeMessage(const std::string& name);

// The whole file, at most kMaxFileBytes: its bytes, or the error ("cannot read NAME: REASON", kSystem;
// "NAME is larger than 2147483648 bytes, more than any image within the limits needs", kTooLarge).
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// How many of a file's first bytes StatedFileBound looks at, at most.
inline constexpr std::size_t kStatedHeadBytes = 4096;

// The most bytes a file in `format` can hold, from its header among `head` (its first bytes: at least
// kStatedHeadBytes of them, or the whole file), so that a stream or a device is not read past what its
// header states: PGM/PPM (binary) and PFM their header and raster and 64 KiB for trailing bytes; a plain
// PGM/PPM 24 bytes a sample and 64 KiB; PNG twice the bytes of its filtered rows and 16 MiB for the
// other chunks. None where the header does not tell (JPEG, raw, a header that cannot be read, which the
// decoder names).
std::optional<std::uint64_t> StatedFileBound(ImageFormat format, std::span<const std::uint8_t> head);

// A file whose format states its size: its first bytes, their format (ResolveFormat), then, when
// `wanted` takes that format, the rest, at most StatedFileBound's bytes and kMaxFileBytes. A format not
// wanted ends the read after the first bytes, which are then all of `bytes`: the decoder refuses them
// in its own words without waiting for a stream that never ends (/dev/zero).
// Errors: "cannot read NAME: REASON" (kSystem), TooLargeMessage and "NAME holds more than the 307214
// bytes its header allows" (kTooLarge: a stream or a file that goes on past its image).
struct HeadedFile {
  std::vector<std::uint8_t> bytes;
  ImageFormat format = ImageFormat::kRaw;
};
Result<HeadedFile> ReadHeadedFile(const std::filesystem::path& path, bool (*wanted)(ImageFormat format));

// ReadHeadedFile's second step on a reader that has given the first bytes in `bytes`: the rest, within
// the bound. Success, or ReadHeadedFile's error.
Status ReadStatedRest(FileReader& reader, std::vector<std::uint8_t>& bytes, ImageFormat format,
                      const std::string& name);

// Writes `bytes` beside `path` and renames the file into place. Success, or an error (kSystem, the
// system's code kept) "cannot write NAME: REASON".
Status WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vora::imageio
