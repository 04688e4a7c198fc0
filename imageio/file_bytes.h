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

namespace vora::imageio {

// The most a non-raw file may hold: far above any image within the limits (8192 x 8192 RGBA at 16 bits
// is 512 MiB), so that a pipe or a device that never ends is refused instead of filling the memory.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

// An open file read from its start, piece by piece.
class FileReader {
 public:
  // Opens read-only; error() is "cannot read NAME: REASON" when it cannot.
  explicit FileReader(const std::filesystem::path& path);

  const std::string& error() const { return m_error; }
  // Reads until `bytes` holds `size` bytes or the file ends. False, with error(), when a read fails
  // (a directory fails here).
  bool ReadUpTo(std::vector<std::uint8_t>& bytes, std::uint64_t size);

 private:
  // The bytes from here to the end of a regular file; none for a pipe, a device or a failed stat.
  std::optional<std::uint64_t> RemainingRegularBytes();

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path m_path;
  std::unique_ptr<std::FILE, Closer> m_file;
  std::string m_error;
};

// "NAME is larger than 2147483648 bytes, more than any image within the limits needs".
std::string TooLargeMessage(const std::string& name);

// The whole file, at most kMaxFileBytes: the bytes and an empty error, or the error
// ("cannot read NAME: REASON", "NAME is larger than 2147483648 bytes, more than any image within the limits needs").
struct WholeFile {
  std::vector<std::uint8_t> bytes;
  std::string error;
};
WholeFile ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` beside `path` and renames the file into place. Empty, or "cannot write NAME: REASON".
std::string WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vora::imageio
