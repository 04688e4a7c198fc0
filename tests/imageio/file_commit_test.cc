// SPDX-License-Identifier: Apache-2.0
// The multi-file commit: all targets replaced or none, whichever step fails (a rename or a close made to
// fail through imaging/fault_seam.h, a target in a sticky folder that belongs to someone else); the
// replaced files' permissions kept and symbolic links written through; leftovers of runs that are gone
// cleaned up, and never a live run's.
#include "imageio/file_commit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageio/interrupts.h"
#include "imaging/fault_seam.h"
#include "tests/common/temporary_folder.h"

namespace vora::imageio {
namespace {

using test_support::FileBytes;
using test_support::TemporaryFolder;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void Put(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Text(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Three targets: a.txt and c.txt exist ("old a", "old c"), b.txt does not. The commit writes "new ...".
FileCommit::Failure CommitThree(const TemporaryFolder& folder) {
  FileCommit commit;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    const std::size_t i = commit.Add(folder / name);
    EXPECT_TRUE(commit.status(i));
    EXPECT_TRUE(commit.Write(i, Bytes(std::string("new ") + name[0])));
  }
  return commit.Commit();
}

TEST(FileCommitTest, ReplacesEveryTargetOrNoneWhicheverRenameFails) {
  for (const int failing : {0, 1, 2, 3}) {
    SCOPED_TRACE(failing);
    TemporaryFolder folder;
    Put(folder / "a.txt", "old a");
    Put(folder / "c.txt", "old c");
    InjectFault(Seam::kRename, failing, EIO);
    const FileCommit::Failure failure = CommitThree(folder);
    InjectFault(Seam::kRename, 0, 0);
    if (failing == 0) {
      EXPECT_FALSE(failure);
      EXPECT_EQ(Text(folder / "a.txt"), "new a");
      EXPECT_EQ(Text(folder / "b.txt"), "new b");
      EXPECT_EQ(Text(folder / "c.txt"), "new c");
      EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{"a.txt", "b.txt", "c.txt"}));
    } else {
      EXPECT_EQ(failure.status.error().system, std::errc::io_error);
      EXPECT_EQ(failure.target, folder / (std::string(1, static_cast<char>('a' + failing - 1)) + ".txt"));
      EXPECT_EQ(Text(folder / "a.txt"), "old a");
      EXPECT_EQ(Text(folder / "c.txt"), "old c");
      // b.txt was new: it is gone again, and nothing else is left.
      EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{"a.txt", "c.txt"}));
    }
  }
}

TEST(FileCommitTest, AFailedCloseFailsTheWriteAndLeavesNothing) {
  TemporaryFolder folder;
  Put(folder / "a.txt", "old a");
  {
    FileCommit commit;
    commit.Add(folder / "a.txt");
    InjectFault(Seam::kClose, 1, ENOSPC);
    const Status written = commit.Write(0, Bytes("new a"));
    InjectFault(Seam::kClose, 0, 0);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().system, std::errc::no_space_on_device);
  }
  EXPECT_EQ(Text(folder / "a.txt"), "old a");
  EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{"a.txt"}));
}

TEST(FileCommitTest, KeepsTheReplacedFilesModeAndWritesThroughASymbolicLink) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder / "real");
  Put(folder / "real" / "private.txt", "old");
  ::chmod((folder / "real" / "private.txt").c_str(), 0600);
  std::filesystem::create_symlink("real/private.txt", folder / "link.txt");
  FileCommit commit;
  commit.Add(folder / "link.txt");
  commit.Add(folder / "fresh.txt");
  ASSERT_TRUE(commit.Write(0, Bytes("new")));
  ASSERT_TRUE(commit.Write(1, Bytes("fresh")));
  ASSERT_FALSE(commit.Commit());

  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
  EXPECT_EQ(Text(folder / "real" / "private.txt"), "new");
  struct stat status {};
  ASSERT_EQ(::stat((folder / "real" / "private.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // A new file gets the default mode, whatever the umask makes of 0666.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat((folder / "fresh.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{"fresh.txt", "link.txt", "real"}));
}

// A sticky shared folder (as /tmp is) where one target belongs to another user: the commit refuses
// before it changes anything. Run as that other user (nobody, 65534) in a child, which needs root.
TEST(FileCommitTest, RefusesBeforeAnyChangeWhereOneTargetIsAnotherUsersInAStickyFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a child as another user (nobody)";
  TemporaryFolder folder;
  ::chmod(folder.path().c_str(), 01777);
  Put(folder / "a.txt", "old a");  // root's, like the folder
  Put(folder / "c.txt", "old c");
  ::chown((folder / "c.txt").c_str(), 65534, 65534);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int code = 0;
    {
      FileCommit commit;  // gone before _exit, with its temporary files
      for (const char* name : {"c.txt", "b.txt", "a.txt"}) {
        const std::size_t i = commit.Add(folder / name);
        if (!commit.status(i) || !commit.Write(i, Bytes("new"))) code = 3;
      }
      const FileCommit::Failure failure = commit.Commit();
      if (code == 0) {
        code = failure && failure.status.error().system == std::errc::operation_not_permitted &&
                       failure.target == folder / "a.txt"
                   ? 0
                   : 1;
      }
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as a.txt, EPERM; 2: no user nobody; 3: could not write";
  EXPECT_EQ(Text(folder / "a.txt"), "old a");
  EXPECT_EQ(Text(folder / "c.txt"), "old c");
  EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{"a.txt", "c.txt"}));
}

// What a run killed outright leaves (its temporaries, the backups of its commit) goes with the next
// commit in that folder; the files of a live process stay, and so does anything not named like ours.
TEST(FileCommitTest, TheNextCommitCleansUpAfterARunThatIsGone) {
  TemporaryFolder folder;
  // A process id that is no process: a child that has been reaped.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string live = std::to_string(::getppid());
  Put(folder / (".result.png.tmp-p" + dead + "-123-0"), "half");
  Put(folder / (".result.png.tmp-p" + live + "-123-0"), "being written");
  Put(folder / ".result.png.tmp-123-0", "an older run's, no owner");
  Put(folder / "disparity_result.png", "new");
  Put(folder / (".disparity_result.png.old-p" + dead + "-7-1"), "old");
  Put(folder / (".gone.png.old-p" + dead + "-7-2"), "moved aside");
  Put(folder / ".notes.tmp-pabc-1-2", "not ours");

  FileCommit commit;
  commit.Add(folder / "result.png");
  ASSERT_TRUE(commit.Write(0, Bytes("result")));
  ASSERT_FALSE(commit.Commit());

  EXPECT_EQ(folder.Entries(),
            (std::vector<std::filesystem::path>{".notes.tmp-pabc-1-2", ".result.png.tmp-123-0",
                                                ".result.png.tmp-p" + live + "-123-0", "disparity_result.png",
                                                "gone.png", "result.png"}));
  EXPECT_EQ(Text(folder / "gone.png"), "moved aside");
  EXPECT_EQ(Text(folder / "disparity_result.png"), "new");
}

}  // namespace
}  // namespace vora::imageio
