// SPDX-License-Identifier: Apache-2.0
// The shipped estimation against the literal reference, and the stages of a run, side by side in one run.
//
//   BM_LiteralEstimate/<block>      the whole run as literally worded (tests/common/literal_reference.h)
//   BM_EstimateDisparity/<k>/<block>  the shipped run with search kernel k: border extension, search,
//                                   rendering, reconstruction, files
//   BM_LiteralSearch/<block>        the search alone, literally, on padded images made beforehand
//   BM_SearchDisparities/<k>/<block>  the shipped search alone on the same padded images
//   BM_DesktopRun/<block>           one estimation as the desktop program makes it: the two image files
//                                   read, three matrices made, EstimateDisparity with its files
//   BM_Stage/<name>                 each step of that run at block 16, on its own
//
// k runs over the search kernels this processor has (scalar, avx2, avx512); the other benchmarks use the
// one the program picks. bench/stereo_bm_benchmark.cc adds OpenCV's StereoBM when CMake found it.
// After the benchmarks, tables give the speed-up of each shipped benchmark over its literal twin and
// the other comparisons, from the real times of this same run (medians when repetitions are asked
// for). Files go to a temporary folder (TMPDIR chooses the file system), removed at exit. Every
// benchmark checks its result after its loop against the literal reference or a run made outside the
// loop, so the work can neither be optimised away nor silently disagree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/field_benchmark.h"
#include "bench/median_reporter.h"
#include "bench/shared_inputs.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imageio/raw_file.h"
#include "imaging/reconstruction.h"
#include "imaging/search_kernels.h"
#include "tests/common/literal_reference.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora::bench {
namespace {

using test_support::LiteralEstimate;
using test_support::LiteralSearchPadded;
using test_support::MatrixOf;

// Times the shipped estimation, its literal twin and its single stages on inputs that are built
// once, on first use, and then shared. A benchmark here prepares its state, runs its timed loop,
// and then compares what the loop left behind with an expected result, turning a mismatch into an
// error on that benchmark. Control starts in main, which registers the kernel variants, runs
// everything through RatioReporter and then has it print the tables. The tables find their figures
// by benchmark name, so a name registered here or in another benchmark source and the string that
// looks it up must change together.
const int kBlocks[] = {3, 8, 16, 64};
// The stage benchmarks and the stores they are checked against must use the same block size, so
// both take it from here.
constexpr int kStageBlock = 16;

// One folder for the whole process, made on the first call. The benchmarks that write into it
// reuse the same file names, so a run replaces the files of the run before.
const std::filesystem::path& OutputFolder() {
  static const test_support::TemporaryFolder folder;
  return folder.path();
}

// A stereo pair with patches of different textures and shifts, loaded and padded once.
struct Inputs {
  // Members are initialised in the order they are declared: the matrices need the pair, and the
  // padded matrices need the plain ones. Reordering these lines would read members that are not
  // built yet.
  test_support::StereoPair pair = test_support::PatchyPair(7);
  IntMatrix right = MatrixOf(pair.right);
  IntMatrix left = MatrixOf(pair.left);
  IntMatrix paddedRight = test_support::PaddedMatrix(right, BORDER_WIDTH);
  IntMatrix paddedLeft = test_support::PaddedMatrix(left, BORDER_WIDTH);
};
// Callers reach this outside their timed loops, so that building and padding the images on the
// first call is not measured.
const Inputs& SharedInputs() {
  static const Inputs inputs;
  return inputs;
}

// The literal reference's results, computed once per block size: the disparities and the store.
struct LiteralResult {
  // Both hold the outcome of one LiteralEstimate run: the disparities as integers, and the planes,
  // whose bytes the benchmarks compare as a whole.
  IntMatrix disparity{IMAGE_SIDE, IMAGE_SIDE};
  PlaneStore store;
};
const LiteralResult& Literal(int block) {
  // Entries of a std::map stay where they are when others are added, so a reference returned for
  // block 3 remains good after block 64 is computed.
  static std::map<int, LiteralResult> results;
  auto [at, added] = results.try_emplace(block);
  // True only when try_emplace has just made the entry, which is still unfilled then; later calls
  // for the same block skip the slow literal run.
  if (added) {
    const Inputs& in = SharedInputs();
    // The benchmarks load the same pair into their own stores, so that comparing all the bytes of
    // two stores also holds for the input planes.
    test_support::LoadPair(in.pair, at->second.store);
    // A folder apart from OutputFolder keeps the reference's files from mixing with those of the
    // measured runs.
    const test_support::TemporaryFolder folder;
    LiteralEstimate(in.right, in.left, at->second.disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                    SEARCH_RANGE, at->second.store, folder.path());
  }
  return at->second;
}

// Runs the benchmark body with the kernel of that index active, or the program's own choice for -1.
template <typename Body>
void WithKernel(int kernel, Body&& body) {
  if (kernel < 0) {
    body();
  } else {
    // Named so that it lives until the body has returned; an unnamed temporary would be gone
    // before body() is called. The index must be below the number of supported kernels, which
    // holds for those RegisterKernelBenchmarks hands out.
    const detail::KernelOverride use(detail::SupportedKernels()[static_cast<std::size_t>(kernel)]);
    body();
  }
}

void BM_LiteralSearch(benchmark::State& state) {
  const Inputs& in = SharedInputs();
  const int block = static_cast<int>(state.range(0));
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    LiteralSearchPadded(in.paddedRight, in.paddedLeft, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                        SEARCH_RANGE);
    benchmark::DoNotOptimize(disparity[0]);
  }
  // The expected disparities come from LiteralEstimate on the unpadded matrices, so this also
  // shows that the images padded beforehand lead to the same result.
  if (!(disparity == Literal(block).disparity))
    state.SkipWithError("the literal search disagrees with itself");
}

