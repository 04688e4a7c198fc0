// SPDX-License-Identifier: Apache-2.0
// The library's rows of the bad-input table: a bad input on the road both programs take (raw files read
// into a store, RunEstimation with a block size, the two result files) and what the caller gets back to
// tell the user: an error with a reason, a plane left as it was, the other file and the planes still
// right, nothing half-written. vora-cli and the desktop program run the same rows through their own
// front ends (tests/cli/bad_input_test.cc, tests/app/bad_input_test.cc). The reader's own cases (a FIFO,
// a file without read permission, the lengths around a plane) are in raw_file_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "imageio/raw_file.h"
#include "tests/common/small_filesystem.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using test_support::FileBytes;
using test_support::TemporaryFolder;

constexpr std::uint64_t kPlane = PLANE_BYTES;

std::vector<std::uint8_t> Bytes(ConstPlaneSpan plane) { return {plane.begin(), plane.end()}; }

void WriteFile(const std::filesystem::path& path, std::uint64_t length, std::uint8_t fill = 0x77) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::vector<char> bytes(length, static_cast<char>(fill));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A store with a right image of 0x5A, a textured left image, and disparity and ivr planes that any
// write would change.
void Prepare(PlaneStore& store) {
  std::fill(store.right().begin(), store.right().end(), 0x5A);
  const ImagePlane left = test_support::RandomTexture(21);
  std::copy(left.begin(), left.end(), store.left().begin());
  std::fill(store.disparity().begin(), store.disparity().end(), 0xD1);
  std::fill(store.ivr().begin(), store.ivr().end(), 0x1F);
}

// Every row: the file is read into the right plane as ReadRawImage promises, or refused with a reason
// and the plane kept; either way the run that follows completes and writes both files whole.
TEST(BadInputTest, ImageFilesAreReadAsFarAsTheyGoOrRefusedWithAReason) {
  const TemporaryFolder folder;
  struct Case {
    const char* reason;
    std::function<std::filesystem::path()> make;
    std::errc error;  // std::errc() when the file reads
    std::uint64_t bytesRead;
    bool longer;
  };
  const Case cases[] = {
      {"missing", [&] { return folder / "missing.raw"; }, std::errc::no_such_file_or_directory, 0, false},
      {"a folder",
       [&] {
         std::filesystem::create_directory(folder / "folder.raw");
         return folder / "folder.raw";
       },
       std::errc::is_a_directory, 0, false},
      // Permission bits do not stop root, which runs the tests in CI; a path through a regular file
      // cannot be opened by anyone.
      {"unreadable: a path through a regular file",
       [&] {
         WriteFile(folder / "plain", 10);
         return folder / "plain" / "x.raw";
       },
       std::errc::not_a_directory, 0, false},
      {"empty",
       [&] {
         WriteFile(folder / "empty.raw", 0);
         return folder / "empty.raw";
       },
       std::errc(), 0, false},
      {"one byte",
       [&] {
         WriteFile(folder / "one.raw", 1);
         return folder / "one.raw";
       },
       std::errc(), 1, false},
      {"one byte short",
       [&] {
         WriteFile(folder / "short.raw", kPlane - 1);
         return folder / "short.raw";
       },
       std::errc(), kPlane - 1, false},
      {"one byte long",
       [&] {
         WriteFile(folder / "long.raw", kPlane + 1);
         return folder / "long.raw";
       },
       std::errc(), kPlane, true},
      // Equal to a plane in its low 32 bits: a length kept in 32 bits would pass for a plane.
      {"a plane and 4 GiB, sparse",
       [&] {
         WriteFile(folder / "huge.raw", kPlane);
         std::filesystem::resize_file(folder / "huge.raw", kPlane + (std::uint64_t{1} << 32));
         return folder / "huge.raw";
       },
       std::errc(), kPlane, true},
      {"a device that never ends", [] { return std::filesystem::path("/dev/zero"); }, std::errc(), kPlane,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::filesystem::path path = c.make();
    PlaneStore store;
    Prepare(store);
    const std::vector<std::uint8_t> left = Bytes(store.left());

    const RawReadResult read = ReadRawImage(path, store.right());
    if (c.error == std::errc()) {
      EXPECT_TRUE(read) << read.error().message;
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().system, c.error) << read.error().message;
      EXPECT_FALSE(read.error().message.empty());
    }
    EXPECT_EQ(read ? read->bytesRead : 0u, c.bytesRead);
    EXPECT_EQ(read && read->longer, c.longer);
    const std::uint8_t expectedPrefix = path == "/dev/zero" ? 0 : 0x77;
    for (std::size_t k = 0; k < kPlane; ++k)
      ASSERT_EQ(store.right()[k], k < (read ? read->bytesRead : 0u) ? expectedPrefix : 0x5A) << "plane byte " << k;

    const std::filesystem::path out = folder / "out";
    std::filesystem::create_directory(out);
    ASSERT_TRUE(RunEstimation(store, 16, out).ok());
    EXPECT_EQ(Bytes(store.left()), left);
    EXPECT_EQ(FileBytes(out / RESULT_FILE), Bytes(store.ivr()));
    EXPECT_EQ(FileBytes(out / DISPARITY_RESULT_FILE), Bytes(store.disparity()));
    std::filesystem::remove_all(out);
  }
}

