// SPDX-License-Identifier: Apache-2.0
// vora-cli under faults from outside: interrupts in the middle of a run, a run killed outright and the
// run after it, the file-size limit, a full disk on the real-data road. Whatever happens, the output
// folder holds the old files or the new ones, whole, and no temporary file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "cli/exit_code.h"
#include "tests/cli/test_support.h"
#include "tests/common/small_filesystem.h"
#include "tests/imageio/fixtures.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::ReadBytes;
using testing::RunProgram;
using testing::RunResult;
using testing::Runner;
using testing::RunVoraCli;
using testing::SampleFile;
using testing::TempDir;
using testing::WriteBytes;

// A raw pair of 2048 x 2048 random pixels, which block 1 at range 1024 takes seconds to match.
struct LongPair {
  TempDir inputs;
  std::vector<std::string> args;
  explicit LongPair(const std::filesystem::path& out) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(2048 * 2048);
    for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>(random());
    WriteBytes(inputs / "left.raw", pixels);
    std::rotate(pixels.begin(), pixels.begin() + 5, pixels.end());
    WriteBytes(inputs / "right.raw", pixels);
    args = {"estimate", (inputs / "right.raw").string(), (inputs / "left.raw").string(), "--size", "2048x2048",
            "--block", "1", "--range", "1024", "--threads", "1", "--out", out.string()};
  }
};

// Starts vora-cli with its output streams on /dev/null.
pid_t Start(std::vector<std::string> args) {
  args.insert(args.begin(), VORA_CLI_PATH);
  std::vector<char*> argv;
  for (std::string& word : args) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(VORA_CLI_PATH, argv.data());
    ::_exit(127);
  }
  return child;
}