void BM_SearchDisparities(benchmark::State& state, int kernel) {
  const Inputs& in = SharedInputs();
  const int block = static_cast<int>(state.range(0));
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  // The whole timed loop sits inside the body, so choosing the kernel happens once and is not part
  // of the measured time.
  WithKernel(kernel, [&] {
    for (auto _ : state) {
      SearchDisparities(in.paddedRight, in.paddedLeft, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                        SEARCH_RANGE);
      benchmark::DoNotOptimize(disparity[0]);
    }
  });
  // The comparison stands after the loop because the first call of Literal for a block runs the
  // entire literal estimation.
  if (!(disparity == Literal(block).disparity))
    state.SkipWithError("the search disagrees with the literal one");
}

void BM_LiteralEstimate(benchmark::State& state) {
  const Inputs& in = SharedInputs();
  const int block = static_cast<int>(state.range(0));
  PlaneStore store;
  // Loaded once: the iterations work on the same store and overwrite its results, so the check
  // after the loop sees what the last one left.
  test_support::LoadPair(in.pair, store);
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    LiteralEstimate(in.right, in.left, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH, SEARCH_RANGE,
                    store, OutputFolder());
    benchmark::DoNotOptimize(store.bytes().data());
    // DoNotOptimize lets the store's address escape, and ClobberMemory makes the compiler assume
    // that memory is read at this point. Without the two, writes that the next iteration
    // overwrites could be dropped.
    benchmark::ClobberMemory();
  }
  if (!std::ranges::equal(store.bytes(), Literal(block).store.bytes())) {
    state.SkipWithError("the literal estimation disagrees with itself");
  }
}

void BM_EstimateDisparity(benchmark::State& state, int kernel) {
  const Inputs& in = SharedInputs();
  const int block = static_cast<int>(state.range(0));
  PlaneStore store;
  test_support::LoadPair(in.pair, store);
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  bool written = true;
  WithKernel(kernel, [&] {
    for (auto _ : state) {
      // The &= keeps a failure from any iteration and still evaluates its right side afterwards,
      // so each iteration does the full work even after one has failed.
      written &= EstimateDisparity(in.right, in.left, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                                   SEARCH_RANGE, store, OutputFolder())
                     .ok();
      benchmark::DoNotOptimize(store.bytes().data());
      benchmark::ClobberMemory();
    }
  });
  if (!written) state.SkipWithError("EstimateDisparity did not write its files");
  // The store holds the planes as bytes and the matrix holds the disparities as integers; both are
  // compared, so a difference in either shows.
  if (!std::ranges::equal(store.bytes(), Literal(block).store.bytes()) ||
      !(disparity == Literal(block).disparity)) {
    state.SkipWithError("the estimation disagrees with the literal one");
  }
}

// The sample pair as two raw files, the desktop program's input.
struct InputFiles {
  // The folder is declared below but is already made when this body runs, since members are
  // initialised first. The files are needed as long as any benchmark reads them, hence the static
  // object in SharedInputFiles.
  InputFiles() {
    const sample::SamplePair& pair = SamplePair();
    // A failure shows in the checks after the loops, which read these files back.
    static_cast<void>(WriteRawImage(folder / "right.raw", pair.right));
    static_cast<void>(WriteRawImage(folder / "left.raw", pair.left));
  }
  test_support::TemporaryFolder folder;
};
// BM_DesktopRun and BM_StageReadFiles call this before their loops, so writing the inputs is not
// timed.
const InputFiles& SharedInputFiles() {
  static const InputFiles files;
  return files;
}

