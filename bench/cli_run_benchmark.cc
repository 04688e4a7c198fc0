// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate as a user runs it: a process from start to exit on a PNG pair, against a plain
// serial decode of the same two files, and the stages of that run measured one by one in this process.
//
//   BM_CliEstimate/pair:P/style:S  vora-cli estimate --block 16 --range R on the field's pair P (0: 1242 x
//                                  375, R 128; 1: 2964 x 2000, R 256) written in style S (0: imageio's own
//                                  PNG, Up filter and run-length strategy; 1: as the datasets write them,
//                                  level 6 and Paeth on every row), a process of its own, real time from
//                                  its start to its exit (reading, estimating, writing result.png and
//                                  disparity_result.png); counter peak_bytes_per_pixel, the process's peak
//                                  resident set over R x C (from one more run, through vora-peak-memory)
//   BM_SerialDecode/pair:P/style:S the reference: the same two files read and decoded one after the
//                                  other on one thread by libpng, row by row (bench/dataset_png.h)
//   BM_CliSmall                    vora-cli estimate --block 8 on the 320 x 240 sample pair (data/)
//   BM_CliVersion                  vora-cli --version: the cost of starting the process at all
//   BM_CliStage/read/style:S       imageio::ReadStereoPair of the large pair's two PNG files
//   BM_CliStage/estimate           EstimateStereo of the large pair, one thread a core
//   BM_CliStage/write              imageio::WriteGreyPng of the reconstruction and the disparity plane
//
// The pairs are made at the start of the run (the field's pairs of field_benchmark.h, written as PNG files
// into a temporary folder), never committed. Each process writes into a folder emptied before it, so
// that no run pays for replacing the last run's files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/dataset_png.h"
#include "bench/field_benchmark.h"
#include "imageio/read_pair.h"
#include "imageio/write_image.h"
#include "imaging/stereo.h"
#include "tests/common/temporary_folder.h"

extern char** environ;

namespace vora::bench {
namespace {

constexpr int kLargePair = 1;  // 2964 x 2000, range 256
constexpr int kBlock = 16;
constexpr int kStyles = 2;
const char* const kStyleNames[kStyles] = {"imageio", "dataset"};

struct PngPairs {
  test_support::TemporaryFolder folder;
  std::filesystem::path Right(int pair, int style) const { return folder / Name(pair, style, "right"); }
  std::filesystem::path Left(int pair, int style) const { return folder / Name(pair, style, "left"); }
  bool written = WriteAll();

