// SPDX-License-Identifier: Apache-2.0
// The field's pair sizes for the benchmarks of vora-bench: field_benchmark.cc runs EstimateStereo on them,
// stereo_bm_benchmark.cc OpenCV's StereoBM, and estimation_benchmark.cc prints the ratios.
#pragma once

#include <cstdint>

#include "tests/common/test_images.h"

namespace vora::bench {

struct FieldPair {
  const char* name;
  int rows;
  int columns;
  int range;
};

// 0: 1242 x 375 at range 128 (KITTI's size), 1: 2964 x 2000 at range 256 (Middlebury's).
const FieldPair& FieldPairs(int index);
inline constexpr int kFieldPairCount = 2;

// The pair's images, made on first use by the sample pair's generator: a background at S / 8 and a
// foreground rectangle at S / 2.
const test_support::SizedPair& FieldImages(int index);

// The absolute differences that the search of the pair at this block size makes: every block of the
// ceil(R/b) x ceil(C/b) grid, b x b pixels, at each of the 2S shifts.
double FieldAbsoluteDifferences(const FieldPair& pair, int block);

// Absolute differences that one of each search instruction makes: VPSADBW sums 32 bytes in four groups of
// eight, MPSADBW (256-bit) eight sums of four per 128-bit lane, VDBPSADBW eight sums of four per 128-bit
// lane of a 512-bit register.
inline constexpr double kVpsadbwDifferences = 32;
inline constexpr double kMpsadbwDifferences = 64;
inline constexpr double kVdbpsadbwDifferences = 128;

// The iterations of a BM_InstructionLimit benchmark each make this many instructions.
inline constexpr double kInstructionsPerIteration = 8.0 * (1 << 20);

}  // namespace vora::bench
