// SPDX-License-Identifier: Apache-2.0
#include "cli/estimate_sequence.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/command_io.h"
#include "cli/diagnostics.h"
#include "cli/exit_code.h"
#include "cli/sequence.h"
#include "imageio/file_commit.h"
#include "imageio/result_files.h"
#include "imaging/estimation.h"
#include "imaging/host.h"
#include "imaging/plane.h"

namespace vora::cli {
namespace {

constexpr std::uint64_t kPlane = PLANE_BYTES;
// Read in pieces when the length is not known beforehand (a pipe), so that a source that ends early has
// not made the whole of a large request be allocated.
constexpr std::uint64_t kReadPiece = std::uint64_t{16} << 20;

std::string FramesText(std::uint64_t frames) {
  return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

void CannotRead(const std::filesystem::path& path, std::error_code error, std::ostream& err) {
  err << kErrorPrefix << "cannot read " << path.string() << ": " << error.message() << '\n';
}

void TooShort(const std::filesystem::path& path, std::uint64_t length, int frames, std::ostream& err) {
  err << kErrorPrefix << path.string() << " is " << length << " bytes, too short for " << FramesText(frames)
      << " of " << kPlane << " bytes (" << frames * kPlane << " bytes)\n";
}

std::error_code LastError() {
  const int code = errno;
  return code != 0 ? std::error_code(code, std::generic_category())
                   : std::make_error_code(std::errc::io_error);
}

// The frame count of a --sequence input, from its length.
std::optional<int> CountFrames(const std::filesystem::path& path, std::ostream& err) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    CannotRead(path, error, err);
    return std::nullopt;
  }
  if (std::filesystem::is_directory(status)) {
    CannotRead(path, std::make_error_code(std::errc::is_a_directory), err);
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    err << kErrorPrefix << "cannot count the frames of " << path.string()
        << ", which is not a regular file; give --frames K instead of --sequence\n";
    return std::nullopt;
  }
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) {
    CannotRead(path, error, err);
    return std::nullopt;
  }
  if (length == 0 || length % kPlane != 0) {
    err << kErrorPrefix << path.string() << " is " << length << " bytes, not a whole number of " << kPlane
        << "-byte frames" << (length == 0 ? " (a sequence has at least one)" : "") << '\n';
    return std::nullopt;
  }
  if (length / kPlane > static_cast<std::uintmax_t>(std::numeric_limits<int>::max())) {
    err << kErrorPrefix << path.string() << " has " << length / kPlane
        << " frames, more than vora-cli can take\n";
    return std::nullopt;
  }
  return static_cast<int>(length / kPlane);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The first `frames` frames of an input. With `warnIfLonger`, a source with more bytes gets one warning.
std::optional<std::vector<std::uint8_t>> ReadFrames(const std::filesystem::path& path, int frames,
                                                    bool warnIfLonger, std::ostream& err) {
  const std::uint64_t wanted = static_cast<std::uint64_t>(frames) * kPlane;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    CannotRead(path, std::make_error_code(std::errc::is_a_directory), err);
    return std::nullopt;
  }
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    CannotRead(path, LastError(), err);
    return std::nullopt;
  }
  // A regular file tells its length: a short one fails before anything is allocated.
  const bool regular = std::filesystem::is_regular_file(path, error);
  const std::uintmax_t length = regular ? std::filesystem::file_size(path, error) : 0;
  const bool lengthKnown = regular && !error;
  if (lengthKnown && length < wanted) {
    TooShort(path, length, frames, err);
    return std::nullopt;
  }

  std::vector<std::uint8_t> bytes(lengthKnown ? wanted : 0);
  std::uint64_t got = 0;
  errno = 0;
  while (got < wanted) {
    const std::uint64_t piece = std::min(wanted - got, kReadPiece);
    if (bytes.size() < got + piece)
      bytes.resize(std::min<std::uint64_t>(wanted, std::max(got + piece, 2 * got)));
    const std::size_t read = std::fread(bytes.data() + got, 1, piece, file.get());
    got += read;
    if (read < piece) break;
  }
  if (std::ferror(file.get())) {
    CannotRead(path, LastError(), err);
    return std::nullopt;
  }
  if (got < wanted) {  // a pipe that ended early, or a file cut short while it was read
    TooShort(path, got, frames, err);
    return std::nullopt;
  }
  if (warnIfLonger && std::fgetc(file.get()) != EOF) {
    const std::string size =
        lengthKnown ? std::to_string(length) + " bytes" : "more than " + std::to_string(wanted) + " bytes";
    err << kWarningPrefix << path.string() << " is " << size << ", longer than " << FramesText(frames) << " of "
        << kPlane << " bytes; only the first " << FramesText(frames) << " are used\n";
  }
  return bytes;
}

