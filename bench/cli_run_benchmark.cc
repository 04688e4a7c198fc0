// vora-cli estimate on Middlebury's size as a user runs it: a process from start to exit on a PNG pair,
// and the stages of that run measured one by one in this process.
//
//   BM_CliEstimate                vora-cli estimate --block 16 --range 256 on a 2964 x 2000 PNG pair, a
//                                 process of its own, real time from its start to its exit (reading,
//                                 estimating, writing result.png and disparity_result.png); counter
//                                 peak_bytes_per_pixel, the process's peak resident set over R x C
//                                 (from one more run, through vora-peak-memory)
//   BM_CliStage/read              imageio::ReadImage of the two PNG files
//   BM_CliStage/estimate          EstimateStereo of the pair, one thread a core
//   BM_CliStage/write             imageio::WriteGreyPng of the reconstruction and the disparity plane
//
// The pair is made at the start of the run (the field's pair of field_benchmark.h, written as 8-bit grey
// PNG files into a temporary folder), never committed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/field_benchmark.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/stereo.h"
#include "tests/common/temporary_folder.h"

extern char** environ;

namespace vora::bench {
namespace {

constexpr int kPair = 1;  // 2964 x 2000, range 256
constexpr int kBlock = 16;

struct PngPair {
  test_support::TemporaryFolder folder;
  std::filesystem::path right = folder / "right.png";
  std::filesystem::path left = folder / "left.png";
  bool written = imageio::WriteGreyPng(right, FieldImages(kPair).right).ok() &&
                 imageio::WriteGreyPng(left, FieldImages(kPair).left).ok();
};

const PngPair& Pair() {
  static const PngPair pair;
  return pair;
}

void BM_CliEstimate(benchmark::State& state) {
  const PngPair& pair = Pair();
  if (!pair.written) {
    state.SkipWithError("the PNG pair could not be written");
    return;
  }
  const test_support::TemporaryFolder out;
  std::vector<std::string> arguments = {VORA_CLI,
                                        "estimate",
                                        "--block",
                                        std::to_string(kBlock),
                                        "--range",
                                        std::to_string(FieldPairs(kPair).range),
                                        "--out",
                                        out.path().string(),
                                        pair.right.string(),
                                        pair.left.string()};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Its standard output (the PSNR line) goes to /dev/null, so the console shows only the benchmarks.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  long peakKilobytes = 0;
  bool failed = false;
  for (auto _ : state) {
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      failed = true;
      break;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed = true;
      break;
    }
  }
  // The peak from one more run, through vora-peak-memory (bench/peak_memory.cc): a child of this large
  // process would count its pages as its own.
  if (!failed) {
    const std::filesystem::path peakFile = out / "peak.txt";
    std::vector<std::string> measured = {VORA_PEAK_MEMORY, peakFile.string()};
    measured.insert(measured.end(), arguments.begin(), arguments.end());
    std::vector<char*> measuredArgv;
    for (std::string& argument : measured) measuredArgv.push_back(argument.data());
    measuredArgv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    failed = posix_spawn(&child, measuredArgv[0], &actions, nullptr, measuredArgv.data(), environ) != 0 ||
             waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    std::ifstream peak(peakFile);
    if (!(peak >> peakKilobytes)) failed = true;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (failed || !std::filesystem::exists(out / "result.png") || !std::filesystem::exists(out / "disparity_result.png")) {
    state.SkipWithError("vora-cli estimate did not run to success");
    return;
  }
  const FieldPair& field = FieldPairs(kPair);
  state.counters["peak_bytes_per_pixel"] =
      static_cast<double>(peakKilobytes) * 1024.0 / (static_cast<double>(field.rows) * field.columns);
}

void BM_CliStageRead(benchmark::State& state) {
  const PngPair& pair = Pair();
  for (auto _ : state) {
    const auto right = imageio::ReadImage(pair.right);
    const auto left = imageio::ReadImage(pair.left);
    if (!right || !left) {
      state.SkipWithError("the PNG pair could not be read");
      return;
    }
    benchmark::DoNotOptimize(right.image.values.data());
    benchmark::DoNotOptimize(left.image.values.data());
  }
}

ImageStore FieldStore() { return test_support::StoreOf(FieldImages(kPair)); }

void BM_CliStageEstimate(benchmark::State& state) {
  ImageStore store = FieldStore();
  const StereoOptions options{.blockSize = kBlock, .range = FieldPairs(kPair).range};
  for (auto _ : state) {
    EstimateStereo(store, options);
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
}

void BM_CliStageWrite(benchmark::State& state) {
  const FieldPair& field = FieldPairs(kPair);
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

BENCHMARK(BM_CliEstimate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStageRead)->Name("BM_CliStage/read")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStageEstimate)->Name("BM_CliStage/estimate")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStageWrite)->Name("BM_CliStage/write")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vora::bench
