// SPDX-License-Identifier: Apache-2.0
#include "imageio/file_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "imageio/interrupts.h"

namespace vora::imageio {
namespace {

std::error_code LastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// Whether a rename may replace the existing file `destination`: in a sticky folder only the file's
// owner, the folder's owner or root may (EPERM otherwise, the error rename() itself would give).
std::error_code CheckReplaceable(const std::filesystem::path& destination, const struct stat& file) {
  std::filesystem::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return LastError();
  const uid_t user = ::geteuid();
  if ((status.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && status.st_uid != user) {
    return std::make_error_code(std::errc::operation_not_permitted);
  }
  return {};
}

// The first Add in a folder cleans up after runs that are gone; once per folder and process.
void CleanUpOnce(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> done;
  const std::lock_guard lock(mutex);
  if (done.insert(folder).second) CleanUpAfterGoneRuns(folder);
}

}  // namespace

struct FileCommit::Backup {
  std::filesystem::path destination;
  std::filesystem::path path;  // empty: the target did not exist
  bool moved = false;          // the target itself was renamed to `path` (no hard links there)
};

FileCommit::FileCommit() = default;
FileCommit::~FileCommit() = default;

std::size_t FileCommit::Add(const std::filesystem::path& target) {
  auto file = std::make_unique<PendingFile>(target);
  if (file->status()) {
    const std::filesystem::path folder = file->destination().parent_path();
    CleanUpOnce(folder.empty() ? std::filesystem::path(".") : folder);
    // The replaced file's owner and group where the system lets us give them (root: both; the file's
    // owner: a group of theirs); otherwise the new file is ours, as any new file is.
    struct stat replaced {};
    if (::stat(file->destination().c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
      if (::chown(file->temporary().c_str(), replaced.st_uid, replaced.st_gid) != 0) {
        static_cast<void>(::chown(file->temporary().c_str(), static_cast<uid_t>(-1), replaced.st_gid));
      }
      // chown may clear the set-id bits; the permissions once more, as PendingFile set them.
      ::chmod(file->temporary().c_str(), replaced.st_mode & 07777);
    }
  }
  m_files.push_back(std::move(file));
  return m_files.size() - 1;
}

Status FileCommit::Write(std::size_t index, std::span<const std::uint8_t> bytes) {
  return m_files[index]->Write(bytes);
}

FileCommit::Failure FileCommit::Commit() {
  // 1. Every target replaceable, before anything changes.
  std::vector<Backup> backups(m_files.size());
  for (std::size_t i = 0; i < m_files.size(); ++i) {
    backups[i].destination = m_files[i]->destination();
    struct stat status {};
    if (::lstat(backups[i].destination.c_str(), &status) != 0) continue;  // a new file
    if (const std::error_code error = CheckReplaceable(backups[i].destination, status)) {
      return {m_files[i]->target(), Error::FromSystem(error)};
    }
    backups[i].path = HiddenBeside(backups[i].destination, "old");
  }

  const DeferInterrupts defer;
  // Puts every target back as it was: the first `renamed` new files are in place.
  const auto rollBack = [&](std::size_t renamed) {
    for (std::size_t i = 0; i < backups.size(); ++i) {
      const Backup& backup = backups[i];
      if (backup.path.empty()) {
        if (i < renamed) ::unlink(backup.destination.c_str());
      } else if (i < renamed || backup.moved) {
        ::rename(backup.path.c_str(), backup.destination.c_str());
      } else {
        ::unlink(backup.path.c_str());
      }
    }
  };

  // 2. Backups: a second name for each old file, or the file moved aside.
  for (std::size_t i = 0; i < backups.size(); ++i) {
    Backup& backup = backups[i];
    if (backup.path.empty()) continue;
    if (::link(backup.destination.c_str(), backup.path.c_str()) == 0) continue;
    if (errno == EEXIST || ::rename(backup.destination.c_str(), backup.path.c_str()) != 0) {
      const Error error = Error::FromSystem(LastError());
      backup.path.clear();  // this one was not made
      rollBack(0);
      return {m_files[i]->target(), error};
    }
    backup.moved = true;
  }

  // 3. The new files into place.
  for (std::size_t i = 0; i < m_files.size(); ++i) {
    if (const Status renamed = m_files[i]->Rename(); !renamed) {
      rollBack(i);
      return {m_files[i]->target(), renamed};
    }
  }

  // 4. Done: the old files go.
  for (const Backup& backup : backups) {
    if (!backup.path.empty()) ::unlink(backup.path.c_str());
  }
  return {};
}

}  // namespace vora::imageio
