// SPDX-License-Identifier: Apache-2.0
// imaging/semi_global_avx2.cc over SIMDe's portable AVX2 (libsimde-dev), its path step renamed, and
// proven equal to the scalar step: so that the AVX2 path recurrence is tested on processors without
// AVX2 too.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>

#include "imaging/semi_global.h"

namespace vora {
std::uint16_t PathStepAvx2Emulated(const std::uint8_t* cost, const std::uint16_t* previous, std::uint16_t previousMin,
                                   std::uint16_t* out, std::uint16_t* sum, int count, int p1, int p2);
}  // namespace vora

#define VORA_AVX2
#define PathStepAvx2 PathStepAvx2Emulated
#include "imaging/semi_global_avx2.cc"
#undef PathStepAvx2

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vora {
namespace {

TEST(EmulatedPathStepTest, EqualsTheScalarStepOnEveryPath) {
  const PathKernel scalar{"scalar", PathStepScalar};
  const PathKernel emulated{"avx2-emulated", PathStepAvx2Emulated};
  const std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
  std::mt19937 random(3);
  for (const int count : {1, 15, 16, 17, 40}) {
    const int rows = 5;
    const int columns = 7;
    GreyImage reference(rows, columns);
    for (std::uint8_t& v : reference.values) v = static_cast<std::uint8_t>(random() % 5);
    std::vector<std::uint8_t> costs(static_cast<std::size_t>(rows) * columns * count);
    for (std::uint8_t& v : costs) v = static_cast<std::uint8_t>(random() % 9 == 0 ? 255 : random() % 64);
    for (const PathPenalties penalties : {PathPenalties{8, 32, false}, PathPenalties{4000, 4000, false},
                                          PathPenalties{3, 90, true}}) {
      EXPECT_EQ(AggregateVolume(costs, reference, count, penalties, eight, emulated, 1),
                AggregateVolume(costs, reference, count, penalties, eight, scalar, 1))
          << count << " shifts, P1 " << penalties.p1 << ", P2 " << penalties.p2;
    }
  }
}

}  // namespace
}  // namespace vora
