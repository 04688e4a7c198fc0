// SPDX-License-Identifier: Apache-2.0
// Several result files replaced together: either every target gets its new content, or every target is
// as it was before (the same file, or still missing), whatever fails on the way.
//
// Add creates each new file's temporary beside its target (imageio/pending_file.h: the hidden name, a
// symbolic link written through, the replaced file's permissions kept), and the group of the replaced
// file too where the system allows it. Write fills one (files may be written from several threads, each
// its own). Commit then:
//   1. checks that every existing target can be replaced (a folder with the sticky bit lets only a
//      file's owner, the folder's owner or root replace a file), before anything changes;
//   2. keeps each existing target under a backup name in its folder (".NAME.old-pPID-R-C": a hard link,
//      or the file itself moved there where the file system has no hard links);
//   3. renames every new file onto its target;
//   4. on success removes the backups; on any failure puts every backup back onto its target, removes
//      the new files that were already in place and reports the first failure.
// Interrupts (SIGINT, SIGTERM, SIGHUP; imageio/interrupts.h) wait while steps 2 to 4 run. What is not
// guaranteed: a power cut or SIGKILL between steps 2 and 4 can leave some targets new and others old,
// with the backups beside them; the next run that writes into that folder removes them (or renames a
// backup whose target is missing back onto it), as it removes temporary files of runs that are gone.
// A commit fails before step 2 when a backup cannot be made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "imageio/pending_file.h"

namespace vora::imageio {

class FileCommit {
 public:
  FileCommit();
  ~FileCommit();
  FileCommit(const FileCommit&) = delete;
  FileCommit& operator=(const FileCommit&) = delete;

  // Adds a target and creates its temporary file; returns its index. The first Add in a folder also
  // cleans up after runs that are gone there (CleanUpAfterGoneRuns).
  std::size_t Add(const std::filesystem::path& target);
  std::size_t size() const { return m_files.size(); }
  const std::filesystem::path& target(std::size_t index) const { return m_files[index]->target(); }
  // Success when the temporary file of `index` was created; otherwise why not. Errors here and below
  // are PendingFile's: kSystem, the system's code in Error::system.
  Status status(std::size_t index) const { return m_files[index]->status(); }

  // Writes, flushes and closes file `index`'s temporary file.
  Status Write(std::size_t index, std::span<const std::uint8_t> bytes);

  // What Commit gives: a failure names its target beside the error.
  struct Failure {
    std::filesystem::path target;  // as given to Add; empty on success
    Status status;
    explicit operator bool() const { return !status; }  // true when the commit failed
  };
  // Replaces every target, all or none (above). Only after every Write succeeded; call once.
  Failure Commit();

 private:
  struct Backup;
  std::vector<std::unique_ptr<PendingFile>> m_files;
};

}  // namespace vora::imageio
