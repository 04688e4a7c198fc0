// SPDX-License-Identifier: Apache-2.0
// What the vora-cli tests share: temporary folders, small files, and running the command line either
// in-process (RunCli) or as the real binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/plane.h"

namespace vora::cli::testing {

// A fresh folder under the system's temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> PlaneBytes(ConstPlaneSpan plane);
// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

enum class Runner { kInProcess, kBinary };
const char* RunnerName(Runner runner);

// Runs vora-cli with `args` (without the program name): RunCli on string streams, or the built
// executable through RunProgram.
RunResult RunVoraCli(Runner runner, const std::vector<std::string>& args);
// Starts `program` with `args` in `workingDir` (default: the test's own) and waits for it. Its stdout
// goes to `stdoutFile` when one is given (RunResult::out stays empty then), else into RunResult::out.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::optional<std::filesystem::path>& workingDir = std::nullopt,
                     const std::optional<std::filesystem::path>& stdoutFile = std::nullopt);

// The committed sample pair.
std::filesystem::path SampleFile(const std::string& name);

// The lines of a text, without their newlines; a text that does not end in a newline has a last line
// all the same.
std::vector<std::string> Lines(const std::string& text);

}  // namespace vora::cli::testing
