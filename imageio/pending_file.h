// SPDX-License-Identifier: Apache-2.0
// A file written beside its target and renamed into place, so that the target is either replaced whole
// or left exactly as it was.
//
// The temporary file is created at construction, in the target's folder under a hidden name of its own,
// so that a folder that cannot take the file is found before any work is done. Write fills and closes it;
// Rename moves it onto the target. Until Rename succeeds the destructor removes it: no temporary file
// stays behind, whatever fails; while it exists it is entered in imageio/temporary_registry.h, so that an
// interrupt removes it too.
//
// The temporary name is ".NAME.tmp-" then the process's owner tag and a dash where the program set one
// (".result.png.tmp-p4242-2734119-0"), then a random number, a dash and a counter.
//
// A target that is a symbolic link to a file is written through: the file it names is replaced, in its
// own folder, and the link stays (as cp and editors do). A dangling link is replaced by the file. The
// replaced file's permission bits are kept; a new file gets the process's default (0666 less the umask).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "imaging/result.h"

namespace vora {

// A hidden name beside `target` in its folder: ".NAME.KIND-", the owner tag and a dash where one is set,
// a random number, a dash and a counter (".result.png.tmp-p4242-2734119-0").
std::filesystem::path HiddenBeside(const std::filesystem::path& target, std::string_view kind);

class PendingFile {
 public:
  // Errors (in status()): the folder is missing or not writable, the target is a directory (EISDIR).
  explicit PendingFile(std::filesystem::path target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The path as given, for messages.
  const std::filesystem::path& target() const { return m_target; }
  // The file that Rename replaces: the target, or the file its symbolic link names.
  const std::filesystem::path& destination() const { return m_destination; }
  // The temporary file's path; empty when it could not be created.
  const std::filesystem::path& temporary() const { return m_temporary; }
  // Success when the temporary file was created; otherwise why not. Every Error here and below is
  // kSystem, with the system's code (ENOSPC, EXDEV, ...) in Error::system and its sentence as message.
  Status status() const { return StatusOf(m_error); }

  // Writes all of `bytes`, flushes and closes the temporary file. Call once, and only after status()
  // succeeded.
  Status Write(std::span<const std::uint8_t> bytes);
  // Renames the written file onto the target, replacing any file of that name. Only after a Write that
  // succeeded; otherwise an error and nothing is renamed.
  Status Rename();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::filesystem::path m_target;
  std::filesystem::path m_destination;
  std::filesystem::path m_temporary;
  int m_slot = -1;
  std::unique_ptr<std::FILE, Closer> m_file;
  std::error_code m_error;
  bool m_written = false;
  bool m_renamed = false;
};

}  // namespace vora
