// SPDX-License-Identifier: Apache-2.0
// The real-data road at the field's sizes, and the floor the search instructions set.
//
//   BM_Field/pair:P/block:B/threads:T  EstimateStereo on pair P (0: 1242 x 375 at range 128, KITTI's size;
//                                      1: 2964 x 2000 at range 256, Middlebury's), block B, T threads (0:
//                                      one a core); counter ad_per_second, the search's absolute
//                                      differences (blocks x b x b x 2S) per second of the whole run
//   BM_InstructionLimit/NAME           one core issuing nothing but the search's SAD instruction NAME
//                                      (vpsadbw and mpsadbw for AVX2, vdbpsadbw for AVX-512BW where the
//                                      processor has it), independent ones back to back; counter
//                                      ad_per_second, its absolute differences per second: the floor
//                                      under the kernel that uses it
//
// The pairs are made here, at the start of the run, by the sample pair's generator (data/sample_pair.h),
// never committed.
// Each BM_Field run is checked after its loop against the same estimation with the scalar kernel. The
// ratio tables in estimation_benchmark.cc set them against StereoBM (stereo_bm_benchmark.cc) and against
// the instruction limit.
#include "bench/field_benchmark.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "data/sample_pair.h"
#include "imaging/search_kernels.h"
#include "imaging/stereo.h"
#include "tests/common/test_images.h"

namespace vora::bench {

namespace {

// The disparities of the scalar kernel, one thread, for the check after each run.
const IntMatrix& ScalarBlocks(int index, int block) {
  static std::map<std::pair<int, int>, IntMatrix> made;
  const auto key = std::pair{index, block};
  if (!made.contains(key)) {
    const detail::KernelOverride scalar(detail::SupportedKernels().front());
    ImageStore store = test_support::StoreOf(FieldImages(index));
    const StereoOptions options{.blockSize = block, .range = FieldPairs(index).range, .threads = 1};
    made.emplace(key, EstimateStereo(store, options).blocks);
  }
  return made.at(key);
}

void BM_Field(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const FieldPair& pair = FieldPairs(index);
  ImageStore store = test_support::StoreOf(FieldImages(index));
  const StereoOptions options{.blockSize = block, .range = pair.range, .threads = threads};
  IntMatrix blocks;
  for (auto _ : state) {
    blocks = EstimateStereo(store, options).blocks;
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
  if (!(blocks == ScalarBlocks(index, block))) state.SkipWithError("not the scalar kernel's disparities");
  state.counters["ad_per_second"] = benchmark::Counter(
      FieldAbsoluteDifferences(pair, block) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(pair.name);
}

// Independent instructions in eight chains, more than their latency times their rate, so that only the
// rate bounds them; each result feeds the next of its chain, which the compiler cannot fold away. The
// loops are written out in each function: only there are they compiled for the instruction set.
constexpr int kChains = 8;
constexpr std::int64_t kRounds = 1 << 20;
static_assert(kChains * kRounds == static_cast<std::int64_t>(kInstructionsPerIteration));

void CountDifferences(benchmark::State& state, double differencesPerInstruction) {
  state.counters["ad_per_second"] =
      benchmark::Counter(differencesPerInstruction * kChains * kRounds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

__attribute__((target("avx2"))) void BM_Vpsadbw(benchmark::State& state) {
  const __m256i other = _mm256_set1_epi8(9);
  __m256i chains[kChains];
  for (__m256i& chain : chains) chain = _mm256_set1_epi8(1);
  for (auto _ : state) {
    for (std::int64_t round = 0; round < kRounds; ++round) {
      for (__m256i& chain : chains) chain = _mm256_sad_epu8(chain, other);
    }
    benchmark::DoNotOptimize(chains);
  }
  CountDifferences(state, kVpsadbwDifferences);
}

__attribute__((target("avx2"))) void BM_Mpsadbw(benchmark::State& state) {
  const __m256i other = _mm256_set1_epi8(9);
  __m256i chains[kChains];
  for (__m256i& chain : chains) chain = _mm256_set1_epi8(1);
  for (auto _ : state) {
    for (std::int64_t round = 0; round < kRounds; ++round) {
      for (__m256i& chain : chains) chain = _mm256_mpsadbw_epu8(chain, other, 0);
    }
    benchmark::DoNotOptimize(chains);
  }
  CountDifferences(state, kMpsadbwDifferences);
}

__attribute__((target("avx512f,avx512bw"))) void BM_Vdbpsadbw(benchmark::State& state) {
  const __m512i other = _mm512_set1_epi8(9);
  __m512i chains[kChains];
  for (__m512i& chain : chains) chain = _mm512_set1_epi8(1);
  for (auto _ : state) {
    for (std::int64_t round = 0; round < kRounds; ++round) {
      for (__m512i& chain : chains) chain = _mm512_dbsad_epu8(chain, other, 0x94);
    }
    benchmark::DoNotOptimize(chains);
  }
  CountDifferences(state, kVdbpsadbwDifferences);
}

void FieldArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"pair", "block", "threads"});
  for (int pair = 0; pair < kFieldPairCount; ++pair) {
    for (const int block : {8, 16}) {
      for (const int threads : {1, 0}) benchmark->Args({pair, block, threads});
    }
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Field)->Apply(FieldArguments);

[[maybe_unused]] const bool kInstructionBenchmarks = [] {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    benchmark::RegisterBenchmark("BM_InstructionLimit/vpsadbw", BM_Vpsadbw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_InstructionLimit/mpsadbw", BM_Mpsadbw)->Unit(benchmark::kMillisecond);
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    benchmark::RegisterBenchmark("BM_InstructionLimit/vdbpsadbw", BM_Vdbpsadbw)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace vora::bench
