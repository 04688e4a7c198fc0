// SPDX-License-Identifier: Apache-2.0
// vora-cli's rows of the bad-input table that cli_test.cc does not already hold: files of the lengths
// around a plane, a sparse file beyond 4 GiB and a FIFO that never ends, an input behind a regular file,
// the block sizes at the ends of int and 257, and result files that cannot be written (a folder in the
// way of the second, a full disk, a working folder that was removed). What the user gets, every row:
// the exit status, one line on stderr per problem naming the file, a result line only on success, and
// in the output folder nothing but whole result files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/exit_code.h"
#include "imageio/result_files.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "tests/cli/test_support.h"
#include "tests/common/small_filesystem.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::Lines;
using testing::Runner;
using testing::RunProgram;
using testing::RunResult;
using testing::RunVoraCli;
using testing::SampleFile;
using testing::TempDir;
using testing::WriteBytes;

constexpr std::uint64_t kPlane = PLANE_BYTES;

// Writes to a FIFO until its reader hangs up. A reader that never came is let in once at the end, so
// that the thread ends either way.
class EndlessWriter {
 public:
  explicit EndlessWriter(const std::filesystem::path& fifo) : m_fifo(fifo) {
    m_previous = std::signal(SIGPIPE, SIG_IGN);
    m_thread = std::thread([this] {
      const int fd = open(m_fifo.c_str(), O_WRONLY);
      const std::vector<char> chunk(4096, 0x42);
      while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
      }
      if (fd >= 0) close(fd);
    });
  }
  ~EndlessWriter() {
    const int fd = open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    m_thread.join();
    std::signal(SIGPIPE, m_previous);
  }

 private:
  std::filesystem::path m_fifo;
  std::thread m_thread;
  void (*m_previous)(int) = SIG_DFL;
};

void WriteLength(const std::filesystem::path& path, std::uint64_t length) {
  WriteBytes(path, std::vector<std::uint8_t>(length, 0x30));
}

// "123.45678\n" or "inf\n".
bool IsPsnrLine(const std::string& text) {
  return text == "inf\n" || (text.size() >= 8 && text.back() == '\n' && text[text.size() - 7] == '.');
}

class CliBadInputTest : public ::testing::Test {
 protected:
  CliBadInputTest() { std::filesystem::create_directory(Out()); }
  std::filesystem::path Out() const { return m_dir / "out"; }
  std::string Left() const { return SampleFile("left.raw").string(); }

  TempDir m_dir;
};

struct Row {
  const char* reason;
  Runner runner;
  // Makes what the row needs and returns the arguments.
  std::function<std::vector<std::string>()> args;
  int exitCode;
  // One per stderr line, in order: the text that line must contain (the file's name is added by make).
  std::vector<std::string> lines;
  std::vector<std::string> outFiles;  // what the output folder holds afterwards: whole result files
};

void Check(const Row& row, const RunResult& run, const std::filesystem::path& out) {
  EXPECT_EQ(run.exitCode, row.exitCode);
  if (row.exitCode == kExitOk) {
    EXPECT_TRUE(IsPsnrLine(run.out)) << run.out;
  } else {
    EXPECT_EQ(run.out, "");
  }
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), row.lines.size()) << run.err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const char* prefix = row.exitCode == kExitOk ? "vora-cli: warning: " : "vora-cli: error: ";
    EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(row.lines[i]), std::string::npos)
        << lines[i] << "\nshould contain: " << row.lines[i];
  }
  if (!std::filesystem::is_directory(out)) return;
  EXPECT_EQ(FolderEntries(out), row.outFiles);
  for (const std::string& name : row.outFiles)
    EXPECT_EQ(std::filesystem::file_size(out / name), kPlane) << name;
}