// The planes a run of RunEstimation on the sample pair leaves, for the checks after the loops.
const PlaneStore& ExpectedSampleStore(int block) {
  // Cached like the results in Literal, but made by RunEstimationInStore from the sample pair, the
  // images that the desktop run and the stages work on.
  static std::map<int, PlaneStore> stores;
  auto [at, added] = stores.try_emplace(block);
  if (added) {
    // The input planes must be in place before the run below, which gets nothing but the store and
    // the block size.
    std::ranges::copy(SamplePair().right, at->second.right().begin());
    std::ranges::copy(SamplePair().left, at->second.left().begin());
    // Only admissible block sizes are measured: the run is never refused.
    static_cast<void>(RunEstimationInStore(at->second, block));
  }
  return at->second;
}

// As CVoraView::OnSelectInput runs it, the file dialogs aside.
void DesktopRun(PlaneStore& store, const std::filesystem::path& input, int block, bool& ok) {
  // `ok` is only ever narrowed here, so one failed read or write in any iteration is still visible
  // after the caller's loop.
  ok &= static_cast<bool>(ReadRawImage(input / "right.raw", store.right()));
  ok &= static_cast<bool>(ReadRawImage(input / "left.raw", store.left()));
  // Made anew in each run on purpose: their allocation is part of the time measured, and
  // BM_Stage/make_matrices gives its share alone.
  IntMatrix right(IMAGE_SIDE, IMAGE_SIDE);
  IntMatrix left(IMAGE_SIDE, IMAGE_SIDE);
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  PlaneToMatrix(store.right(), right);
  PlaneToMatrix(store.left(), left);
  ok &= EstimateDisparity(right, left, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH, SEARCH_RANGE,
                          store, OutputFolder())
            .ok();
}

void BM_DesktopRun(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const std::filesystem::path& input = SharedInputFiles().folder.path();
  PlaneStore store;
  bool ok = true;
  for (auto _ : state) {
    DesktopRun(store, input, block, ok);
    benchmark::DoNotOptimize(store.bytes().data());
    benchmark::ClobberMemory();
  }
  const PlaneStore& expected = ExpectedSampleStore(block);
  // Reads a result file back after the loop, and so sees what the last iteration wrote.
  const auto file = [](const char* name) { return test_support::FileBytes(OutputFolder() / name); };
  // The files hold the bare bytes of a plane, so they can be compared with the planes of the
  // expected store directly.
  if (!ok || !std::ranges::equal(store.bytes(), expected.bytes()) ||
      !std::ranges::equal(file(RESULT_FILE), expected.plane(PlaneStore::kIvr)) ||
      !std::ranges::equal(file(DISPARITY_RESULT_FILE), expected.plane(PlaneStore::kDisparity))) {
    state.SkipWithError("the desktop run's planes or files are not those of RunEstimation");
  }
}

// The stages of BM_DesktopRun, each alone on state prepared outside its loop.
struct StageState {
  // Carries the sample pair through the run up to the search, so that rendering and reconstruction
  // start from real disparities. Each stage benchmark that needs this state builds its own before
  // its loop and cannot see planes changed by another.
  StageState() {
    test_support::LoadPair({"sample", SamplePair().right, SamplePair().left}, store);
    PlaneToMatrix(store.right(), right);
    PlaneToMatrix(store.left(), left);
    SearchImageDisparities(right, left, disparity, IMAGE_SIDE, IMAGE_SIDE, kStageBlock, BORDER_WIDTH,
                           SEARCH_RANGE);
  }
  PlaneStore store;
  // Sized here because the constructor's body passes the matrices on to be filled, and that body
  // runs after these initialisers.
  IntMatrix right{IMAGE_SIDE, IMAGE_SIDE};
  IntMatrix left{IMAGE_SIDE, IMAGE_SIDE};
  IntMatrix disparity{IMAGE_SIDE, IMAGE_SIDE};
};

void BM_StageReadFiles(benchmark::State& state) {
  const std::filesystem::path& input = SharedInputFiles().folder.path();
  PlaneStore store;
  bool ok = true;
  for (auto _ : state) {
    ok &= static_cast<bool>(ReadRawImage(input / "right.raw", store.right()));
    ok &= static_cast<bool>(ReadRawImage(input / "left.raw", store.left()));
    benchmark::DoNotOptimize(store.bytes().data());
  }
  // A failed write in InputFiles also surfaces here, as a failed read or as a plane that differs
  // from the sample.
  if (!ok || !std::ranges::equal(store.left(), SamplePair().left))
    state.SkipWithError("the files read wrong");
}

