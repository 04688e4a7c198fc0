// SPDX-License-Identifier: Apache-2.0
// The estimation under a RunControl: the progress counts the block rows one by one in order on any
// number of threads, the result is the run's without a control, and a stop leaves the store's outputs
// as they were, for either reference and for the search without byte rows.
#include "imaging/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/block_search.h"
#include "imaging/stereo.h"

namespace vora {
namespace {

// Runs the same estimation on stores built from equal seeds and compares what is left in them.
// RandomStore fills the two input planes with random bytes and the two output planes with
// constants, so two calls with the same arguments give equal stores, and any write to an output is
// likely to show. A RunControl is built around a progress callback and handed over by pointer
// through the options or as an argument; the callback records the counts and, in the stop tests,
// asks for the stop itself.
ImageStore RandomStore(int rows, int columns, std::uint32_t seed) {
  ImageStore store(rows, columns);
  std::mt19937 random(seed);
  // The generator yields 32 bits; the shift keeps the top eight.
  for (std::uint8_t& v : store.right()) v = std::uint8_t(random() >> 24);
  for (std::uint8_t& v : store.left()) v = std::uint8_t(random() >> 24);
  std::fill(store.disparity().begin(), store.disparity().end(), std::uint8_t{7});
  std::fill(store.ivr().begin(), store.ivr().end(), std::uint8_t{9});
  return store;
}

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> plane) { return {plane.begin(), plane.end()}; }

TEST(RunControlTest, CountsEveryBlockRowInOrderAndChangesNoResult) {
  for (int threads : {1, 4}) {
    for (ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
      SCOPED_TRACE(threads);
      ImageStore plain = RandomStore(200, 150, 1);
      // A second store is needed because EstimateStereo writes its outputs into the one it is
      // given.
      ImageStore controlled = RandomStore(200, 150, 1);
      StereoOptions options;
      options.blockSize = 8;
      options.range = 24;
      options.reference = side;
      options.threads = threads;
      // Runs before options.control is set below, so this is the result without a control.
      const StereoResult expected = EstimateStereo(plain, options);
      std::vector<std::int64_t> seen;
      std::int64_t totals = 0;
      // The callback appends to a plain vector without a lock, so with four threads the test
      // relies on the calls not overlapping.
      RunControl control([&](std::int64_t done, std::int64_t total) {
        seen.push_back(done);
        totals = total;
      });
      options.control = &control;
      const StereoResult result = EstimateStereo(controlled, options);
      EXPECT_FALSE(result.cancelled);
      EXPECT_EQ(totals, 25);  // ceil(200 / 8) block rows
      ASSERT_EQ(seen.size(), 25u);
      for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::int64_t(i) + 1);
      EXPECT_EQ(result.blocks, expected.blocks);
      EXPECT_EQ(Bytes(controlled.ivr()), Bytes(plain.ivr()));
    }
  }
}

TEST(RunControlTest, AStopLeavesTheStoreAsItWas) {
  struct Case {
    const char* name;
    int rows, columns, blockSize;
    ReferenceSide side;
  };
  const Case cases[] = {
      {"byte rows", 240, 160, 8, ReferenceSide::kRight},
      {"left reference", 240, 160, 8, ReferenceSide::kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageStore store = RandomStore(c.rows, c.columns, 2);
    // The same seed rebuilds the starting state, which serves as the expected state after the
    // stop.
    const ImageStore before = RandomStore(c.rows, c.columns, 2);
    StereoOptions options;
    options.blockSize = c.blockSize;
    options.range = 16;
    options.reference = c.side;
    options.threads = 2;
    std::int64_t last = 0;
    // The callback needs the control it is being passed to, so it goes through this pointer, which
    // must be set before the run starts; the first call would otherwise dereference null.
    RunControl* self = nullptr;
    RunControl control([&](std::int64_t done, std::int64_t) {
      last = done;
      if (done == 1) self->RequestStop();
    });
    self = &control;
    options.control = &control;
    const StereoResult result = EstimateStereo(store, options);
    EXPECT_TRUE(result.cancelled);
    EXPECT_LE(last, 2);  // the row that asked, and at most the one the other thread had begun
    // All four planes are compared, the inputs as well as the outputs.
    for (int plane = 0; plane < 4; ++plane)
      EXPECT_EQ(Bytes(store.plane(ImageStore::Plane(plane))), Bytes(before.plane(ImageStore::Plane(plane)))) << plane;
  }
}

TEST(RunControlTest, TheSearchWithoutByteRowsStopsToo) {
  const ImageStore store = RandomStore(40, 30, 3);
  IntMatrix disparity(8, 6);
  // -999 marks an entry the search has not written.
  for (int p = 0; p < 8; ++p) std::fill(disparity[p], disparity[p] + 6, -999);
  RunControl* self = nullptr;
  std::int64_t total = 0;
  RunControl control([&](std::int64_t done, std::int64_t all) {
    total = all;
    if (done == 1) self->RequestStop();
  });
  self = &control;
  // Images of 40 x 30 in blocks of 5 make 8 x 6 = 48 blocks, the size of the matrix. Results go
  // straight into that matrix, so a stop keeps what was already found.
  detail::SearchGreyDisparitiesInPlace(store.right(), store.left(), 40, 30, 5, 8, disparity, 1, std::nullopt, &control);
  EXPECT_EQ(total, 48);  // its units are blocks
  int written = 0;
  for (int p = 0; p < 8; ++p) written += int(std::count_if(disparity[p], disparity[p] + 6, [](int d) { return d != -999; }));
  // The stop is asked for when the first block is reported, and no second block may be written
  // after it.
  EXPECT_EQ(written, 1);
}

}  // namespace
}  // namespace vora