TEST_F(CliBadInputTest, InputFilesAndBlockSizes) {
  const auto estimate = [this](const std::string& right, const char* block = "16") {
    return std::vector<std::string>{"estimate", "--block", block, right, Left(), "--out", Out().string()};
  };
  const auto file = [this](const char* name, std::uint64_t length) {
    WriteLength(m_dir / name, length);
    return (m_dir / name).string();
  };
  const std::vector<std::string> both{DISPARITY_RESULT_FILE, RESULT_FILE};
  std::optional<EndlessWriter> writer;
  const Row rows[] = {
      {"one byte",
       Runner::kInProcess,
       [&] { return estimate(file("one.raw", 1)); },
       kExitOk,
       {"one.raw is 1 byte"},
       both},
      {"one byte short",
       Runner::kBinary,
       [&] { return estimate(file("short.raw", kPlane - 1)); },
       kExitOk,
       {"short.raw is 65535 bytes, not 65536"},
       both},
      {"one byte long",
       Runner::kInProcess,
       [&] { return estimate(file("long.raw", kPlane + 1)); },
       kExitOk,
       {"long.raw is 65537 bytes, not 65536; only the first 65536 bytes are used"},
       both},
      {"a plane and 4 GiB, sparse: the length is told over all 64 bits",
       Runner::kInProcess,
       [&] {
         const std::string path = file("huge.raw", kPlane);
         std::filesystem::resize_file(path, kPlane + (std::uint64_t{1} << 32));
         return estimate(path);
       },
       kExitOk,
       {"huge.raw is 4295032832 bytes, not 65536"},
       both},
      {"a FIFO whose writer never stops",
       Runner::kBinary,
       [&] {
         const std::filesystem::path fifo = m_dir / "pipe.raw";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         writer.emplace(fifo);
         return estimate(fifo.string());
       },
       kExitOk,
       {"pipe.raw is more than 65536 bytes, not 65536; only the first 65536 bytes are used"},
       both},
      // Permission bits do not stop root, which runs the tests in CI: this path cannot be read by anyone.
      {"an input behind a regular file",
       Runner::kInProcess,
       [&] { return estimate(file("plain", 3) + "/right.raw"); },
       kExitFileError,
       {"cannot read " + (m_dir / "plain" / "right.raw").string() + ": Not a directory"},
       {}},
      {"block size 257: one block larger than the image",
       Runner::kBinary,
       [&] { return estimate(SampleFile("right.raw").string(), "257"); },
       kExitOk,
       {},
       both},
      {"block size INT_MAX",
       Runner::kInProcess,
       [&] { return estimate(SampleFile("right.raw").string(), "2147483647"); },
       kExitUsage,
       {"block size 2147483647 is not admissible"},
       {}},
      {"block size INT_MIN",
       Runner::kInProcess,
       [&] { return estimate(SampleFile("right.raw").string(), "-2147483648"); },
       kExitUsage,
       {"block size -2147483648 is not admissible"},
       {}},
      {"block size one past INT_MAX",
       Runner::kInProcess,
       [&] { return estimate(SampleFile("right.raw").string(), "2147483648"); },
       kExitUsage,
       {"'2147483648'"},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.reason) + ", " + RunnerName(row.runner));
    const RunResult run = RunVoraCli(row.runner, row.args());
    writer.reset();
    Check(row, run, Out());
    for (const std::string& name : FolderEntries(Out())) std::filesystem::remove(Out() / name);
  }
}

TEST_F(CliBadInputTest, ResultFilesThatCannotBeWritten) {
  const std::string right = SampleFile("right.raw").string();
  {
    SCOPED_TRACE("disparity_result.raw is a folder: result.raw is still written whole");
    std::filesystem::create_directory(Out() / DISPARITY_RESULT_FILE);
    const RunResult run =
        RunVoraCli(Runner::kInProcess, {"estimate", "--block", "16", right, Left(), "--out", Out().string()});
    EXPECT_EQ(run.exitCode, kExitFileError);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vora-cli: error: cannot write " + (Out() / DISPARITY_RESULT_FILE).string() + ": Is a directory\n");
    EXPECT_EQ(FolderEntries(Out()), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
    EXPECT_TRUE(std::filesystem::is_directory(Out() / DISPARITY_RESULT_FILE));
    EXPECT_EQ(std::filesystem::file_size(Out() / RESULT_FILE), kPlane);
  }
  {
    SCOPED_TRACE("the working folder was removed: the default output folder is gone");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directory(m_dir / "cwd");
    std::filesystem::current_path(m_dir / "cwd");
    std::filesystem::remove(m_dir / "cwd");
    const RunResult run = RunProgram(VORA_CLI_PATH, {"estimate", "--block", "16", right, Left()});
    std::filesystem::current_path(previous);
    EXPECT_EQ(run.exitCode, kExitFileError);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vora-cli: error: cannot write ./result.raw: No such file or directory\n"
              "vora-cli: error: cannot write ./disparity_result.raw: No such file or directory\n");
  }
}

// 96 KiB hold one result file but not the second: that one is named, its old version stays, and no
// temporary file is left behind.
TEST_F(CliBadInputTest, AFullDisk) {
  const test_support::SmallFilesystem disk(96);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  WriteBytes(disk / DISPARITY_RESULT_FILE, {1, 2, 3});
  const RunResult run = RunVoraCli(
      Runner::kBinary,
      {"estimate", "--block", "16", SampleFile("right.raw").string(), Left(), "--out", disk.path().string()});
  EXPECT_EQ(run.exitCode, kExitFileError);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vora-cli: error: cannot write " + (disk / DISPARITY_RESULT_FILE).string() + ": No space left on device\n");
  EXPECT_EQ(FolderEntries(disk.path()), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
  EXPECT_EQ(std::filesystem::file_size(disk / RESULT_FILE), kPlane);
  EXPECT_EQ(testing::ReadBytes(disk / DISPARITY_RESULT_FILE), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace vora::cli