void BM_StageMakeMatrices(benchmark::State& state) {
  std::int64_t sum = 0;
  for (auto _ : state) {
    IntMatrix right(IMAGE_SIDE, IMAGE_SIDE);
    IntMatrix left(IMAGE_SIDE, IMAGE_SIDE);
    IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
    benchmark::DoNotOptimize(right[0]);
    benchmark::DoNotOptimize(left[0]);
    benchmark::DoNotOptimize(disparity[0]);
    // New matrices are all zero, so the sum stays 0 however many iterations run. Reading an
    // element of each also gives the matrices a use that reaches beyond the iteration.
    sum += right[255][255] + left[255][255] + disparity[255][255];
  }
  if (sum != 0) state.SkipWithError("a new matrix is not all zero");
}

void BM_StagePlanesToMatrices(benchmark::State& state) {
  StageState stage;
  IntMatrix right(IMAGE_SIDE, IMAGE_SIDE);
  IntMatrix left(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    PlaneToMatrix(stage.store.right(), right);
    PlaneToMatrix(stage.store.left(), left);
    benchmark::DoNotOptimize(right[0]);
    benchmark::DoNotOptimize(left[0]);
  }
  // StageState converted the same planes once before the loop; the matrices of the last iteration
  // must equal those.
  if (!(right == stage.right) || !(left == stage.left)) state.SkipWithError("the conversion is wrong");
}

void BM_StageSearch(benchmark::State& state) {
  StageState stage;
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    // Takes the matrices unpadded, unlike SearchDisparities in BM_SearchDisparities, so the
    // handling of the borders is included in this stage's time.
    SearchImageDisparities(stage.right, stage.left, disparity, IMAGE_SIDE, IMAGE_SIDE, kStageBlock,
                           BORDER_WIDTH, SEARCH_RANGE);
    benchmark::DoNotOptimize(disparity[0]);
  }
  IntMatrix literal(IMAGE_SIDE, IMAGE_SIDE);
  // Literal() cannot serve here: it holds results for the patchy pair, while this stage searches
  // the sample pair.
  test_support::LiteralSearch(stage.right, stage.left, literal, IMAGE_SIDE, IMAGE_SIDE, kStageBlock,
                              BORDER_WIDTH, SEARCH_RANGE);
  if (!(disparity == literal)) state.SkipWithError("the search disagrees with the literal one");
}

void BM_StageRender(benchmark::State& state) {
  StageState stage;
  for (auto _ : state) {
    // The disparity matrix is only input here, so each iteration renders the same plane over the
    // last one.
    RenderDisparity(stage.disparity, kStageBlock, SEARCH_RANGE, stage.store.disparity());
    benchmark::DoNotOptimize(stage.store.bytes().data());
    benchmark::ClobberMemory();
  }
  if (!std::ranges::equal(stage.store.disparity(),
                          ExpectedSampleStore(kStageBlock).plane(PlaneStore::kDisparity))) {
    state.SkipWithError("the rendering is wrong");
  }
}

void BM_StageReconstruct(benchmark::State& state) {
  StageState stage;
  // Done before the loop so that the store is in the state it has at this point of a whole run,
  // where rendering comes before reconstruction, without adding to the time.
  RenderDisparity(stage.disparity, kStageBlock, SEARCH_RANGE, stage.store.disparity());
  for (auto _ : state) {
    ReconstructView(stage.disparity, kStageBlock, stage.store);
    benchmark::DoNotOptimize(stage.store.bytes().data());
    benchmark::ClobberMemory();
  }
  if (!std::ranges::equal(stage.store.ivr(), ExpectedSampleStore(kStageBlock).plane(PlaneStore::kIvr))) {
    state.SkipWithError("the reconstruction is wrong");
  }
}

// The two result files as the estimation writes them: beside the target, then renamed into place.
void BM_StageWriteFiles(benchmark::State& state) {
  const PlaneStore& expected = ExpectedSampleStore(kStageBlock);
  bool ok = true;
  for (auto _ : state) {
    ok &= static_cast<bool>(WriteRawImage(OutputFolder() / RESULT_FILE, expected.plane(PlaneStore::kIvr)));
    ok &= static_cast<bool>(WriteRawImage(OutputFolder() / DISPARITY_RESULT_FILE, expected.plane(PlaneStore::kDisparity)));
  }
  // `ok` covers both files in all iterations; the size read back shows that a full plane really
  // stands under the final name.
  if (!ok || test_support::FileBytes(OutputFolder() / RESULT_FILE).size() != PLANE_BYTES) {
    state.SkipWithError("the files were not written");
  }
}

