// SPDX-License-Identifier: Apache-2.0
#include "imageio/pending_file.h"

#include "imaging/fault_seam.h"
#include "imageio/temporary_registry.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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

// The file a symbolic link names, followed to its end; the path itself when it is no link or a dangling
// one.
std::filesystem::path Destination(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_symlink(target, error)) return target;
  std::filesystem::path resolved = std::filesystem::canonical(target, error);
  return error ? target : resolved;
}

}  // namespace

// Random and counted, so that no other writer in the folder, in this process or another, picks the same
// name; the owner tag lets a later run tell a file of a process that is gone.
std::filesystem::path HiddenBeside(const std::filesystem::path& target, std::string_view kind) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on one long chain of operator+.
  std::string name = ".";
  name += target.filename().string();
  name += ".";
  name += kind;
  name += "-";
  if (!TemporaryOwner().empty()) {
    name += TemporaryOwner();
    name += "-";
  }
  name += std::to_string(entropy());
  name += "-";
  name += std::to_string(counter++);
  return target.parent_path() / name;
}

PendingFile::PendingFile(std::filesystem::path target)
    : m_target(std::move(target)), m_destination(Destination(m_target)) {
  std::error_code ignored;
  // rename() would refuse a directory too, but only at the end, after all the work.
  if (std::filesystem::is_directory(m_destination, ignored)) {
    m_error = std::make_error_code(std::errc::is_a_directory);
    return;
  }
  // "x" makes the creation fail rather than reuse a file; a name taken meanwhile is retried afresh.
  for (int attempt = 0; attempt < 8; ++attempt) {
    m_temporary = HiddenBeside(m_destination, "tmp");
    // Entered before it exists, so that an interrupt in between leaves nothing; the name is this
    // process's own, random and counted, so removing it before it exists harms no one.
    m_slot = RegisterTemporary(m_temporary);
    errno = 0;
    m_file.reset(std::fopen(m_temporary.c_str(), "wbx"));
    if (m_file) {
      // The replaced file's permissions, while the file is still empty: a private file's new content is
      // never readable by others.
      std::error_code error;
      const std::filesystem::file_status replaced = std::filesystem::status(m_destination, error);
      if (!error && std::filesystem::is_regular_file(replaced)) {
        std::filesystem::permissions(m_temporary, replaced.permissions(), m_error);
      }
      if (!m_error) return;
      m_file.reset();
      std::filesystem::remove(m_temporary, ignored);
      UnregisterTemporary(std::exchange(m_slot, -1));
      break;
    }
    m_error = LastError();
    UnregisterTemporary(std::exchange(m_slot, -1));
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
  UnregisterTemporary(m_slot);
}

Status PendingFile::Write(std::span<const std::uint8_t> bytes) {
  if (!m_file) return Error::FromSystem(std::make_error_code(std::errc::bad_file_descriptor));
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size() ||
      std::fflush(m_file.get()) != 0) {
    const std::error_code error = LastError();
    m_file.reset();
    return Error::FromSystem(error);
  }
  errno = 0;
  // The close can be where a full disk shows, so it is checked, not left to the destructor.
  int closed = std::fclose(m_file.release());
  if (const int injected = InjectedFault(Seam::kClose)) {  // as if the close had failed
    closed = EOF;
    errno = injected;
  }
  if (closed != 0) return Error::FromSystem(LastError());
  m_written = true;
  return {};
}

Status PendingFile::Rename() {
  if (!m_written) return Error::FromSystem(std::make_error_code(std::errc::bad_file_descriptor));
  if (const int injected = InjectedFault(Seam::kRename)) {
    return Error::FromSystem(std::error_code(injected, std::generic_category()));
  }
  std::error_code error;
  std::filesystem::rename(m_temporary, m_destination, error);
  if (!error) {
    m_renamed = true;
    UnregisterTemporary(std::exchange(m_slot, -1));
  }
  return StatusOf(error);
}

}  // namespace vora
