// SPDX-License-Identifier: Apache-2.0
// A long session in one process: 1000 estimation runs, as the desktop program makes them one after the
// other, through every way a run can end (complete, refused, a result file that cannot be written). The
// process must hold no more memory at the end than after the first few runs. A leak of one plane per
// run would hold 64 MiB more after 1000; the margins are a small part of that.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "imageio/result_files.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "tests/common/memory_in_use.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

TEST(RepetitionTest, AThousandEstimationRunsHoldNoMoreMemory) {
  const test_support::TemporaryFolder folder;
  const auto store = std::make_unique<PlaneStore>();
  test_support::LoadPair(test_support::PatchyPair(5), *store);
  struct Run {
    int blockSize;
    bool intoMissingFolder;
  };
  // Sizes with and without an overhang, one block larger than the image, two refusals, and a run whose
  // files both fail.
  const Run cycle[] = {{16, false}, {3, false}, {257, false}, {0, false}, {21, false}, {8, true}};
  const auto run = [&](int i) {
    const Run& r = cycle[static_cast<std::size_t>(i) % std::size(cycle)];
    const EstimationReport report =
        RunEstimation(*store, r.blockSize, r.intoMissingFolder ? folder / "missing" : folder.path());
    const bool refused = r.blockSize == 0 || r.blockSize == 21;
    return report.refused() == refused && report.unwritten.size() == (r.intoMissingFolder ? 2u : 0u);
  };

  for (int i = 0; i < 12; ++i) ASSERT_TRUE(run(i)) << "run " << i;  // one-time allocations happen here
  const std::size_t heapBefore = test_support::HeapBytesInUse();
  const std::size_t residentBefore = test_support::ResidentBytes();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(run(i)) << "run " << i;
  const std::size_t heapAfter = test_support::HeapBytesInUse();
  const std::size_t residentAfter = test_support::ResidentBytes();

  std::printf("heap in use: %zu -> %zu bytes; resident: %zu -> %zu bytes\n", heapBefore, heapAfter,
              residentBefore, residentAfter);
  RecordProperty("heap_before", std::to_string(heapBefore));
  RecordProperty("heap_after", std::to_string(heapAfter));
  RecordProperty("resident_before", std::to_string(residentBefore));
  RecordProperty("resident_after", std::to_string(residentAfter));
  EXPECT_LT(heapAfter, heapBefore + kMiB);
  if (!test_support::kUnderAddressSanitizer) {
    EXPECT_LT(residentAfter, residentBefore + 16 * kMiB);
  }
  EXPECT_EQ(folder.Entries(), (std::vector<std::filesystem::path>{DISPARITY_RESULT_FILE, RESULT_FILE}));
}

}  // namespace
}  // namespace vora
