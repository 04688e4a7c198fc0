// SPDX-License-Identifier: Apache-2.0
#include "imageio/raw_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using test_support::FileBytes;
using test_support::RandomTexture;
using test_support::TemporaryFolder;

// The stream closes when the function returns, so a caller can read the file back in its next
// statement. Truncation makes the content exactly these bytes, whatever the file held before.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes depend only on their index, so a test can call this again for the expected content
// instead of keeping a copy. As 13 is odd, 256 successive bytes are all different, and data
// shifted by a few places does not match. Byte 0 is 5, byte 1 is 18, and byte 20 is 265 - 256 = 9.
std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(k * 13 + 5);
  return bytes;
}

// A plane of one known value, used before a read to reveal which bytes were changed and after it
// as the expected result.
ImagePlane Filled(std::uint8_t value) {
  ImagePlane plane;
  plane.fill(value);
  return plane;
}

// Runs `body` as an unprivileged user, so that permission bits apply even when the tests run as root
// (root reads and writes through them). The body's return value is the child's verdict.
::testing::AssertionResult AsUnprivilegedUser(const std::function<bool()>& body) {
  // Without root the permission bits already apply, so the body runs in this process and no child
  // is needed.
  if (geteuid() != 0) {
    return body() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the check failed";
  }
  // The user is looked up before the fork, so that a missing account is reported by the test
  // process itself.
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return ::testing::AssertionFailure() << "no user 'nobody' to drop to";
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first: once the user id is dropped, the process no longer has the
    // right to change its group. The body runs only if both calls succeed.
    const bool dropped = setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
    // The child must not return into the test, where it would run the rest of it a second time.
    // _exit also skips the exit handlers and stream buffers inherited from the parent.
    _exit(dropped && body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the check failed in the unprivileged child";
}

TEST(ReadRawImageTest, TakesThePrefixOfAnyLength) {
  struct Case {
    const char* name;
    std::size_t fileLength;
    std::uint64_t bytesRead;
    bool longer;
  };
  // The lengths lie on both sides of one plane. bytesRead stops at PLANE_BYTES, and longer tells
  // whether at least one more byte followed, which separates an exact file from one that was cut.
  const Case cases[] = {
      {"empty file changes nothing", 0, 0, false},
      {"100 bytes change plane bytes 0..99 only", 100, 100, false},
      {"one byte short", PLANE_BYTES - 1, PLANE_BYTES - 1, false},
      {"exactly one plane", PLANE_BYTES, PLANE_BYTES, false},
      {"one byte long", PLANE_BYTES + 1, PLANE_BYTES, true},
      {"100 bytes long: the first 65536 count", PLANE_BYTES + 100, PLANE_BYTES, true},
  };
  const TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> content = Pattern(c.fileLength);
    WriteBytes(folder / "image.raw", content);
    // 0xEE marks the bytes that the read leaves alone, which a plane of zeros could not tell from
    // bytes cleared by mistake.
    ImagePlane plane = Filled(0xEE);
    const RawReadResult result = ReadRawImage(folder / "image.raw", plane);
    EXPECT_TRUE(result);
    EXPECT_EQ(result->bytesRead, c.bytesRead);
    EXPECT_EQ(result->longer, c.longer);
    for (std::size_t k = 0; k < plane.size(); ++k) {
      // With 100 bytes, byte 99 must be 99 * 13 + 5 = 1292, which is 12 modulo 256, and byte 100
      // must still be 0xEE. The assert stops at the first difference instead of reporting
      // thousands.
      ASSERT_EQ(plane[k], k < c.bytesRead ? content[k] : 0xEE) << "plane byte " << k;
    }
  }
}

// A writer blocked in open() waits for a reader; if the read under test never opened the FIFO, this
// opens and closes it once so that the writer thread can end and the test can report the failure.
void ReleaseWriter(const std::filesystem::path& fifo, const RawReadResult& result) {
  // A successful read has opened the FIFO, so the writer is no longer waiting.
  if (result) return;
  // O_NONBLOCK lets this open return at once even if no writer has arrived, while still waking one
  // that is blocked.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

TEST(ReadRawImageTest, UnreadableSourcesReportAnErrorAndLeaveThePlane) {
  const TemporaryFolder folder;
  std::filesystem::create_directory(folder / "a folder.raw");
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::errc error;
  };
  // Each path has its own system error. In the last one /dev/null is used as if it were a folder,
  // which gives "not a directory" rather than "no such file".
  const Case cases[] = {
      {"missing file", folder / "missing.raw", std::errc::no_such_file_or_directory},
      {"a directory", folder / "a folder.raw", std::errc::is_a_directory},
      {"below a regular file", "/dev/null/image.raw", std::errc::not_a_directory},
  };
  for (const Case& c : cases) {
    ImagePlane plane = Filled(0x5A);
    const RawReadResult result = ReadRawImage(c.path, plane);
    EXPECT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().system, c.error) << c.name << ": " << result.error().message;
    // The message is the system's text alone and does not contain the path.
    EXPECT_EQ(result.error().message, result.error().system.message()) << c.name;
    EXPECT_EQ(plane, Filled(0x5A)) << c.name;
  }
}

