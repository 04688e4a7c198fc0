#include "imageio/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "imageio/pending_file.h"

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

bool FileReader::ReadUpTo(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
  // Pieces of at most 16 MiB: a header that promises much costs nothing until the bytes are there.
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  while (bytes.size() < size) {
    const std::size_t start = bytes.size();
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - start, kPiece));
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
  PendingFile file(path);
  std::error_code error = file.error();
  if (!error) error = file.Write(bytes);
  if (!error) error = file.Rename();
  return error ? "cannot write " + path.string() + ": " + error.message() : std::string();
}

}  // namespace vora::imageio
