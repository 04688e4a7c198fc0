// SPDX-License-Identifier: Apache-2.0
#include "tests/cli/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "cli/cli.h"

namespace vora::cli::testing {

// Gives tests a scratch folder, byte-level file access and two ways to run the command line. Both
// ways end in a RunResult: the in-process one calls RunCli on string streams, while the binary one
// goes through RunProgram, which forks, redirects the child's output into files and reads them
// back after the wait. A TempDir owns its folder from construction to destruction, so RunProgram
// keeps its capture files in one and drops them on return, once their contents have been copied
// out.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vora-cli-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  m_path = pattern;
}

TempDir::~TempDir() {
  // Taking an error_code keeps a filesystem error during removal from throwing out of the
  // destructor, which would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> PlaneBytes(ConstPlaneSpan plane) { return {plane.begin(), plane.end()}; }

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const char* RunnerName(Runner runner) { return runner == Runner::kBinary ? "binary" : "in_process"; }

RunResult RunVoraCli(Runner runner, const std::vector<std::string>& args) {
  if (runner == Runner::kBinary) return RunProgram(VORA_CLI_PATH, args);
  std::vector<std::string> words{"vora-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into words, so words must not change once this loop has run. The closing
  // null is not part of argc, which is words.size().
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  RunResult result;
  result.exitCode = RunCli(static_cast<int>(words.size()), argv.data(), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::optional<std::filesystem::path>& workingDir,
                     const std::optional<std::filesystem::path>& stdoutFile) {
  TempDir capture;
  const std::filesystem::path outPath = stdoutFile.value_or(capture / "stdout");
  const std::filesystem::path errPath = capture / "stderr";

  // The argument array is built before fork because allocating memory is not async-signal-safe in
  // the child.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    // Only async-signal-safe calls from here to exec; 127 tells the parent that the start failed.
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0) _exit(127);
    // Both output files are open by now, so a relative stdoutFile resolves against the parent's
    // directory, while a relative program path resolves against workingDir.
    if (workingDir && chdir(workingDir->c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::system_error(errno, std::generic_category(), "waitpid");

  RunResult result;
  // A child killed by a signal has no exit status, so it reports 128 plus the signal number, as
  // shells do: SIGKILL, 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::vector<std::uint8_t> err = ReadBytes(errPath);
  result.err.assign(err.begin(), err.end());
  if (!stdoutFile) {
    const std::vector<std::uint8_t> out = ReadBytes(outPath);
    result.out.assign(out.begin(), out.end());
  }
  return result;
}

std::filesystem::path SampleFile(const std::string& name) { return std::filesystem::path(VORA_DATA_DIR) / name; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a", an empty line and "b", each ended by a newline, give
  // three entries, and an empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vora::cli::testing