// "estimated 120 of 1000 frames", rewritten in place with a carriage return and erased at the end.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : m_err(err) {}
  ~ProgressLine() { Erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(int done, int total) {
    const std::string text = "estimated " + std::to_string(done) + " of " + FramesText(total);
    m_width = std::max(m_width, text.size());
    m_err << '\r' << text << std::string(m_width - text.size(), ' ') << std::flush;
  }
  void Erase() {
    if (m_width == 0) return;
    m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
    m_width = 0;
  }

 private:
  std::ostream& m_err;
  std::size_t m_width = 0;
};

// Only a person watching a terminal wants the line; a log file or a pipe would only collect the
// carriage returns. In-process callers pass streams of their own, which never get it.
bool ShowsProgress(const std::ostream& err) { return &err == &std::cerr && isatty(STDERR_FILENO) == 1; }

// The sequence's own workers, one a frame at a time: as many as the engine's pool would run.
int DefaultThreads() { return DefaultThreadCount(); }

}  // namespace

int RunEstimateSequence(const EstimateOptions& options, std::ostream& out, std::ostream& err) {
  const std::filesystem::path targets[] = {options.outputDir / RESULT_FILE,
                                           options.outputDir / DISPARITY_RESULT_FILE};
  if (!options.csv.empty()) {
    for (const std::filesystem::path& target : targets) {
      if (SameFile(options.csv, target)) {
        err << kErrorPrefix << "--csv " << options.csv.string()
            << " is also a result file of the run (see vora-cli --help)\n";
        return kExitUsage;
      }
    }
  }

  int frames = options.frames;
  if (options.sequence) {
    const std::optional<int> rightFrames = CountFrames(options.right, err);
    if (!rightFrames) return kExitFileError;
    const std::optional<int> leftFrames = CountFrames(options.left, err);
    if (!leftFrames) return kExitFileError;
    if (*rightFrames != *leftFrames) {
      err << kErrorPrefix << options.right.string() << " has " << FramesText(*rightFrames) << " but "
          << options.left.string() << " has " << *leftFrames << "; both sequences need the same number\n";
      return kExitFileError;
    }
    frames = *rightFrames;
  }
  const auto right = ReadFrames(options.right, frames, !options.sequence, err);
  if (!right) return kExitFileError;
  const auto left = ReadFrames(options.left, frames, !options.sequence, err);
  if (!left) return kExitFileError;

  // Created now, under temporary names, so that an output that cannot be written fails the run before
  // the work rather than after it.
  imageio::FileCommit outputs;
  for (const std::filesystem::path& target : targets) outputs.Add(target);
  if (!options.csv.empty()) outputs.Add(options.csv);
  bool failed = false;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (const Status created = outputs.status(i); !created) {
      err << kErrorPrefix << "cannot write " << outputs.target(i).string() << ": " << created.error().message << '\n';
      failed = true;
    }
  }
  if (failed) return kExitFileError;

  // Never cleared: the workers write every byte, and each faults in the pages of its own frames.
  const std::size_t size = right->size();
  const auto ivr = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  const auto disparity = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::vector<FrameQuality> quality(static_cast<std::size_t>(frames));
  {
    ProgressLine line(err);
    SequenceProgress progress;
    if (ShowsProgress(err)) progress = [&line](int done, int total) { line.Show(done, total); };
    EstimateSequence(*right, *left, options.blockSize,
                     options.threads > 0 ? options.threads : DefaultThreads(),
                     {{ivr.get(), size}, {disparity.get(), size}, quality}, progress);
  }

  const std::string csv = QualityCsv(quality);
  const std::span<const std::uint8_t> contents[] = {
      {ivr.get(), size},
      {disparity.get(), size},
      {reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()}};
  // Side by side: copying a large file into the page cache keeps one core busy, and there are two.
  std::vector<Status> written(outputs.size());
  {
    std::vector<std::jthread> writers;
    for (std::size_t i = 1; i < outputs.size(); ++i) {
      writers.emplace_back([&, i] { written[i] = outputs.Write(i, contents[i]); });
    }
    written[0] = outputs.Write(0, contents[0]);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!written[i]) {
      err << kErrorPrefix << "cannot write " << outputs.target(i).string() << ": " << written[i].error().message
          << '\n';
      failed = true;
    }
  }
  if (failed) return kExitFileError;
  // Printed, and flushed, before the files are replaced: when standard output cannot take it, the old
  // files stay.
  if (const int printed = WriteResultLine(out, err, SummaryText(Summarise(quality))); printed != kExitOk) {
    return printed;
  }
  if (const imageio::FileCommit::Failure failure = outputs.Commit()) {
    err << kErrorPrefix << "cannot write " << failure.target.string() << ": " << failure.status.error().message << '\n';
    return kExitFileError;
  }
  return kExitOk;
}

}  // namespace vora::cli