// RunEstimation refuses on its own before the three matrices are made; these rows go through that door.
TEST(BadInputTest, BlockSizesOutsideTheAdmissibleOnesTouchNothingAnd257Runs) {
  struct Case {
    int blockSize;
    bool runs;
  };
  const Case cases[] = {
      {0, false},
      {-8, false},
      {21, false},
      {50, false},
      {273, false},
      {std::numeric_limits<int>::max(), false},
      {std::numeric_limits<int>::min(), false},
      {257, true},  // one block larger than the image: admissible, and it renders nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockSize);
    const TemporaryFolder folder;
    PlaneStore store;
    Prepare(store);
    const std::vector<std::uint8_t> before(store.bytes().begin(), store.bytes().end());

    const EstimationReport report = RunEstimation(store, c.blockSize, folder.path());
    EXPECT_EQ(report.refused(), !c.runs);
    EXPECT_EQ(IsAdmissibleBlockSize(c.blockSize), c.runs);
    EXPECT_TRUE(report.unwritten.empty());
    // 257 renders a grid of 0 blocks, so no plane changes either; only the files differ.
    EXPECT_TRUE(std::ranges::equal(store.bytes(), before));
    if (c.runs) {
      EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{DISPARITY_RESULT_FILE, RESULT_FILE}));
      EXPECT_EQ(FileBytes(folder / RESULT_FILE), Bytes(store.ivr()));
      EXPECT_EQ(FileBytes(folder / DISPARITY_RESULT_FILE), Bytes(store.disparity()));
    } else {
      EXPECT_TRUE(folder.Entries().empty());
    }
  }
}

struct Unwritten {
  std::filesystem::path path;
  std::errc error;
};

void ExpectUnwritten(const EstimationReport& report, const std::vector<Unwritten>& expected) {
  ASSERT_EQ(report.unwritten.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.unwritten[i].path, expected[i].path);
    EXPECT_EQ(report.unwritten[i].error, expected[i].error) << report.unwritten[i].error.message();
    EXPECT_FALSE(report.unwritten[i].error.message().empty());
  }
}

// The planes of a complete run on a store prepared as above, for comparison.
std::unique_ptr<const PlaneStore> CompleteRun() {
  auto store = std::make_unique<PlaneStore>();
  Prepare(*store);
  const TemporaryFolder folder;
  EXPECT_TRUE(RunEstimation(*store, 16, folder.path()).ok());
  return store;
}