// The same two files written in place, truncated and rewritten, for the price of the rename.
void BM_StageWriteFilesInPlace(benchmark::State& state) {
  const PlaneStore& expected = ExpectedSampleStore(kStageBlock);
  bool ok = true;
  const auto write = [&ok](const std::filesystem::path& path, ConstPlaneSpan plane) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // With items of one byte, fwrite returns the number of bytes written, so a full disk shows as
    // a count below plane.size().
    ok &= file != nullptr && std::fwrite(plane.data(), 1, plane.size(), file) == plane.size();
    // A statement of its own, so the file is closed even after a short write. fclose also flushes
    // what is still buffered and can be the first call to report a failed write.
    ok &= file != nullptr && std::fclose(file) == 0;
  };
  for (auto _ : state) {
    // Names of their own keep these files apart from the result files that BM_DesktopRun and
    // BM_StageWriteFiles read back.
    write(OutputFolder() / "in_place_result.raw", expected.plane(PlaneStore::kIvr));
    write(OutputFolder() / "in_place_disparity_result.raw", expected.plane(PlaneStore::kDisparity));
  }
  if (!ok) state.SkipWithError("the files were not written");
}

// The argument arrives in the benchmark as state.range(0) and is appended to its name, as in
// BM_LiteralSearch/16, which is the form the tables look up.
void Blocks(benchmark::internal::Benchmark* benchmark) {
  for (const int block : kBlocks) benchmark->Arg(block);
}

BENCHMARK(BM_LiteralEstimate)->Apply(Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralSearch)->Apply(Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopRun)->Apply(Blocks)->Unit(benchmark::kMicrosecond);
// Name replaces the function's name with the one PrintDesktopRun builds from "BM_Stage/" and the
// stage, so a rename here must be made there too.
BENCHMARK(BM_StageReadFiles)->Name("BM_Stage/read_files")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageMakeMatrices)->Name("BM_Stage/make_matrices")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagePlanesToMatrices)->Name("BM_Stage/planes_to_matrices")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageSearch)->Name("BM_Stage/search")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageRender)->Name("BM_Stage/render")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageReconstruct)->Name("BM_Stage/reconstruct")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageWriteFiles)->Name("BM_Stage/write_files")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageWriteFilesInPlace)->Name("BM_Stage/write_files_in_place")->Unit(benchmark::kMicrosecond);

// One benchmark a search kernel for the search and the estimation, named after the kernel.
void RegisterKernelBenchmarks() {
  // Which kernels the processor supports is known only at run time, so these benchmarks cannot be
  // registered by the macros above.
  const auto kernels = detail::SupportedKernels();
  for (std::size_t k = 0; k < kernels.size(); ++k) {
    const int index = static_cast<int>(k);
    const std::string name = kernels[k].name;
    // `index` is passed on as the function's second argument and selects from the same list in
    // WithKernel. The full name reads like BM_SearchDisparities/avx2/16.
    benchmark::RegisterBenchmark(("BM_SearchDisparities/" + name).c_str(), BM_SearchDisparities, index)
        ->Apply(Blocks)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_EstimateDisparity/" + name).c_str(), BM_EstimateDisparity, index)
        ->Apply(Blocks)
        ->Unit(benchmark::kMicrosecond);
  }
}

// The ratio tables, printed after the run from the medians it kept.
class RatioReporter : public MedianReporter {
 public:
  // Call this after the benchmarks have run. Rows whose benchmarks were filtered out or not built
  // are left out, and a heading is printed only once there is something to put under it.
  void PrintTables(std::ostream& out) const {
    PrintLiteralRatios(out);
    PrintStereoBm(out);
    PrintDesktopRun(out);
    PrintField(out);
    PrintCliRun(out);
  }

 private:
  // A line longer than 399 characters is cut rather than written past the buffer. The values go
  // through C varargs, so a std::string must be passed as c_str().
  static void Line(std::ostream& out, const char* format, auto... values) {
    char line[400];
    std::snprintf(line, sizeof line, format, values...);
    out << line;
  }

