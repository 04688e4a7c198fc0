// SPDX-License-Identifier: Apache-2.0
// Raw image files: one ImagePlane, headerless.
//
// Format: exactly PLANE_BYTES (65536) bytes, one unsigned byte per pixel, row-major, row 0 (the top row)
// first: file byte r * 256 + c is the grey level of row r, column c. No header, trailer, magic number or
// size field. A well-formed file is exactly PLANE_BYTES long; the reader takes any length (below).
//
// Reading: the first PLANE_BYTES bytes land in the plane, byte k at plane byte k. A shorter source fills
// only the plane's first bytes and the rest keeps its content; a longer one has its surplus ignored, and
// at most PLANE_BYTES + 1 bytes are ever read, so a source that never ends (a pipe, /dev/zero) returns.
// A source that cannot be opened or read gives an error and leaves the plane byte for byte unchanged.
//
// Writing: the plane's PLANE_BYTES bytes, row 0 first. The path form writes a new file beside the target
// and renames it into place, so the target is either replaced whole or left exactly as it was, and no
// temporary file stays behind on failure.
//
// Errors are Errors of code kSystem (imaging/result.h) whose `system` is errno's code
// (std::generic_category) where the system gave one, std::errc::io_error otherwise; their message is
// that code's sentence for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>

#include "imaging/plane.h"
#include "imaging/result.h"

namespace vora {

// What a read found. On an error the source could not be opened or read, and the plane is unchanged.
struct RawRead {
  std::uint64_t bytesRead = 0;  // bytes copied into the plane (0..PLANE_BYTES)
  bool longer = false;          // the source had more than PLANE_BYTES bytes (they were ignored)
};
using RawReadResult = Result<RawRead>;

// Reads from the stream's current position. An error only when the stream is already failed on entry
// or fails with badbit; end of input before PLANE_BYTES bytes is a short source, not an error.
RawReadResult ReadRawImage(std::istream& in, PlaneSpan plane);

// Opens the existing file read-only (never creates or writes it) and reads it as above. Errors: missing
// or unreadable file (ENOENT, EACCES), a directory (EISDIR). A FIFO without a writer blocks in the open,
// as any reader of it does. Example: a 100-byte file gives bytesRead 100 and changes plane bytes 0..99.
RawReadResult ReadRawImage(const std::filesystem::path& path, PlaneSpan plane);

// Writes the plane to the stream; an error when the stream fails.
Status WriteRawImage(std::ostream& out, ConstPlaneSpan plane);

// Creates or replaces the file at path (write beside, then rename). Errors: the folder is missing or not
// writable (the old file, if any, is kept), the path is a directory (EISDIR, the directory untouched),
// the write or rename failed (the temporary file is removed). The new file is not synced to the disk:
// replacement is atomic for other programs, not across a power failure.
Status WriteRawImage(const std::filesystem::path& path, ConstPlaneSpan plane);

}  // namespace vora
