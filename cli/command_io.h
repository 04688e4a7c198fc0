// SPDX-License-Identifier: Apache-2.0
// What a command reads and prints: its input images and its result line, with the diagnostics the
// user sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>
#include <ostream>
#include <span>
#include <string>

#include "imageio/image_format.h"
#include "imageio/file_commit.h"
#include "imaging/plane.h"

namespace CLI {
class Validator;
}  // namespace CLI

namespace vora::cli {

// ReadRawImage of `path` into `plane`, which the caller passes all zero. A file that is not
// PLANE_BYTES long is still read as ReadRawImage reads it (a short file fills the start of the plane,
// a long one gives its first PLANE_BYTES bytes), and one "warning: " line on `err` says so. Returns
// false, after one "error: " line naming the file and the reason, when the file cannot be read; the
// plane is then unchanged.
bool ReadInputImage(const std::filesystem::path& path, PlaneSpan plane, std::ostream& err);

// True when both paths name the same file, existing or not (each made absolute, with "." and ".." and
// links resolved as far as they exist). False when either cannot be resolved.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A CLI11 check for the name of an output written as `written` (PNG, PFM) or, given nothing, as a file of
// no image format (PLY): a name that claims another format (imageio::FormatClaimedByName) is refused,
// since the readers would refuse the file it gives: "d.png names a PNG file, but the disparities are
// written as PFM; give a name ending in .pfm". `what` names the output, `extension` the name it takes.
// Names that claim nothing pass.
CLI::Validator OutputNameCheck(const std::string& what, std::optional<imageio::ImageFormat> written,
                               const std::string& extension);

// Writes `line` and a newline to `out` and flushes it. Returns kExitOk, or kExitFileError after an
// error line on `err` when `out` cannot take it (a full disk, a closed pipe): a lost result must not
// look like a success.
int WriteResultLine(std::ostream& out, std::ostream& err, const std::string& line);
// The same for a text of several lines, written as it is (it ends in its own newline).
int WriteResultText(std::ostream& out, std::ostream& err, const std::string& text);

// Writes `bytes` beside `path` and renames them onto it (imageio/file_bytes.h). Returns false after
// one "vora-cli: error: cannot write PATH: REASON" line on `err`; the target is then as it was.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::ostream& err);

// The kind of a result file for the right input's kind: a result is never written lossy, so JPEG input
// gives PNG; raw stays raw and PGM/PPM stays PGM/PPM.
imageio::ImageFormat ResultFormat(imageio::ImageFormat input);
// ".raw", ".png", or ".pgm" (".ppm" for a colour result).
std::string ResultExtension(imageio::ImageFormat format, bool colour = false);

// A file to be written by WriteAll, with its role in a --json object: the whole file, encoded before
// the first is written.
struct Output {
  std::string role;
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// Writes every output's bytes into `commit`'s file of the same index (added in the same order, before
// the work, so that an output that cannot be written fails the run before the work rather than after
// it), then replaces the targets all together: a failure leaves every target as it was, after one
// "cannot write PATH: REASON" error line a file.
bool WriteAll(const std::vector<Output>& outputs, imageio::FileCommit& commit, std::ostream& err);
// WriteAll's two steps, for a command that prints its result between them (so that a standard output
// that cannot take it leaves the old files): every temporary file written, then the commit.
bool WriteTemporaries(const std::vector<Output>& outputs, imageio::FileCommit& commit, std::ostream& err);
bool CommitAll(imageio::FileCommit& commit, std::ostream& err);

// Adds every output to `commit`; false after an error line for each whose temporary file cannot be
// created.
bool AddAll(const std::vector<Output>& outputs, imageio::FileCommit& commit, std::ostream& err);

// The error line "cannot write PATH: REASON".
void CannotWrite(const std::filesystem::path& path, const std::string& reason, std::ostream& err);
void CannotWrite(const std::filesystem::path& path, std::error_code error, std::ostream& err);

}  // namespace vora::cli
