// SPDX-License-Identifier: Apache-2.0
// Inputs shared by the benchmarks of vora-bench: the sample pair, made once.
#pragma once

#include "data/sample_pair.h"

namespace vora::bench {

// The sample pair of data/right.raw and data/left.raw, computed on first use.
inline const sample::SamplePair& SamplePair() {
  static const sample::SamplePair pair = sample::MakeSamplePair();
  return pair;
}

}  // namespace vora::bench