 private:
  static std::string Name(int pair, int style, const char* side) {
    return std::string(kStyleNames[style]) + "_" + std::to_string(pair) + "_" + side + ".png";
  }
  bool WriteAll() const {
    for (int pair = 0; pair < kFieldPairCount; ++pair) {
      const test_support::SizedPair& images = FieldImages(pair);
      const bool ok = imageio::WriteGreyPng(Right(pair, 0), images.right).ok() &&
                      imageio::WriteGreyPng(Left(pair, 0), images.left).ok() &&
                      WriteDatasetPng(Right(pair, 1), images.right) && WriteDatasetPng(Left(pair, 1), images.left);
      if (!ok) return false;
    }
    return true;
  }
};

const PngPairs& Pairs() {
  static const PngPairs pairs;
  return pairs;
}

// Runs `arguments` (the program first) with its standard output on /dev/null. True when it exited 0.
bool RunProcess(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  const bool ran = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ran;
}

void EmptyFolder(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
}

// Times `arguments` as a process, each run into an emptied `out`; then its peak through vora-peak-memory.
void TimeProcess(benchmark::State& state, const std::vector<std::string>& arguments,
                 const std::filesystem::path& out, double pixels) {
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyFolder(out);
    state.ResumeTiming();
    if (!RunProcess(arguments)) {
      failed = true;
      break;
    }
  }
  // The peak from one more run, through vora-peak-memory (bench/peak_memory.cc): a child of this large
  // process would count its pages as its own.
  long peakKilobytes = 0;
  if (!failed && pixels > 0) {
    const std::filesystem::path peakFile = out / "peak.txt";
    std::vector<std::string> measured = {VORA_PEAK_MEMORY, peakFile.string()};
    measured.insert(measured.end(), arguments.begin(), arguments.end());
    failed = !RunProcess(measured) || !(std::ifstream(peakFile) >> peakKilobytes);
  }
  if (failed || !std::filesystem::exists(out / "result.png") || !std::filesystem::exists(out / "disparity_result.png")) {
    state.SkipWithError("vora-cli estimate did not run to success");
    return;
  }
  if (pixels > 0) state.counters["peak_bytes_per_pixel"] = static_cast<double>(peakKilobytes) * 1024.0 / pixels;
}

void BM_CliEstimate(benchmark::State& state) {
  const int pair = static_cast<int>(state.range(0));
  const int style = static_cast<int>(state.range(1));
  if (!Pairs().written) {
    state.SkipWithError("the PNG pairs could not be written");
    return;
  }
  const FieldPair& field = FieldPairs(pair);
  const test_support::TemporaryFolder out;
  TimeProcess(state,
              {VORA_CLI, "estimate", "--block", std::to_string(kBlock), "--range", std::to_string(field.range), "--out",
               out.path().string(), Pairs().Right(pair, style).string(), Pairs().Left(pair, style).string()},
              out.path(), static_cast<double>(field.rows) * field.columns);
  state.SetLabel(std::string(field.name) + ", " + kStyleNames[style] + " PNG");
}

void BM_SerialDecode(benchmark::State& state) {
  const int pair = static_cast<int>(state.range(0));
  const int style = static_cast<int>(state.range(1));
  if (!Pairs().written) {
    state.SkipWithError("the PNG pairs could not be written");
    return;
  }
  std::int64_t pixels = 0;
  for (auto _ : state) {
    pixels = DecodePngSerially(Pairs().Right(pair, style)) + DecodePngSerially(Pairs().Left(pair, style));
    benchmark::DoNotOptimize(pixels);
  }
  const FieldPair& field = FieldPairs(pair);
  if (pixels != 2 * static_cast<std::int64_t>(field.rows) * field.columns) state.SkipWithError("libpng failed");
  state.SetLabel(std::string(field.name) + ", " + kStyleNames[style] + " PNG");
}

void BM_CliSmall(benchmark::State& state) {
  const test_support::TemporaryFolder out;
  TimeProcess(state,
              {VORA_CLI, "estimate", "--block", "8", "--out", out.path().string(),
               std::string(VORA_DATA_DIR) + "/right_320x240.png", std::string(VORA_DATA_DIR) + "/left_320x240.png"},
              out.path(), 320.0 * 240.0);
}

void BM_CliVersion(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunProcess({VORA_CLI, "--version"})) {
      state.SkipWithError("vora-cli --version failed");
      return;
    }
  }
}

void BM_CliStageRead(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const imageio::PairReading pair =
        imageio::ReadStereoPair(Pairs().Right(kLargePair, style), Pairs().Left(kLargePair, style));
    if (!pair.ok()) {
      state.SkipWithError("the PNG pair could not be read");
      return;
    }
    benchmark::DoNotOptimize(pair.store->bytes().data());
  }
  state.SetLabel(std::string(kStyleNames[style]) + " PNG");
}

ImageStore FieldStore() { return test_support::StoreOf(FieldImages(kLargePair)); }

void BM_CliStageEstimate(benchmark::State& state) {
  ImageStore store = FieldStore();
  const StereoOptions options{.blockSize = kBlock, .range = FieldPairs(kLargePair).range};
  for (auto _ : state) {
    EstimateStereo(store, options);
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
}

void BM_CliStageWrite(benchmark::State& state) {
  const FieldPair& field = FieldPairs(kLargePair);
  ImageStore store = FieldStore();
  EstimateStereo(store, StereoOptions{.blockSize = kBlock, .range = field.range});
  GreyImage ivr(field.rows, field.columns);
  GreyImage disparity(field.rows, field.columns);
  std::ranges::copy(store.ivr(), ivr.values.begin());
  std::ranges::copy(store.disparity(), disparity.values.begin());
  const test_support::TemporaryFolder out;
  for (auto _ : state) {
    if (!imageio::WriteGreyPng(out / "result.png", ivr) || !imageio::WriteGreyPng(out / "disparity_result.png", disparity)) {
      state.SkipWithError("the result files could not be written");
      return;
    }
  }
}

void PairStyles(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"pair", "style"});
  for (int pair = 0; pair < kFieldPairCount; ++pair) {
    for (int style = 0; style < kStyles; ++style) benchmark->Args({pair, style});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CliEstimate)->Apply(PairStyles);
BENCHMARK(BM_SerialDecode)->Apply(PairStyles);
BENCHMARK(BM_CliSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStageRead)->Name("BM_CliStage/read")->ArgName("style")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStageEstimate)->Name("BM_CliStage/estimate")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStageWrite)->Name("BM_CliStage/write")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vora::bench