  void PrintLiteralRatios(std::ostream& out) const {
    const std::pair<const char*, const char*> twins[] = {{"BM_LiteralSearch", "BM_SearchDisparities"},
                                                         {"BM_LiteralEstimate", "BM_EstimateDisparity"}};
    bool header = false;
    for (const auto& [literal, shipped] : twins) {
      // The literal benchmarks have no kernel in their names, so one literal time is the numerator
      // for every kernel at that block size.
      for (const detail::BlockRowKernel& kernel : detail::SupportedKernels()) {
        for (const int block : kBlocks) {
          const auto reference = Seconds(std::string(literal) + "/" + std::to_string(block));
          const auto fast = Seconds(std::string(shipped) + "/" + kernel.name + "/" + std::to_string(block));
          if (!reference || !fast) continue;
          if (!header) {
            out << "\nSpeed-up of the shipped code over the literal reference (real time, this run):\n";
            header = true;
          }
          // The factor is literal time over shipped time: 50 ms against 0.1 ms would print x500.
          Line(out, "  %-21s %-6s block %2d: %8.3f ms vs %8.3f ms  x%.0f\n", shipped, kernel.name, block,
               *reference * 1e3, *fast * 1e3, *reference / *fast);
        }
      }
    }
  }

  void PrintStereoBm(std::ostream& out) const {
    // 256 x 256 pixels, 64 disparities each.
    constexpr double kPixelDisparities = 256.0 * 256.0 * 64.0;
    // StereoBM accepts only odd block sizes, so our 16 is set against its 15 and our 8 against its
    // 9. The product above is 4194304, which makes 1 ms about 0.238 ns a pixel and disparity.
    const std::pair<int, int> pairs[] = {{15, 16}, {9, 8}};
    bool header = false;
    for (const auto& [theirs, ours] : pairs) {
      const auto stereoBm = Seconds("BM_StereoBM/" + std::to_string(theirs));
      const auto search = Seconds("BM_SamplePairSearch/" + std::to_string(ours));
      if (!stereoBm || !search) continue;
      if (!header) {
        out << "\nAgainst OpenCV's StereoBM on the sample pair, 64 disparities, one thread (real time):\n";
        header = true;
      }
      Line(out,
           "  StereoBM block %2d: %7.3f ms (%.3f ns a pixel and disparity); ours block %2d: %7.3f ms "
           "(%.4f ns)  x%.0f\n",
           theirs, *stereoBm * 1e3, *stereoBm * 1e9 / kPixelDisparities, ours, *search * 1e3,
           *search * 1e9 / kPixelDisparities, *stereoBm / *search);
    }
  }