TEST(ReadRawImageTest, FileWithoutReadPermissionIsAnError) {
  const TemporaryFolder folder;
  WriteBytes(folder / "secret.raw", Pattern(PLANE_BYTES));
  // This replaces the whole mode, leaving the owner only the right to write, so neither the owner
  // nor another ordinary user can read the file.
  std::filesystem::permissions(folder / "secret.raw", std::filesystem::perms::owner_write);
  const std::filesystem::path path = folder / "secret.raw";
  EXPECT_TRUE(AsUnprivilegedUser([&] {
    ImagePlane plane = Filled(1);
    const RawReadResult result = ReadRawImage(path, plane);
    // The verdict is one bool because the body may run in a forked child, where a failed EXPECT
    // would be lost to the parent's test.
    return !result && result.error().system == std::errc::permission_denied && plane == Filled(1);
  }));
}

TEST(ReadRawImageTest, EndlessSourcesStopAfterOnePlane) {
  // The start value differs from the zeros of the source, so the final comparison proves that the
  // whole plane was written.
  ImagePlane plane = Filled(9);
  const RawReadResult zeros = ReadRawImage("/dev/zero", plane);
  EXPECT_TRUE(zeros);
  EXPECT_EQ(zeros->bytesRead, static_cast<std::uint64_t>(PLANE_BYTES));
  EXPECT_TRUE(zeros->longer);
  EXPECT_EQ(plane, Filled(0));
}

// A writer that never stops: the read must return after PLANE_BYTES + 1 bytes and close the pipe,
// which then ends the writer.
TEST(ReadRawImageTest, FifoWithAnEndlessWriter) {
  const TemporaryFolder folder;
  const std::filesystem::path fifo = folder / "pipe.raw";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // When the reader closes the pipe, the next write raises SIGPIPE, which by default would kill
  // the whole test program. Ignored, it makes write return -1, and that ends the writer's loop.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // Opening a FIFO blocks until the other end is opened too, so the writer and the reader need
  // separate threads.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    const std::vector<std::uint8_t> chunk(4096, 0x42);
    while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
    }
    if (fd >= 0) close(fd);
  });
  ImagePlane plane{};
  const RawReadResult result = ReadRawImage(fifo, plane);
  // This must come before the join: if the read never opened the FIFO, the writer would wait
  // forever and so would the join.
  ReleaseWriter(fifo, result);
  writer.join();
  // The old handler comes back only after the join, because until then the writer may still hit
  // the closed pipe.
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(result);
  EXPECT_EQ(result->bytesRead, static_cast<std::uint64_t>(PLANE_BYTES));
  EXPECT_TRUE(result->longer);
  EXPECT_EQ(plane, Filled(0x42));
}

TEST(ReadRawImageTest, FifoWithAShortWriter) {
  const TemporaryFolder folder;
  const std::filesystem::path fifo = folder / "pipe.raw";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    const std::vector<std::uint8_t> bytes = Pattern(100);
    if (fd < 0) return;
    // The close that follows is what the reader sees as the end of the file, which makes this a
    // short read of 100 bytes. The result of write is not checked here, since bytesRead shows it
    // below.
    [[maybe_unused]] const ssize_t written = write(fd, bytes.data(), bytes.size());
    close(fd);
  });
  ImagePlane plane = Filled(0xEE);
  const RawReadResult result = ReadRawImage(fifo, plane);
  ReleaseWriter(fifo, result);
  writer.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(result->bytesRead, 100u);
  EXPECT_FALSE(result->longer);
  EXPECT_TRUE(std::equal(plane.begin(), plane.begin() + 100, Pattern(100).begin()));
  EXPECT_EQ(plane[100], 0xEE);
}

TEST(ReadRawImageTest, StreamForm) {
  const std::vector<std::uint8_t> content = Pattern(100);
  std::istringstream in(std::string(content.begin(), content.end()));
  ImagePlane plane = Filled(3);
  const RawReadResult result = ReadRawImage(in, plane);
  EXPECT_TRUE(result);
  EXPECT_EQ(result->bytesRead, 100u);
  EXPECT_EQ(plane[99], content[99]);
  EXPECT_EQ(plane[100], 3);

  // The stream holds data but has already failed. That must be an error, unlike an empty file,
  // which reads successfully as 0 bytes.
  std::istringstream failed("data");
  failed.setstate(std::ios::failbit);
  ImagePlane untouched = Filled(3);
  EXPECT_FALSE(ReadRawImage(failed, untouched));
  EXPECT_EQ(untouched, Filled(3));
}

