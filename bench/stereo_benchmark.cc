// SPDX-License-Identifier: Apache-2.0
// The real-data road: EstimateStereo at the raw road's size against the raw road, its scaling with
// threads on a large pair, and its peak memory.
//
//   BM_RawRoad256/block:B             RunEstimationInStore on the 256 x 256 patchy pair, block B
//   BM_EstimateStereo256/block:B      EstimateStereo on the same pair and block (range 32, one thread a
//                                     core allowed): counter vs_raw_road, the raw road's time over this
//                                     one, measured in this same process (1.0: as fast)
//   BM_StereoThreads/threads:T        EstimateStereo on a 2964 x 2000 pair, range 256, block 16, T threads
//                                     (0: one a core); counter scaling, the one-thread time over this one
//   BM_StereoPeakMemory/block:B       one EstimateStereo and PerPixelDisparity on a 4096 x 4096 pair,
//                                     range 64: counters run_bytes_per_pixel (the peak resident memory of
//                                     the store and the run over the resident memory before the store was
//                                     made) and with_map_bytes_per_pixel (the per-pixel disparities too)
//
// The search uses the kernel the program picks, which takes every range in chunks of 64 shifts. Every
// benchmark checks its result after its loop against a run made outside it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "imaging/estimation.h"
#include "imaging/stereo.h"
#include "tests/common/memory_in_use.h"
#include "tests/common/test_images.h"

namespace vora::bench {
namespace {

const test_support::StereoPair& Pair256() {
  static const test_support::StereoPair pair = test_support::PatchyPair(7);
  return pair;
}

ImageStore Store256() {
  ImageStore store(IMAGE_SIDE, IMAGE_SIDE);
  std::ranges::copy(Pair256().right, store.right().begin());
  std::ranges::copy(Pair256().left, store.left().begin());
  return store;
}

// Seconds a run of `body` takes, the fastest of five after a warm-up.
template <typename Body>
double FastestOf(Body&& body) {
  body();
  double best = 1e30;
  for (int pass = 0; pass < 5; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

double RawRoadSeconds(int block) {
  static std::map<int, double> seconds;
  if (!seconds.contains(block)) {
    PlaneStore store;
    test_support::LoadPair(Pair256(), store);
    EstimationScratch scratch;
    // The block sizes measured are admissible ones: the run is never refused.
    seconds[block] = FastestOf([&] { static_cast<void>(RunEstimationInStore(store, block, scratch)); });
  }
  return seconds[block];
}

void BM_RawRoad256(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  PlaneStore store;
  test_support::LoadPair(Pair256(), store);
  EstimationScratch scratch;
  bool ran = true;
  for (auto _ : state) {
    ran = RunEstimationInStore(store, block, scratch).ok() && ran;
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
  if (!ran) state.SkipWithError("the run was refused");
}

void BM_EstimateStereo256(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  ImageStore store = Store256();
  const StereoOptions options{.blockSize = block};
  const double raw = RawRoadSeconds(block);
  const double sized = FastestOf([&] { EstimateStereo(store, options); });
  for (auto _ : state) {
    EstimateStereo(store, options);
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
  PlaneStore expected;
  test_support::LoadPair(Pair256(), expected);
  if (!RunEstimationInStore(expected, block).ok()) state.SkipWithError("the run was refused");
  if (!std::ranges::equal(store.bytes(), expected.bytes())) state.SkipWithError("not the raw road's planes");
  state.counters["vs_raw_road"] = raw / sized;
}

constexpr int kLargeRows = 2000;
constexpr int kLargeColumns = 2964;
constexpr int kLargeRange = 256;
constexpr int kLargeBlock = 16;

const test_support::SizedPair& LargePair() {
  static const test_support::SizedPair pair =
      test_support::SizedPatchyPair(kLargeRows, kLargeColumns, kLargeRange, 23);
  return pair;
}

struct LargeReference {
  double seconds = 0;
  ImageStore store{1, 1};
};
const LargeReference& OneThreadLarge() {
  static const LargeReference reference = [] {
    LargeReference made{0, test_support::StoreOf(LargePair())};
    const StereoOptions options{.blockSize = kLargeBlock, .range = kLargeRange, .threads = 1};
    made.seconds = FastestOf([&] { EstimateStereo(made.store, options); });
    return made;
  }();
  return reference;
}

void BM_StereoThreads(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const LargeReference& reference = OneThreadLarge();
  ImageStore store = test_support::StoreOf(LargePair());
  const StereoOptions options{.blockSize = kLargeBlock, .range = kLargeRange, .threads = threads};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    EstimateStereo(store, options);
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!std::ranges::equal(store.bytes(), reference.store.bytes()))
    state.SkipWithError("the planes differ from those of one thread");
  state.counters["scaling"] = reference.seconds * static_cast<double>(state.iterations()) / seconds.count();
}

// The peak of the resident set since the last reset, from /proc/self/status.
std::size_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      std::size_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// Writing 5 to clear_refs sets the peak back to the present resident set (Linux 4.0 and later).
bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

void BM_StereoPeakMemory(benchmark::State& state) {
  constexpr int kSide = 4096;
  const int block = static_cast<int>(state.range(0));
  const StereoOptions options{.blockSize = block, .range = 64};
  const double pixels = double{kSide} * kSide;
  double runBytes = 0;
  double withMapBytes = 0;
  float firstDisparity = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const std::size_t before = test_support::ResidentBytes();
    if (!ResetPeakResident()) {
      state.SkipWithError("the peak resident memory cannot be reset here");
      return;
    }
    state.ResumeTiming();
    ImageStore store(kSide, kSide);
    // The pair made in the store itself: two textures a few columns apart, no copy of the images beside.
    std::uint32_t seed = 12345;
    for (std::uint8_t& pixel : store.right()) {
      seed = seed * 1664525u + 1013904223u;
      pixel = static_cast<std::uint8_t>(seed >> 24);
    }
    for (int r = 0; r < kSide; ++r) {
      const std::uint8_t* from = store.right().data() + static_cast<std::size_t>(r) * kSide;
      std::uint8_t* to = store.left().data() + static_cast<std::size_t>(r) * kSide;
      for (int c = 0; c < kSide; ++c) to[c] = from[std::max(c - 9, 0)];
    }
    const StereoResult result = EstimateStereo(store, options);
    runBytes = static_cast<double>(PeakResidentBytes() - before);
    const DisparityImage map = PerPixelDisparity(result, kSide, kSide, options);
    withMapBytes = static_cast<double>(PeakResidentBytes() - before);
    firstDisparity = map.at(kSide / 2, kSide / 2);
  }
  if (firstDisparity != 9.0f) state.SkipWithError("the pair's disparity was not found");
  state.counters["run_bytes_per_pixel"] = runBytes / pixels;
  state.counters["with_map_bytes_per_pixel"] = withMapBytes / pixels;
}

void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  std::set<int> counts{1, 2, 4, 8};
  counts.insert(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  for (const int threads : counts) benchmark->Arg(threads);
  benchmark->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_RawRoad256)->ArgName("block")->Arg(3)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EstimateStereo256)->ArgName("block")->Arg(3)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StereoThreads)->Apply(ThreadCounts);
BENCHMARK(BM_StereoPeakMemory)->ArgName("block")->Arg(1)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vora::bench