  // The field's pairs: against StereoBM on one thread and on all, the scaling with threads, and the
  // search's absolute differences per second against the floor its instruction sets.
  void PrintField(std::ostream& out) const {
    // hardware_concurrency may return 0 when the number is unknown; at least 1 is kept because the
    // figure is used as a divisor below.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const detail::BlockRowKernel& kernel = detail::SelectedKernel();
    // The instruction that the selected kernel's paths for blocks of 8 and 16 are built on.
    const std::string kernelName = kernel.name;
    const char* instruction = kernelName == "avx2" ? "vpsadbw" : kernelName == "avx512" ? "vdbpsadbw" : nullptr;
    // For a kernel other than these two the value means nothing, but it is not used either:
    // `limit` then stays empty, and the lines that print the floor depend on it.
    const double perInstruction = kernelName == "avx2" ? kVpsadbwDifferences : kVdbpsadbwDifferences;
    std::optional<double> limit;  // absolute differences a second on one core
    if (instruction != nullptr) {
      // Differences an instruction times instructions an iteration, over the seconds of one
      // iteration. With 32 and 1000 in 1 microsecond, for instance, the limit would be 3.2e10 a
      // second.
      if (const auto seconds = Seconds(std::string("BM_InstructionLimit/") + instruction))
        limit = perInstruction * kInstructionsPerIteration / *seconds;
    }
    bool header = false;
    for (int index = 0; index < kFieldPairCount; ++index) {
      const FieldPair& pair = FieldPairs(index);
      // Our block size comes first here, while the pairs in PrintStereoBm start with StereoBM's.
      for (const auto& [ours, theirs] : {std::pair{8, 9}, std::pair{16, 15}}) {
        // 0 in a benchmark's name stands for all threads, so `used` below counts it as the number
        // of cores.
        for (const int threads : {1, 0}) {
          const std::string args = "/pair:" + std::to_string(index) + "/block:";
          const std::string tail = "/threads:" + std::to_string(threads);
          const auto vora = Seconds("BM_Field" + args + std::to_string(ours) + tail);
          if (!vora) continue;
          if (!header) {
            Line(out, "\nThe field's pairs, kernel %s, %d cores (real time, this run):\n", kernel.name, cores);
            if (limit) {
              Line(out, "  floor: %s makes %.0f absolute differences; one core ran %.3g a second of it, %.3g "
                   "absolute differences a second\n", instruction, perInstruction, *limit / perInstruction, *limit);
            }
            header = true;
          }
          const double differences = FieldAbsoluteDifferences(pair, ours);
          // Divided by the limit of all the cores in use, this gives the share printed below: 2e11
          // a second on 4 cores of 1e11 each is 50%.
          const double rate = differences / *vora;
          const int used = threads == 1 ? 1 : cores;
          std::string line = std::string("  ") + pair.name + ", block " + std::to_string(ours) + ", " +
                             (threads == 1 ? "1 thread" : "all threads") + ": ";
          char piece[200];
          std::snprintf(piece, sizeof piece, "%.2f ms, %.3g differences/s", *vora * 1e3, rate);
          line += piece;
          if (limit) {
            std::snprintf(piece, sizeof piece, " (%.0f%% of the floor of %d core%s)", 100.0 * rate / (*limit * used),
                          used, used == 1 ? "" : "s");
            line += piece;
          }
          // StereoBM's time is added only when that benchmark ran. The factor is its time over
          // ours, and the target is merely printed beside it: missing it fails nothing.
          if (const auto stereoBm = Seconds("BM_FieldStereoBM" + args + std::to_string(theirs) + tail)) {
            std::snprintf(piece, sizeof piece, "; StereoBM block %d: %.2f ms, x%.1f (target x%d)", theirs,
                          *stereoBm * 1e3, *stereoBm / *vora, threads == 1 ? 30 : 20);
            line += piece;
          }
          out << line << "\n";
        }
      }
    }
    const auto one = Seconds("BM_StereoThreads/threads:1");
    std::string scaling;
    for (const int threads : {2, 4, 8, cores}) {
      const auto seconds = Seconds("BM_StereoThreads/threads:" + std::to_string(threads));
      if (!one || !seconds) continue;
      char piece[80];
      // Speed-up first, then the speed-up divided by the threads: 800 ms on one thread and 250 ms
      // on 4 give x3.20 and 0.80 a thread.
      std::snprintf(piece, sizeof piece, " %d threads x%.2f (%.2f a thread),", threads, *one / *seconds,
                    *one / *seconds / threads);
      scaling += piece;
    }
    if (!scaling.empty()) {
      // Removes the comma after the last piece; pop_back needs the string to be non-empty, which
      // the condition ensures.
      scaling.pop_back();
      Line(out, "  scaling of EstimateStereo on 2964 x 2000, range 256, block 16, over 1 thread:%s (target 0.7 "
           "a thread up to 8)\n", scaling.c_str());
    }
  }

  // vora-cli estimate on the 2964 x 2000 PNG pair: the whole process, its peak memory, and its stages'
  // shares of their sum.
  void PrintCliRun(std::ostream& out) const {
    bool header = false;
    for (int pair = 0; pair < kFieldPairCount; ++pair) {
      for (const auto& [style, name] : {std::pair{0, "imageio's"}, std::pair{1, "a dataset's"}}) {
        // Must spell the arguments as PairStyles names them in bench/cli_run_benchmark.cc, "pair"
        // before "style".
        const std::string args = "/pair:" + std::to_string(pair) + "/style:" + std::to_string(style);
        const auto run = Seconds("BM_CliEstimate" + args);
        const auto serial = Seconds("BM_SerialDecode" + args);
        if (!run || !serial) continue;
        if (!header) {
          out << "\nvora-cli estimate --block 16, start to exit, against a plain serial libpng decode of its two "
                 "files (this run):\n";
          header = true;
        }
        // The ratio is the whole process over the decode alone, so 30 ms against 40 ms prints
        // 0.75. The line is left open for the peak memory, and the newline follows after it.
        Line(out, "  %-22s %-11s PNG: %7.1f ms against %7.1f ms, ratio %.2f%s", FieldPairs(pair).name, name, *run * 1e3,
             *serial * 1e3, *run / *serial, pair == 1 && style == 1 ? " (target 1.0 at most)" : "");
        if (const auto peak = Counter("BM_CliEstimate" + args, "peak_bytes_per_pixel"))
          Line(out, "; peak %.2f bytes a pixel%s", *peak, pair == 1 ? " (target 10 at most)" : "");
        out << "\n";
      }
    }
    const auto small = Seconds("BM_CliSmall");
    const auto version = Seconds("BM_CliVersion");
    // Starting the process is part of both times, so their ratio tells how much a small estimation
    // adds to the bare start.
    if (small && version) {
      Line(out, "  the 320 x 240 sample pair: %.1f ms against vora-cli --version's %.1f ms, %.1f times (target 3 at most)\n",
           *small * 1e3, *version * 1e3, *small / *version);
    }
    const char* stages[] = {"read/style:1", "estimate", "write"};
    double total = 0;
    // A stage that did not run counts as 0, so the percentages below are shares of the stages that
    // did run.
    for (const char* stage : stages) total += Seconds(std::string("BM_CliStage/") + stage).value_or(0);
    // Leaving here when no stage ran also protects the pop_back below, which must not meet an
    // empty string.
    if (total <= 0) return;
    std::string line;
    for (const char* stage : stages) {
      if (const auto seconds = Seconds(std::string("BM_CliStage/") + stage)) {
        char piece[96];
        // Stages of 30, 60 and 10 ms would print as 30%, 60% and 10%.
        std::snprintf(piece, sizeof piece, " %s %.1f ms (%.0f%%),", stage, *seconds * 1e3, 100 * *seconds / total);
        line += piece;
      }
    }
    line.pop_back();
    Line(out, "  the large pair's stages, each alone in this process (read/style:1 a dataset's PNG files):%s; "
              "together %.1f ms\n", line.c_str(), total * 1e3);
    if (const auto own = Seconds("BM_CliStage/read/style:0"))
      Line(out, "  reading imageio's own PNG files of that pair: %.1f ms\n", *own * 1e3);
  }

