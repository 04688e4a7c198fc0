// SPDX-License-Identifier: Apache-2.0
// Stereo sequences: frames per second of EstimateSequence on 1000 frames, and how it scales with threads.
//
//   BM_EstimateSequence/block:16/threads:T   1000 frame pairs (64 MiB a side, in memory), T worker threads
//
// Counters: fps (frames per second, real time), scaling (fps over the fps of one thread, measured in this
// same process by passes of its own) and per_thread (scaling / T; 1.0 is perfect). T runs over 1, 2,
// 4, 8 and the machine's hardware threads. After its loop every benchmark checks that its results are
// byte for byte those of the one-thread pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "cli/sequence.h"
#include "data/sample_pair.h"
#include "imaging/plane.h"

namespace vora::cli {
namespace {

constexpr int kFrames = 1000;
constexpr int kBlock = 16;

// Frame k is the sample pair with its rows turned k places downwards, so that every frame differs and
// keeps the pair's two depth layers.
struct Sequences {
  std::vector<std::uint8_t> right;
  std::vector<std::uint8_t> left;
  Sequences() {
    const sample::SamplePair pair = sample::MakeSamplePair();
    right.resize(static_cast<std::size_t>(kFrames) * PLANE_BYTES);
    left.resize(right.size());
    for (int k = 0; k < kFrames; ++k) {
      for (int r = 0; r < IMAGE_SIDE; ++r) {
        const std::size_t from = static_cast<std::size_t>((r + k) % IMAGE_SIDE) * IMAGE_SIDE;
        const std::size_t to = (static_cast<std::size_t>(k) * IMAGE_SIDE + r) * IMAGE_SIDE;
        std::copy_n(pair.right.begin() + static_cast<std::ptrdiff_t>(from), IMAGE_SIDE, right.begin() + to);
        std::copy_n(pair.left.begin() + static_cast<std::ptrdiff_t>(from), IMAGE_SIDE, left.begin() + to);
      }
    }
  }
};
const Sequences& SharedSequences() {
  static const Sequences sequences;
  return sequences;
}

// The outputs, allocated and touched once: what is measured is the estimation, not the allocator.
struct Results {
  std::vector<std::uint8_t> ivr = std::vector<std::uint8_t>(static_cast<std::size_t>(kFrames) * PLANE_BYTES);
  std::vector<std::uint8_t> disparity = std::vector<std::uint8_t>(ivr.size());
  std::vector<FrameQuality> quality = std::vector<FrameQuality>(kFrames);
  SequenceOutputs outputs() { return {ivr, disparity, quality}; }
};

// FNV-1a over every output byte and every frame's mse: enough to tell two runs apart.
std::uint64_t Fingerprint(const Results& result) {
  std::uint64_t hash = 14695981039346656037u;
  auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211u; };
  for (const std::uint8_t byte : result.ivr) mix(byte);
  for (const std::uint8_t byte : result.disparity) mix(byte);
  for (const FrameQuality& frame : result.quality) mix(frame.mse);
  return hash;
}

void Run(int threads, Results& results) {
  const Sequences& in = SharedSequences();
  EstimateSequence(in.right, in.left, kBlock, threads, results.outputs());
}

// The one-thread pass that every benchmark is measured against.
struct Reference {
  double fps = 0;
  std::uint64_t fingerprint = 0;
};
// The fastest of three passes after a warm-up: a pass slowed by another process would flatter every ratio.
const Reference& OneThreadReference() {
  static const Reference reference = [] {
    Results results;
    Run(1, results);  // warms the caches and the allocator, as the benchmarks' own loops are warm
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      Run(1, results);
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
      best = std::max(best, kFrames / seconds.count());
    }
    return Reference{best, Fingerprint(results)};
  }();
  return reference;
}

void BM_EstimateSequence(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(1));
  const Reference& reference = OneThreadReference();
  Results results;
  // The library's rate counters are divided by the time only when reported; the ratios need the figure
  // now, so the loop is timed here as well.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Run(threads, results);
    benchmark::DoNotOptimize(results.ivr.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (Fingerprint(results) != reference.fingerprint) {
    state.SkipWithError("the results differ from those of one thread");
    return;
  }
  const double fps = static_cast<double>(kFrames) * static_cast<double>(state.iterations()) / seconds.count();
  state.counters["fps"] = fps;
  state.counters["scaling"] = fps / reference.fps;
  state.counters["per_thread"] = fps / reference.fps / threads;
}

void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  std::set<int> counts{1, 2, 4, 8};
  counts.insert(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  for (const int threads : counts) benchmark->Args({kBlock, threads});
  benchmark->ArgNames({"block", "threads"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

BENCHMARK(BM_EstimateSequence)->Apply(ThreadCounts);

}  // namespace
}  // namespace vora::cli
