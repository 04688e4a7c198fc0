// SPDX-License-Identifier: Apache-2.0
// The temporary files this process is writing, in a table a signal handler can read: fixed slots of
// plain C strings, nothing allocated, nothing locked. PendingFile enters its temporary file here while it
// exists; the program's handler for an interrupt (imageio/interrupts.h) removes whatever is entered.
//
// Also the owner tag that temporary names carry (the program sets its process id), so that a later run
// can tell a temporary file of a process that is gone from one that is still being written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vora {

inline constexpr int kTemporarySlots = 64;
inline constexpr std::size_t kTemporaryPathBytes = 4096;

// Enters `path`; returns its slot, or -1 when the table is full or the path longer than the slot (the
// file is then not removed on an interrupt, only by the next run).
int RegisterTemporary(const std::filesystem::path& path);
// Takes the slot out; -1 is ignored.
void UnregisterTemporary(int slot);
// Calls `visit` with every path entered: async-signal-safe as long as `visit` is.
void ForEachTemporary(void (*visit)(const char* path));

// The tag temporary names carry: empty until the program sets one. Set it once, at start.
void SetTemporaryOwner(std::string tag);
const std::string& TemporaryOwner();

}  // namespace vora
