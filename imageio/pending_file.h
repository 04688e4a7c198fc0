// A file written beside its target and renamed into place, so that the target is either replaced whole
// or left exactly as it was.
//
// The temporary file is created at construction, in the target's folder under a hidden name of its own,
// so that a folder that cannot take the file is found before any work is done. Write fills and closes it;
// Rename moves it onto the target. Until Rename succeeds the destructor removes it: no temporary file
// stays behind, whatever fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace vora {

class PendingFile {
 public:
  // Errors (in error()): the folder is missing or not writable, the target is a directory (EISDIR).
  explicit PendingFile(std::filesystem::path target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& target() const { return m_target; }
  // Why the temporary file could not be created; empty when it was.
  std::error_code error() const { return m_error; }

  // Writes all of `bytes`, flushes and closes the temporary file. Call once, and only without error().
  std::error_code Write(std::span<const std::uint8_t> bytes);
  // Renames the written file onto the target, replacing any file of that name. Only after a Write that
  // succeeded; otherwise an error and nothing is renamed.
  std::error_code Rename();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  std::unique_ptr<std::FILE, Closer> m_file;
  std::error_code m_error;
  bool m_written = false;
  bool m_renamed = false;
};

}  // namespace vora