bool HasTemporary(const std::filesystem::path& folder) {
  for (const std::string& name : FolderEntries(folder)) {
    if (name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

// Waits (at most 30 s) until the run has made its temporary files: it is then in the middle of its work.
bool WaitForTemporaries(const std::filesystem::path& folder) {
  for (int i = 0; i < 30000 && !HasTemporary(folder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return HasTemporary(folder);
}

TEST(CliFaultsTest, AnInterruptInTheMiddleOfARunRemovesItsTemporariesAndEndsTheRunBySignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir out;
    WriteBytes(out / "result.raw", {1, 2, 3});
    const LongPair pair(out.path());
    const pid_t child = Start(pair.args);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForTemporaries(out.path()));
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(FolderEntries(out.path()), (std::vector<std::string>{"result.raw"}));
    EXPECT_EQ(ReadBytes(out / "result.raw"), (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

TEST(CliFaultsTest, TheTemporariesOfARunKilledOutrightGoWithTheNextRunInThatFolder) {
  TempDir out;
  const LongPair pair(out.path());
  const pid_t child = Start(pair.args);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForTemporaries(out.path()));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(HasTemporary(out.path()));

  const RunResult next = RunProgram(VORA_CLI_PATH, {"estimate", SampleFile("right_320x240.png").string(),
                                                    SampleFile("left_320x240.png").string(), "--block", "8",
                                                    "--out", out.path().string()});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(FolderEntries(out.path()), (std::vector<std::string>{"disparity_result.png", "result.png"}));
}

// Beyond the file-size limit a write fails and says so; the process is not killed by SIGXFSZ.
TEST(CliFaultsTest, AFileLargerThanTheLimitFailsTheRunWithAMessage) {
  TempDir out;
  WriteBytes(out / "result.raw", {1, 2, 3});
  std::vector<std::uint8_t> pixels(1024 * 1024, 9);
  WriteBytes(out / "../fsize-left.raw", pixels);
  const RunResult run = RunProgram(
      "/usr/bin/prlimit", {"--fsize=100000", VORA_CLI_PATH, "estimate", (out / "../fsize-left.raw").string(),
                           (out / "../fsize-left.raw").string(), "--size", "1024x1024", "--block", "8", "--out",
                           out.path().string()});
  std::filesystem::remove(out / "../fsize-left.raw");
  EXPECT_EQ(run.exitCode, kExitFileError);
  EXPECT_EQ(run.err, "vora-cli: error: cannot write " + (out / "result.raw").string() +
                        ": File too large\nvora-cli: error: cannot write " + (out / "disparity_result.raw").string() +
                        ": File too large\n");
  EXPECT_EQ(FolderEntries(out.path()), (std::vector<std::string>{"result.raw"}));
  EXPECT_EQ(ReadBytes(out / "result.raw"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The real-data road on a disk that holds the two result files but not the PFM: no file is replaced.
TEST(CliFaultsTest, AFullDiskOnTheRealDataRoadLeavesEveryOldFile) {
  const test_support::SmallFilesystem disk(160);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  WriteBytes(disk / "result.png", {1});
  const RunResult run =
      RunProgram(VORA_CLI_PATH, {"estimate", SampleFile("right_320x240.png").string(),
                                 SampleFile("left_320x240.png").string(), "--block", "8", "--out",
                                 disk.path().string(), "--disparity-pfm", (disk / "d.pfm").string()});
  EXPECT_EQ(run.exitCode, kExitFileError);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vora-cli: error: cannot write " + (disk / "d.pfm").string() + ": No space left on device\n");
  EXPECT_EQ(FolderEntries(disk.path()), (std::vector<std::string>{"result.png"}));
  EXPECT_EQ(ReadBytes(disk / "result.png"), (std::vector<std::uint8_t>{1}));
}

// Standard output that cannot take the result: the run fails before any file is replaced; --help and
// --version fail too rather than exit 0 having printed nothing.
TEST(CliFaultsTest, AFullStandardOutputFailsTheRunAndLeavesTheOldFiles) {
  TempDir out;
  WriteBytes(out / "result.png", {1});
  const RunResult run = RunProgram(VORA_CLI_PATH,
                                   {"estimate", SampleFile("right_320x240.png").string(),
                                    SampleFile("left_320x240.png").string(), "--block", "8", "--out", out.path().string()},
                                   std::nullopt, "/dev/full");
  EXPECT_EQ(run.exitCode, kExitFileError);
  EXPECT_EQ(run.err, "vora-cli: error: cannot write the result to standard output\n");
  EXPECT_EQ(FolderEntries(out.path()), (std::vector<std::string>{"result.png"}));
  EXPECT_EQ(ReadBytes(out / "result.png"), (std::vector<std::uint8_t>{1}));

  for (const char* flag : {"--help", "--version"}) {
    const RunResult help = RunProgram(VORA_CLI_PATH, {flag}, std::nullopt, "/dev/full");
    EXPECT_EQ(help.exitCode, kExitFileError) << flag;
    EXPECT_EQ(help.err, "vora-cli: error: cannot write to standard output\n") << flag;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under an address-space limit a run either works or says it lacks memory, never aborts (a thread that
// cannot start is no failure), and a larger limit never fails where a smaller one worked.
TEST(CliFaultsTest, UnderAnAddressSpaceLimitARunWorksFromSomeLimitUpAndOtherwiseSaysWhy) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
  TempDir inputs;
  std::mt19937 random(3);
  std::vector<std::uint8_t> pixels(1024 * 1024);
  for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>(random());
  WriteBytes(inputs / "pair.raw", pixels);
  bool worked = false;
  for (int mebibytes = 16; mebibytes <= 256; mebibytes += 16) {
    SCOPED_TRACE(mebibytes);
    TempDir out;
    const RunResult run =
        RunProgram("/usr/bin/prlimit", {"--as=" + std::to_string(mebibytes << 20), VORA_CLI_PATH, "estimate",
                                        (inputs / "pair.raw").string(), (inputs / "pair.raw").string(), "--size",
                                        "1024x1024", "--block", "8", "--out", out.path().string()});
    if (run.exitCode == 0) {
      worked = true;
      continue;
    }
    EXPECT_FALSE(worked) << "failed at a larger limit than one that worked: " << run.err;
    EXPECT_EQ(run.exitCode, kExitFileError) << run.err;
    EXPECT_NE(run.err.find("vora-cli: error: not enough memory"), std::string::npos) << run.err;
    EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{});
  }
  EXPECT_TRUE(worked);
}

// Messages that name the fault as the user made it: the option misspelt, the sizes of the road the pair
// takes, the number as the file writes it.
TEST(CliMessagesTest, SayWhatIsWrongInTheUsersOwnTerms) {
  TempDir folder;
  WriteBytes(folder / "big.pgm", {'P', '2', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', '1', '2', '3', '4', '5', '6',
                                  '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '\n'});
  const std::string right = SampleFile("right_320x240.png").string();
  const std::string left = SampleFile("left_320x240.png").string();
  const std::string out = folder.path().string();
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {"a misspelt option, not the one it leaves missing", {"estimate", right, left, "--blok", "8"}, kExitUsage,
       "vora-cli: error: unknown option --blok (see vora-cli estimate --help)\n"},
      {"a misspelt command, not every word of the line", {"estimat", "--block", "8", right, left}, kExitUsage,
       "vora-cli: error: unknown command estimat: give estimate, psnr, eval or synthesize (see vora-cli --help)\n"},
      {"an option before any command", {"--blok", "8", "estimate", right, left}, kExitUsage,
       "vora-cli: error: unknown option --blok (see vora-cli --help)\n"},
      {"block 0 on the real-data road: that road's sizes", {"estimate", right, left, "--block", "0", "--out", out},
       kExitUsage, "vora-cli: error: block size 0 is not admissible; the admissible sizes are 1-320\n"},
      {"an empty colour range, refused before any work",
       {"estimate", right, left, "--block", "8", "--out", out, "--disparity-colour", (folder / "c.png").string(),
        "--colour-range", "5:5"},
       kExitUsage, "vora-cli: error: --colour-range: '5:5' is not a range: LO must be below HI (see vora-cli --help)\n"},
      {"a 20-digit sample, shown as written", {"psnr", (folder / "big.pgm").string(), (folder / "big.pgm").string()},
       kExitFileError,
       "vora-cli: error: " + (folder / "big.pgm").string() +
           " is a corrupt PGM/PPM file (a sample of 12345678901234567890 is above maxval 255)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RunResult run = RunVoraCli(Runner::kInProcess, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"big.pgm"});
  }
}

// psnr reads images as images: the sample raw pair as PNG files gives the raw files' PSNR, and PNG
// files of other sizes are measured, not their compressed bytes.
TEST(CliMessagesTest, PsnrReadsImageFilesAsImages) {
  TempDir folder;
  for (const char* name : {"right", "left"}) {
    const std::vector<std::uint8_t> raw = ReadBytes(SampleFile(std::string(name) + ".raw"));
    imageio::test::PngContent content{256, 256, PNG_COLOR_TYPE_GRAY, 8, false, {raw.begin(), raw.end()}, {}, {}};
    WriteBytes(folder / (std::string(name) + ".png"), imageio::test::MakePng(content));
  }
  const RunResult raw =
      RunVoraCli(Runner::kInProcess, {"psnr", SampleFile("right.raw").string(), SampleFile("left.raw").string()});
  const RunResult png =
      RunVoraCli(Runner::kInProcess, {"psnr", (folder / "right.png").string(), (folder / "left.png").string()});
  EXPECT_EQ(raw.exitCode, 0);
  EXPECT_EQ(png.exitCode, 0) << png.err;
  EXPECT_EQ(png.out, raw.out);
  EXPECT_EQ(png.err, "");

  const std::string right = SampleFile("right_320x240.png").string();
  const RunResult same = RunVoraCli(Runner::kInProcess, {"psnr", right, right});
  EXPECT_EQ(same.out, "inf\n");
  EXPECT_EQ(same.err, "");
  const RunResult sizes = RunVoraCli(Runner::kInProcess, {"psnr", right, (folder / "left.png").string()});
  EXPECT_EQ(sizes.exitCode, kExitUsage);
  EXPECT_EQ(sizes.err, "vora-cli: error: " + right + " is 320 x 240 pixels but " + (folder / "left.png").string() +
                           " is 256 x 256 pixels; both images need the same size\n");
}

}  // namespace
}  // namespace vora::cli
