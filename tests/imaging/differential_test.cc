// SPDX-License-Identifier: Apache-2.0
// The shipped estimation against the literal reference: same disparities, same planes, same files,
// for every admissible block size on a few pairs and a spread of sizes on the others, with each search
// kernel this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/search_kernels.h"
#include "tests/common/literal_reference.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using test_support::FileBytes;
using test_support::StereoPair;
using test_support::TemporaryFolder;

const StereoPair& PairNamed(const std::string& name) {
  static const std::map<std::string, StereoPair> pairs = [] {
    std::map<std::string, StereoPair> byName;
    for (StereoPair& pair : test_support::StandardPairs()) byName.emplace(pair.name, std::move(pair));
    return byName;
  }();
  return pairs.at(name);
}

// One side of the comparison: a store with the pair and a recognisable disparity and ivr plane, a
// disparity matrix of a value no search writes, and a folder for the files.
struct Side {
  explicit Side(const StereoPair& pair) {
    test_support::LoadPair(pair, store);
    std::fill(store.disparity().begin(), store.disparity().end(), 0x33);
    std::fill(store.ivr().begin(), store.ivr().end(), 0x44);
  }
  PlaneStore store;
  IntMatrix disparity = test_support::FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, 999);
  TemporaryFolder folder;
};

class DifferentialTest : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(DifferentialTest, ShippedEstimationEqualsTheLiteralOne) {
  const auto& [name, block] = GetParam();
  const StereoPair& pair = PairNamed(name);
  const IntMatrix right = test_support::MatrixOf(pair.right);
  const IntMatrix left = test_support::MatrixOf(pair.left);

  Side literal(pair);
  test_support::LiteralEstimate(right, left, literal.disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                                SEARCH_RANGE, literal.store, literal.folder.path());
  // Every search kernel this processor runs, not only the one the program would pick.
  for (const detail::BlockRowKernel& kernel : detail::SupportedKernels()) {
    const detail::KernelOverride use(kernel);
    Side shipped(pair);
    const EstimationReport report =
        EstimateDisparity(right, left, shipped.disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                          SEARCH_RANGE, shipped.store, shipped.folder.path());
    ASSERT_TRUE(report.ok()) << kernel.name;
    ASSERT_EQ(shipped.disparity, literal.disparity) << kernel.name;
    EXPECT_TRUE(std::ranges::equal(shipped.store.bytes(), literal.store.bytes())) << kernel.name;
    for (const char* file : {RESULT_FILE, DISPARITY_RESULT_FILE}) {
      EXPECT_EQ(FileBytes(shipped.folder / file), FileBytes(literal.folder / file))
          << kernel.name << ", " << file;
    }
  }
}

std::string Name(const ::testing::TestParamInfo<DifferentialTest::ParamType>& info) {
  return std::get<0>(info.param) + "_block" + std::to_string(std::get<1>(info.param));
}

// Every size where a fault in the overhang, the tail columns or the tie-breaking could show.
INSTANTIATE_TEST_SUITE_P(EverySize, DifferentialTest,
                         ::testing::Combine(::testing::Values("random", "patchy", "periodic"),
                                            ::testing::ValuesIn(AdmissibleBlockSizes())),
                         Name);

INSTANTIATE_TEST_SUITE_P(SpreadOfSizes, DifferentialTest,
                         ::testing::Combine(::testing::Values("uniform", "shifted", "smooth"),
                                            ::testing::Values(1, 2, 3, 7, 16, 20, 27, 45, 64, 90, 128, 136,
                                                              256, 272)),
                         Name);

}  // namespace
}  // namespace vora
