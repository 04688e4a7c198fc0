#include "imageio/pending_file.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <utility>

namespace vora {
namespace {

std::error_code LastError() {
  const int code = errno;
  return code != 0 ? std::error_code(code, std::generic_category())
                   : std::make_error_code(std::errc::io_error);
}

// The target's name hidden behind a dot, with a random part and a counter, so that no other writer in
// the folder, in this process or another, picks the same name.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on one long chain of operator+.
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-";
  name += std::to_string(entropy());
  name += "-";
  name += std::to_string(counter++);
  return target.parent_path() / name;
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path target) : m_target(std::move(target)) {
  std::error_code ignored;
  // rename() would refuse a directory too, but only at the end, after all the work.
  if (std::filesystem::is_directory(m_target, ignored)) {
    m_error = std::make_error_code(std::errc::is_a_directory);
    return;
  }
  // "x" makes the creation fail rather than reuse a file; a name taken meanwhile is retried afresh.
  for (int attempt = 0; attempt < 8; ++attempt) {
    m_temporary = TemporaryBeside(m_target);
    errno = 0;
    m_file.reset(std::fopen(m_temporary.c_str(), "wbx"));
    if (m_file) return;
    m_error = LastError();
    if (m_error != std::errc::file_exists) break;
  }
  m_temporary.clear();
}

PendingFile::~PendingFile() {
  m_file.reset();
  if (!m_temporary.empty() && !m_renamed) {
    std::error_code ignored;  // the failure that led here is the one reported
    std::filesystem::remove(m_temporary, ignored);
  }
}

std::error_code PendingFile::Write(std::span<const std::uint8_t> bytes) {
  if (!m_file) return std::make_error_code(std::errc::bad_file_descriptor);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size() ||
      std::fflush(m_file.get()) != 0) {
    const std::error_code error = LastError();
    m_file.reset();
    return error;
  }
  errno = 0;
  // The close can be where a full disk shows, so it is checked, not left to the destructor.
  if (std::fclose(m_file.release()) != 0) return LastError();
  m_written = true;
  return {};
}

std::error_code PendingFile::Rename() {
  if (!m_written) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code error;
  std::filesystem::rename(m_temporary, m_target, error);
  if (!error) m_renamed = true;
  return error;
}

}  // namespace vora
