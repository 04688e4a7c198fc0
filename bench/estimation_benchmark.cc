// The shipped estimation against the literal reference, side by side in one run.
//
//   BM_LiteralEstimate/<block>    the whole run as literally worded (tests/common/literal_reference.h)
//   BM_EstimateDisparity/<block>  the shipped run: border extension, search, rendering, reconstruction, files
//   BM_LiteralSearch/<block>      the search alone, literally, on padded images made beforehand
//   BM_SearchDisparities/<block>  the shipped search alone on the same padded images
//
// After the benchmarks a table gives the speed-up of each shipped benchmark over its literal twin,
// from the real times of this same run. Result files go to a temporary folder, removed at exit.
// Every benchmark checks its result after its loop against a run of the other implementation, so the
// work can neither be optimised away nor silently disagree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "tests/common/literal_reference.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using test_support::LiteralEstimate;
using test_support::LiteralSearchPadded;
using test_support::MatrixOf;

const int kBlocks[] = {3, 16, 64};

const std::filesystem::path& OutputFolder() {
  static const test_support::TemporaryFolder folder;
  return folder.path();
}

// A stereo pair with patches of different textures and shifts, loaded and padded once.
struct Inputs {
  test_support::StereoPair pair = test_support::PatchyPair(7);
  IntMatrix right = MatrixOf(pair.right);
  IntMatrix left = MatrixOf(pair.left);
  IntMatrix paddedRight = test_support::PaddedMatrix(right, BORDER_WIDTH);
  IntMatrix paddedLeft = test_support::PaddedMatrix(left, BORDER_WIDTH);
};
const Inputs& SharedInputs() {
  static const Inputs inputs;
  return inputs;
}

void ShippedSearch(const Inputs& in, IntMatrix& disparity, int block) {
  SearchDisparities(in.paddedRight, in.paddedLeft, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                    SEARCH_RANGE);
}

void LiteralSearchOnce(const Inputs& in, IntMatrix& disparity, int block) {
  LiteralSearchPadded(in.paddedRight, in.paddedLeft, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                      SEARCH_RANGE);
}

template <void (*Search)(const Inputs&, IntMatrix&, int), void (*Other)(const Inputs&, IntMatrix&, int)>
void BM_Search(benchmark::State& state) {
  const Inputs& in = SharedInputs();
  const int block = static_cast<int>(state.range(0));
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    Search(in, disparity, block);
    benchmark::DoNotOptimize(disparity[0]);
  }
  IntMatrix expected(IMAGE_SIDE, IMAGE_SIDE);
  Other(in, expected, block);
  if (!(disparity == expected)) state.SkipWithError("the two searches disagree");
}

void RunLiteralEstimate(const Inputs& in, PlaneStore& store, IntMatrix& disparity, int block) {
  LiteralEstimate(in.right, in.left, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH, SEARCH_RANGE,
                  store, OutputFolder());
}

void RunShippedEstimate(const Inputs& in, PlaneStore& store, IntMatrix& disparity, int block) {
  const EstimationReport report = EstimateDisparity(in.right, in.left, disparity, IMAGE_SIDE, IMAGE_SIDE,
                                                    block, BORDER_WIDTH, SEARCH_RANGE, store, OutputFolder());
  if (!report.ok()) std::fprintf(stderr, "EstimateDisparity failed for block %d\n", block);
}

template <void (*Estimate)(const Inputs&, PlaneStore&, IntMatrix&, int),
          void (*Other)(const Inputs&, PlaneStore&, IntMatrix&, int)>
void BM_Estimate(benchmark::State& state) {
  const Inputs& in = SharedInputs();
  const int block = static_cast<int>(state.range(0));
  PlaneStore store;
  test_support::LoadPair(in.pair, store);
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    Estimate(in, store, disparity, block);
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
  PlaneStore expected;
  test_support::LoadPair(in.pair, expected);
  IntMatrix expectedDisparity(IMAGE_SIDE, IMAGE_SIDE);
  Other(in, expected, expectedDisparity, block);
  if (!std::ranges::equal(store.bytes(), expected.bytes()) || !(disparity == expectedDisparity)) {
    state.SkipWithError("the two estimations disagree");
  }
}

void BlockSizes(benchmark::internal::Benchmark* benchmark) {
  for (const int block : kBlocks) benchmark->Arg(block);
  benchmark->Unit(benchmark::kMillisecond);
}

void BM_LiteralEstimate(benchmark::State& state) {
  BM_Estimate<RunLiteralEstimate, RunShippedEstimate>(state);
}
void BM_EstimateDisparity(benchmark::State& state) {
  BM_Estimate<RunShippedEstimate, RunLiteralEstimate>(state);
}
void BM_LiteralSearch(benchmark::State& state) { BM_Search<LiteralSearchOnce, ShippedSearch>(state); }
void BM_SearchDisparities(benchmark::State& state) { BM_Search<ShippedSearch, LiteralSearchOnce>(state); }

BENCHMARK(BM_LiteralEstimate)->Apply(BlockSizes);
BENCHMARK(BM_EstimateDisparity)->Apply(BlockSizes);
BENCHMARK(BM_LiteralSearch)->Apply(BlockSizes);
BENCHMARK(BM_SearchDisparities)->Apply(BlockSizes);

// The console output as usual, plus each run's real time per iteration kept by benchmark and argument
// (the median when repetitions are asked for, otherwise the single measurement).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const Key key{run.run_name.function_name, run.run_name.args};
      if (median || !m_seconds.contains(key)) {
        m_seconds[key] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
  }

  void PrintRatios(std::ostream& out) const {
    const std::pair<const char*, const char*> twins[] = {{"BM_LiteralEstimate", "BM_EstimateDisparity"},
                                                         {"BM_LiteralSearch", "BM_SearchDisparities"}};
    out << "\nSpeed-up of the shipped code over the literal reference (real time, this run):\n";
    for (const auto& [literal, shipped] : twins) {
      for (const int block : kBlocks) {
        const auto reference = m_seconds.find({literal, std::to_string(block)});
        const auto fast = m_seconds.find({shipped, std::to_string(block)});
        if (reference == m_seconds.end() || fast == m_seconds.end()) continue;
        char line[160];
        std::snprintf(line, sizeof line, "  %-22s block %3d: %9.3f ms vs %8.3f ms  x%.1f\n", shipped, block,
                      reference->second * 1e3, fast->second * 1e3, reference->second / fast->second);
        out << line;
      }
    }
  }

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, double> m_seconds;
};

}  // namespace
}  // namespace vora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vora::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(std::cout);
  benchmark::Shutdown();
  return 0;
}
