// SPDX-License-Identifier: Apache-2.0
// The matching costs' loops (matching_cost_loops.h) compiled for AVX2 and the population count.
#include "imaging/matching_cost.h"

#if defined(__x86_64__)

#define VORA_COST_NAMESPACE cost_avx2
#define VORA_COST_TARGET __attribute__((target("avx2,popcnt")))
#include "imaging/matching_cost_loops.h"

namespace vora {

CostKernel Avx2CostKernel() {
  return {"avx2", cost_avx2::CensusFeatureRow, cost_avx2::CensusCosts, cost_avx2::ByteCosts};
}

}  // namespace vora

#endif
