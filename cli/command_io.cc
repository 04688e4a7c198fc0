// SPDX-License-Identifier: Apache-2.0
#include "cli/command_io.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/exit_code.h"
#include "imageio/file_bytes.h"
#include "imageio/raw_file.h"
#include "imaging/thread_pool.h"

namespace vora::cli {

// Shared input and output steps for the commands: reading a fixed-size raw image, comparing and
// checking file names, and writing results to a stream or to files. Output files go through a
// FileCommit in order: AddAll registers the paths, WriteTemporaries writes the bytes, CommitAll
// finishes. WriteTemporaries addresses each file by its position in the vector, so it needs the
// same list, in the same order, that AddAll was given. Failures are printed to `err` and come back
// as false or an exit code.
bool ReadInputImage(const std::filesystem::path& path, PlaneSpan plane, std::ostream& err) {
  const RawReadResult result = ReadRawImage(path, plane);
  const std::string name = path.string();
  if (!result) {
    err << kErrorPrefix << "cannot read " << name << ": " << result.error().message << '\n';
    return false;
  }
  // A wrong length only warns and the read still counts as a success; a file of exactly
  // PLANE_BYTES bytes takes neither branch.
  if (result->longer) {
    // ReadRawImage stops after PLANE_BYTES + 1 bytes, so the length comes from the file system, which
    // knows it only for regular files (not for a pipe or a device).
    std::error_code sizeError;
    const bool regular = std::filesystem::is_regular_file(path, sizeError);
    // file_size can still fail after the regular-file test, for example if the file has just been
    // removed; its return value is then meaningless, which is why sizeError is tested again below.
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, sizeError) : 0;
    const std::string length =
        regular && !sizeError ? std::to_string(size) + " bytes" : "more than " + std::to_string(PLANE_BYTES) + " bytes";
    err << kWarningPrefix << name << " is " << length << ", not " << PLANE_BYTES << "; only the first "
        << PLANE_BYTES << " bytes are used\n";
  } else if (result->bytesRead < static_cast<std::uint64_t>(PLANE_BYTES)) {
    err << kWarningPrefix << name << " is " << result->bytesRead << " bytes, not " << PLANE_BYTES
        << "; the remaining " << (PLANE_BYTES - result->bytesRead) << " bytes of the image stay zero\n";
  }
  return true;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Absolute first: weakly_canonical leaves a relative path whose first part does not exist as it is,
  // so "d.pfm" and "./d.pfm" would differ before either file is written.
  std::error_code errorA;
  std::error_code errorB;
  const std::filesystem::path canonicalA =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, errorA), errorA);
  const std::filesystem::path canonicalB =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, errorB), errorB);
  // False also covers a path that could not be resolved. Resolved paths are compared, not file
  // identities, so two hard links to one file count as different.
  return !errorA && !errorB && canonicalA == canonicalB;
}

int WriteResultLine(std::ostream& out, std::ostream& err, const std::string& line) {
  return WriteResultText(out, err, line + '\n');
}

int WriteResultText(std::ostream& out, std::ostream& err, const std::string& text) {
  out << text;
  // Flushing before the test brings out an error that buffering would hide, such as a full disk,
  // while the exit status can still report it.
  out.flush();
  if (!out) {
    err << kErrorPrefix << "cannot write the result to standard output\n";
    return kExitFileError;
  }
  return kExitOk;
}

CLI::Validator OutputNameCheck(const std::string& what, std::optional<imageio::ImageFormat> written,
                               const std::string& extension) {
  // The lambda captures copies because the validator runs during parsing, after this function has
  // returned. An empty string accepts the name; any other string is the error message.
  return CLI::Validator(
      [what, written, extension](const std::string& name) -> std::string {
        const std::optional<imageio::ImageFormat> claimed = imageio::FormatClaimedByName(name);
        // A name that claims no known format passes. With `written` empty, every claimed format is
        // refused, since a filled optional never equals an empty one.
        if (!claimed || claimed == written) return {};
        const std::string writtenName = written ? std::string(imageio::FormatName(*written)) : "PLY";
        return name + " names a " + std::string(imageio::FormatName(*claimed)) + " file, but " + what +
               " is written as " + writtenName + "; give a name ending in " + extension;
      },
      "");
}

bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::ostream& err) {
  const Status written = imageio::WriteWholeFile(path, bytes);
  if (!written) err << kErrorPrefix << written.error().message << '\n';
  return written.ok();
}

imageio::ImageFormat ResultFormat(imageio::ImageFormat input) {
  using imageio::ImageFormat;
  // Raw and PNM inputs keep their format; any other, such as JPEG, gives a PNG result.
  return input == ImageFormat::kRaw || input == ImageFormat::kPnm ? input : ImageFormat::kPng;
}

std::string ResultExtension(imageio::ImageFormat format, bool colour) {
  using imageio::ImageFormat;
  if (format == ImageFormat::kRaw) return ".raw";
  if (format == ImageFormat::kPnm) return colour ? ".ppm" : ".pgm";
  return ".png";
}

void CannotWrite(const std::filesystem::path& path, const std::string& reason, std::ostream& err) {
  err << kErrorPrefix << "cannot write " << path.string() << ": " << reason << '\n';
}

void CannotWrite(const std::filesystem::path& path, std::error_code error, std::ostream& err) {
  CannotWrite(path, error.message(), err);
}

bool WriteTemporaries(const std::vector<Output>& outputs, imageio::FileCommit& commit, std::ostream& err) {
  // The files are written at once, each on a thread of the pool (unless they are small, when the
  // threads would cost more than they save); their errors are told in their order.
  constexpr std::size_t kSmallFiles = std::size_t{1} << 20;
  std::size_t bytes = 0;
  for (const Output& output : outputs) bytes += output.bytes.size();
  const int files = static_cast<int>(outputs.size());
  // One slot per output, so the threads never write to the same element and need no lock.
  std::vector<Status> written(outputs.size());
  // The total size decides: three files of 300 KiB (921600 bytes) stay below 1048576 and get 1,
  // while two of 600 KiB (1228800 bytes) get 2.
  ForEachPiece(files, bytes < kSmallFiles ? 1 : files,
               [&](int i) { written[i] = commit.Write(static_cast<std::size_t>(i), outputs[i].bytes); });
  bool ok = true;
  // The loop goes on after a failure, so every file that could not be written is reported.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!written[i]) {
      CannotWrite(outputs[i].path, written[i].error().system, err);
      ok = false;
    }
  }
  return ok;
}

bool CommitAll(imageio::FileCommit& commit, std::ostream& err) {
  // The failure object tests true when something went wrong, and it names the one target that is
  // reported.
  if (const imageio::FileCommit::Failure failure = commit.Commit()) {
    CannotWrite(failure.target, failure.status.error().system, err);
    return false;
  }
  return true;
}

bool WriteAll(const std::vector<Output>& outputs, imageio::FileCommit& commit, std::ostream& err) {
  // The short circuit matters: if any write failed, Commit is not called at all.
  return WriteTemporaries(outputs, commit, err) && CommitAll(commit, err);
}

bool AddAll(const std::vector<Output>& outputs, imageio::FileCommit& commit, std::ostream& err) {
  bool ok = true;
  for (const Output& output : outputs) {
    // Each path is tried even after an earlier one was refused, so one run reports all the bad
    // ones.
    if (const Status added = commit.status(commit.Add(output.path)); !added) {
      CannotWrite(output.path, added.error().system, err);
      ok = false;
    }
  }
  return ok;
}

}  // namespace vora::cli