  void PrintDesktopRun(std::ostream& out) const {
    bool header = false;
    // The three parts of this table can each be missing, so whichever prints first calls this and
    // the flag keeps the heading from appearing twice.
    const auto heading = [&] {
      if (header) return;
      out << "\nOne estimation as the desktop program makes it (two files read, estimation, two files "
             "written), against 1 ms:\n";
      header = true;
    };
    for (const int block : kBlocks) {
      if (const auto run = Seconds("BM_DesktopRun/" + std::to_string(block))) {
        heading();
        Line(out, "  block %2d: %7.3f ms\n", block, *run * 1e3);
      }
    }
    // In the order of the run. write_files_in_place is left out because the desktop run does not
    // write that way, and adding it would inflate the sum.
    const char* stages[] = {"read_files", "make_matrices", "planes_to_matrices", "search",
                            "render",     "reconstruct",   "write_files"};
    std::string line;
    double total = 0.0;
    for (const char* stage : stages) {
      if (const auto seconds = Seconds(std::string("BM_Stage/") + stage)) {
        char piece[64];
        std::snprintf(piece, sizeof piece, " %s %.1f us,", stage, *seconds * 1e6);
        line += piece;
        total += *seconds;
      }
    }
    if (!line.empty()) {
      heading();
      // The sum can be held against the BM_DesktopRun row of the same block size, which times
      // these steps as one run.
      Line(out, "  its stages at block %d:%s together %.3f ms\n", kStageBlock, line.c_str(), total * 1e3);
    }
    const auto renamed = Seconds("BM_Stage/write_files");
    const auto inPlace = Seconds("BM_Stage/write_files_in_place");
    if (renamed && inPlace) {
      heading();
      Line(out, "  the two files written beside and renamed: %.1f us; written in place: %.1f us\n",
           *renamed * 1e6, *inPlace * 1e6);
    }
  }
};

}  // namespace
}  // namespace vora::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv; whatever is left is reported and ends the
  // program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string kernels;
  // Goes through all kernels, not just the supported ones, so a processor without AVX-512 shows
  // "avx512 (not here)" in the context.
  for (const vora::detail::KernelAvailability& k : vora::detail::AllKernels()) {
    kernels += std::string(kernels.empty() ? "" : ", ") + k.kernel.name + (k.supported ? "" : " (not here)");
  }
  // The context is printed when the run starts, so both entries have to be added before
  // RunSpecifiedBenchmarks.
  benchmark::AddCustomContext("search kernels", kernels);
  benchmark::AddCustomContext("search kernel selected", vora::detail::SelectedKernel().name);
  // Has to come before the run as well: only benchmarks registered by then are executed.
  vora::bench::RegisterKernelBenchmarks();
  vora::bench::RatioReporter reporter;
  // The reporter collects the times while the benchmarks run, so the same object must be the one
  // that prints the tables afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTables(std::cout);
  benchmark::Shutdown();
  return 0;
}
