#include "imageio/file_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "imageio/file_commit.h"

namespace vora::imageio {
namespace {

std::string Reason(int code) {
  return std::error_code(code != 0 ? code : EIO, std::generic_category()).message();
}

}  // namespace

FileReader::FileReader(const std::filesystem::path& path) : m_path(path) {
  errno = 0;
  m_file.reset(std::fopen(path.c_str(), "rb"));
  if (!m_file) m_error = "cannot read " + path.string() + ": " + Reason(errno);
}

std::optional<std::uint64_t> FileReader::RemainingRegularBytes() {
  struct stat status {};
  if (fstat(fileno(m_file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const long position = std::ftell(m_file.get());
  if (position < 0 || status.st_size < position) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size - position);
}

bool FileReader::ReadUpTo(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
  // Pieces of at most 16 MiB: a header that promises much costs nothing until the bytes are there.
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 24;
  std::uint64_t piecesOf = kPiece;
  if (const std::optional<std::uint64_t> remaining = RemainingRegularBytes()) {
    // A regular file states its length: one buffer of that length and one byte more, which tells a file
    // that grew since, read in one piece, instead of 16 MiB made and zero-filled for a small file.
    const std::uint64_t wanted = std::min<std::uint64_t>(size, bytes.size() + *remaining + 1);
    bytes.reserve(static_cast<std::size_t>(wanted));
    piecesOf = std::max<std::uint64_t>(wanted - bytes.size(), 1);
  }
  while (bytes.size() < size) {
    const std::size_t start = bytes.size();
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - start, piecesOf));
    bytes.resize(start + piece);
    errno = 0;
    const std::size_t count = std::fread(bytes.data() + start, 1, piece, m_file.get());
    bytes.resize(start + count);
    if (std::ferror(m_file.get())) {
      m_error = "cannot read " + m_path.string() + ": " + Reason(errno);
      return false;
    }
    if (count < piece) break;
  }
  return true;
}

std::string TooLargeMessage(const std::string& name) {
  return name + " is larger than " + std::to_string(kMaxFileBytes) +
         " bytes, more than any image within the limits needs";
}

WholeFile ReadWholeFile(const std::filesystem::path& path) {
  WholeFile file;
  FileReader reader(path);
  if (!reader.error().empty() || !reader.ReadUpTo(file.bytes, kMaxFileBytes + 1)) {
    file.error = reader.error();
    file.bytes.clear();
  } else if (file.bytes.size() > kMaxFileBytes) {
    file.error = TooLargeMessage(path.string());
    file.bytes = {};
  }
  return file;
}

std::string WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  FileCommit commit;
  commit.Add(path);
  std::error_code error = commit.error(0);
  if (!error) error = commit.Write(0, bytes);
  if (!error) error = commit.Commit().error;
  return error ? "cannot write " + path.string() + ": " + error.message() : std::string();
}

}  // namespace vora::imageio