TEST(WriteRawImageTest, RoundTripIsByteIdentical) {
  const TemporaryFolder folder;
  const ImagePlane original = RandomTexture(11);
  WriteBytes(folder / "in.raw", std::vector<std::uint8_t>(original.begin(), original.end()));
  ImagePlane plane{};
  ASSERT_TRUE(ReadRawImage(folder / "in.raw", plane));
  ASSERT_TRUE(WriteRawImage(folder / "out.raw", plane));
  EXPECT_EQ(FileBytes(folder / "out.raw"), FileBytes(folder / "in.raw"));
  EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{"in.raw", "out.raw"}));
}

TEST(WriteRawImageTest, ReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
  const TemporaryFolder folder;
  // The old file is 500 bytes longer than a plane, so a write over it without truncation would
  // leave a tail that the comparison finds.
  WriteBytes(folder / "result.raw", Pattern(PLANE_BYTES + 500));
  const ImagePlane plane = RandomTexture(12);
  ASSERT_TRUE(WriteRawImage(folder / "result.raw", plane));
  EXPECT_EQ(FileBytes(folder / "result.raw"), std::vector<std::uint8_t>(plane.begin(), plane.end()));
  EXPECT_EQ(folder.Entries(), std::vector<std::filesystem::path>{"result.raw"});
}

TEST(WriteRawImageTest, RelativeNameLandsInTheCurrentFolder) {
  const TemporaryFolder folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is put back right after the write and
  // before the checks, so later tests are not affected. A bare name has no parent part, which the
  // writer has to cope with.
  std::filesystem::current_path(folder.path());
  const Status written = WriteRawImage("result.raw", RandomTexture(13));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(written);
  EXPECT_EQ(folder.Entries(), std::vector<std::filesystem::path>{"result.raw"});
}

TEST(WriteRawImageTest, FailuresReportAnErrorAndChangeNothing) {
  const TemporaryFolder folder;
  std::filesystem::create_directory(folder / "taken.raw");
  // The file inside lets the end of the test check that the directory in the way kept its content.
  WriteBytes(folder / "taken.raw" / "inside", Pattern(10));
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::errc error;
  };
  const Case cases[] = {
      {"missing folder", folder / "no such folder" / "result.raw", std::errc::no_such_file_or_directory},
      {"target is a directory", folder / "taken.raw", std::errc::is_a_directory},
  };
  for (const Case& c : cases) {
    const Status written = WriteRawImage(c.path, RandomTexture(14));
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().system, c.error) << c.name << ": " << written.error().message;
  }
  // Neither the missing folder nor a temporary file has appeared.
  EXPECT_EQ(folder.Entries(), std::vector<std::filesystem::path>{"taken.raw"});
  EXPECT_EQ(FileBytes(folder / "taken.raw" / "inside"), Pattern(10));
}

TEST(WriteRawImageTest, UnwritableFolderKeepsTheOldFile) {
  const TemporaryFolder folder;
  WriteBytes(folder / "result.raw", Pattern(77));
  using std::filesystem::perms;
  // Creating or renaming a file needs write permission on its folder, not on the file. Read and
  // execute stay set for everyone, so the other user can still reach the folder and the failure
  // comes from the write.
  std::filesystem::permissions(folder.path(), perms::owner_read | perms::owner_exec | perms::group_read |
                                                  perms::group_exec | perms::others_read |
                                                  perms::others_exec);
  const std::filesystem::path target = folder / "result.raw";
  EXPECT_TRUE(AsUnprivilegedUser(
      [&] {
        const Status written = WriteRawImage(target, RandomTexture(15));
        return !written && written.error().system == std::errc::permission_denied;
      }));
  // Checked in the test process, after the attempt has ended: the old 77 bytes are still there.
  EXPECT_EQ(FileBytes(target), Pattern(77));
  EXPECT_EQ(folder.Entries(), std::vector<std::filesystem::path>{"result.raw"});
}

TEST(WriteRawImageTest, StreamForm) {
  std::ostringstream out;
  const ImagePlane plane = RandomTexture(16);
  EXPECT_TRUE(WriteRawImage(out, plane));
  // The stream gets the plane's bytes and nothing else, with no header or trailer.
  EXPECT_EQ(out.str(), std::string(plane.begin(), plane.end()));

  std::ostringstream broken;
  // A stream that is already bad gives no system error of its own, so the writer reports it as
  // io_error.
  broken.setstate(std::ios::badbit);
  const Status written = WriteRawImage(broken, plane);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().system, std::errc::io_error);
}

}  // namespace
}  // namespace vora
