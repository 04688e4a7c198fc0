// SPDX-License-Identifier: Apache-2.0
// What a program of ours does about interrupts and about the leftovers of a run that was killed.
//
// InstallInterruptCleanup, called once at the start of a program: SIGINT, SIGTERM and SIGHUP remove
// every temporary file in imageio/temporary_registry.h, then end the process as the signal would have
// (its default action, so the parent sees the signal); SIGXFSZ is ignored, so that a write beyond the
// file-size limit fails with "File too large" and the run reports it, instead of the process dying
// without a word. Signals that the process ignores or handles already (a shell's nohup, Python's
// SIGINT) are left as they are. Temporary names carry the process id from then on.
//
// While a DeferInterrupts exists (the renames of a multi-file commit), those signals wait: the handler
// notes one and returns, and the last DeferInterrupts to go acts on it. So an interrupt never leaves a
// commit half done.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vora::imageio {

void InstallInterruptCleanup();

class DeferInterrupts {
 public:
  DeferInterrupts();
  ~DeferInterrupts();
  DeferInterrupts(const DeferInterrupts&) = delete;
  DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};

// Removes, in `folder`, what a run of ours that is gone left behind: its temporary files
// (".NAME.tmp-pPID-..."), and its backups of a commit (".NAME.old-pPID-..."): a backup whose target
// exists is removed, one whose target is missing is renamed back onto it. Only entries that are regular
// files of this user, whose name carries a process id that no process has, are touched: never a file
// that a live run is writing. Returns the paths removed or restored.
std::vector<std::filesystem::path> CleanUpAfterGoneRuns(const std::filesystem::path& folder);

// The owner tag of this process in temporary and backup names: "p" and the process id.
std::string ProcessOwnerTag();

}  // namespace vora::imageio