// Root writes through permission bits, so a folder that refuses writes to everyone is one that is gone,
// or a path through a regular file. The failure names each file that was not written; the other file is
// whole, the planes are complete, and nothing else is left in the folder.
TEST(BadInputTest, ResultFilesThatCannotBeWrittenAreNamedAndTheRestIsComplete) {
  const std::unique_ptr<const PlaneStore> expected = CompleteRun();
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  struct Case {
    const char* reason;
    // Makes the situation in `folder` and returns the output folder to pass.
    std::function<std::filesystem::path(const TemporaryFolder& folder)> make;
    std::vector<std::string> unwritten;  // the result files that fail, in write order
    std::errc error;
    std::vector<std::filesystem::path> left;  // what the folder holds afterwards
  };
  const Case cases[] = {
      {"the output folder was removed",
       [](const TemporaryFolder& folder) { return folder / "gone"; },
       {RESULT_FILE, DISPARITY_RESULT_FILE},
       std::errc::no_such_file_or_directory,
       {}},
      {"the working folder was removed while the program stood in it",
       [](const TemporaryFolder& folder) {
         std::filesystem::create_directory(folder / "cwd");
         std::filesystem::current_path(folder / "cwd");
         std::filesystem::remove(folder / "cwd");
         return std::filesystem::path();  // the relative names, as the desktop program writes them
       },
       {RESULT_FILE, DISPARITY_RESULT_FILE},
       std::errc::no_such_file_or_directory,
       {}},
      {"the output folder is a regular file",
       [](const TemporaryFolder& folder) {
         WriteFile(folder / "plain", 3);
         return folder / "plain";
       },
       {RESULT_FILE, DISPARITY_RESULT_FILE},
       std::errc::not_a_directory,
       {"plain"}},
      {"disparity_result.raw is a folder",
       [](const TemporaryFolder& folder) {
         std::filesystem::create_directories(folder / DISPARITY_RESULT_FILE);
         WriteFile(folder / DISPARITY_RESULT_FILE / "keep", 5);
         return folder.path();
       },
       {DISPARITY_RESULT_FILE},
       std::errc::is_a_directory,
       {DISPARITY_RESULT_FILE, RESULT_FILE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const TemporaryFolder folder;
    const std::filesystem::path out = c.make(folder);
    PlaneStore store;
    Prepare(store);

    const EstimationReport report = RunEstimation(store, 16, out);
    std::filesystem::current_path(workingFolder);

    EXPECT_FALSE(report.refused());
    std::vector<Unwritten> unwritten;
    for (const std::string& name : c.unwritten) unwritten.push_back({out / name, c.error});
    ExpectUnwritten(report, unwritten);
    EXPECT_TRUE(std::ranges::equal(store.bytes(), expected->bytes()));
    EXPECT_EQ(folder.Entries(), c.left);
    for (const auto& [name, plane] :
         {std::pair{RESULT_FILE, expected->plane(PlaneStore::kIvr)},
          std::pair{DISPARITY_RESULT_FILE, expected->plane(PlaneStore::kDisparity)}}) {
      if (std::ranges::find(c.unwritten, name) == c.unwritten.end()) {
        EXPECT_EQ(FileBytes(out / name), Bytes(plane)) << name;
      }
    }
    if (std::filesystem::exists(folder / DISPARITY_RESULT_FILE / "keep")) {
      EXPECT_EQ(FileBytes(folder / DISPARITY_RESULT_FILE / "keep"), std::vector<std::uint8_t>(5, 0x77));
    }
  }
}

// 96 KiB hold one result file (64 KiB) but not a second: the second write fails with "no space", its
// temporary file is removed, and the old file of that name is kept as it was.
TEST(BadInputTest, AFullDiskFailsTheFileThatDoesNotFitAndKeepsItsOldVersion) {
  const test_support::SmallFilesystem disk(96);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  WriteFile(disk / DISPARITY_RESULT_FILE, 10, 0x33);
  const std::unique_ptr<const PlaneStore> expected = CompleteRun();
  PlaneStore store;
  Prepare(store);

  const EstimationReport report = RunEstimation(store, 16, disk.path());

  ExpectUnwritten(report, {{disk / DISPARITY_RESULT_FILE, std::errc::no_space_on_device}});
  EXPECT_TRUE(std::ranges::equal(store.bytes(), expected->bytes()));
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path()))
    entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::filesystem::path>{DISPARITY_RESULT_FILE, RESULT_FILE}));
  EXPECT_EQ(FileBytes(disk / RESULT_FILE), Bytes(expected->plane(PlaneStore::kIvr)));
  EXPECT_EQ(FileBytes(disk / DISPARITY_RESULT_FILE), std::vector<std::uint8_t>(10, 0x33));
}

}  // namespace
}  // namespace vora
