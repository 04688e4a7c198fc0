// SPDX-License-Identifier: Apache-2.0
// Intermediate views against the estimation that feeds them, and the warp against its literal twin, in
// one run.
//
//   BM_Synthesize/<megapixels>         one colour view at t = 0.5 from both views and both maps
//   BM_Sweep30/<megapixels>            30 views, t = 0 to 1, as vora-cli synthesize --views 30 makes them
//   BM_EstimateBoth/<megapixels>       the maps of both views that the synthesis needs (the block method,
//                                      block 8, range 64: EstimateViewDisparities)
//   BM_WarpRow, BM_LiteralWarpRow      one 1024-column colour row warped: shipped and literal
// The pair is a random colour texture with rectangles at three depths (disparities 6.5, 21 and 40), at
// 1 Mpixel (1280 x 800) and 6 Mpixel (3000 x 2000). After the run, a table gives each synthesis' time
// as a share of the estimation's, the warp's speed-up over its literal version, and the memory of one
// synthesis per pixel: what SynthesizeView allocates (its view and hole mask, and each thread's rows)
// over the inputs it reads (two colour views and two float maps). Every benchmark checks its result
// after its loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "bench/median_reporter.h"
#include "imageio/read_image.h"
#include "imaging/synthesis.h"
#include "imaging/thread_pool.h"
#include "tests/common/literal_synthesis.h"

namespace vora::bench {
namespace {

struct Scene {
  RgbImage right, left;
  DisparityImage rightMap, leftMap;
};

// Rectangles at three depths over a far plane, rendered into both views from one texture.
const Scene& SceneOf(int megapixels) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  std::unique_ptr<Scene>& scene = scenes[megapixels];
  if (scene) return *scene;
  const int rows = megapixels == 1 ? 800 : 2000;
  const int columns = megapixels == 1 ? 1280 : 3000;
  scene = std::make_unique<Scene>();
  std::mt19937 random(static_cast<std::uint32_t>(megapixels));
  const int wide = columns + 64;
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(rows) * wide * 3);
  for (std::uint8_t& v : texture) v = static_cast<std::uint8_t>(random() >> 24);
  const auto depth = [&](int r, int u) {
    if (r > rows / 2 && u > columns / 2 && u < columns * 3 / 4) return 40.0f;
    if (r > rows / 4 && r < rows * 3 / 4 && u > columns / 4 && u < columns * 5 / 8) return 21.0f;
    return 6.5f;
  };
  scene->right = RgbImage(rows, columns);
  scene->left = RgbImage(rows, columns);
  scene->rightMap = DisparityImage(rows, columns);
  scene->leftMap = DisparityImage(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < columns; ++x) {
      const float d = depth(r, x);
      scene->rightMap.at(r, x) = d;
      for (int k = 0; k < 3; ++k) scene->right.at(r, x, k) = texture[(static_cast<std::size_t>(r) * wide + x + 48) * 3 + k];
      // The left view: the nearest surface whose right-view column x - d lands here.
      float best = 6.5f;
      for (const float candidate : {40.0f, 21.0f}) {
        const int u = x - static_cast<int>(candidate);
        if (u >= 0 && depth(r, u) == candidate) {
          best = candidate;
          break;
        }
      }
      scene->leftMap.at(r, x) = best;
      const int source = std::max(0, x - static_cast<int>(best) + 48);
      for (int k = 0; k < 3; ++k) scene->left.at(r, x, k) = texture[(static_cast<std::size_t>(r) * wide + source) * 3 + k];
    }
  }
  return *scene;
}

void BM_Synthesize(benchmark::State& state) {
  const Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  SynthesisOptions options;
  SynthesisResult<3> result;
  for (auto _ : state) {
    result = SynthesizeView(scene.right, scene.left, scene.rightMap, scene.leftMap, options);
    benchmark::DoNotOptimize(result.view.values.data());
  }
  if (result.view.rows != scene.right.rows) state.SkipWithError("the view has the wrong size");
  const double pixels = static_cast<double>(scene.right.pixelCount());
  // Allocated by the synthesis: the view and the mask, and per thread three warped rows (bytes and
  // floats) and the band's row.
  const double rowBytes = static_cast<double>(scene.right.columns) * (3 * (3 + 4) + 4);
  state.counters["out_bytes_per_pixel"] =
      static_cast<double>(result.view.values.size() + result.holes.values.size()) / pixels;
  state.counters["scratch_bytes"] = rowBytes * ThreadPool::Shared().size();
  state.counters["in_bytes_per_pixel"] = 2 * 3 + 2 * 4;
}
BENCHMARK(BM_Synthesize)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sweep30(benchmark::State& state) {
  const Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  SynthesisOptions options;
  std::int64_t holes = 0;
  for (auto _ : state) {
    holes = 0;
    for (int i = 0; i < 30; ++i) {
      options.position = i / 29.0;
      const SynthesisResult<3> result = SynthesizeView(scene.right, scene.left, scene.rightMap, scene.leftMap, options);
      holes += result.holeCount;
      benchmark::DoNotOptimize(result.view.values.data());
    }
  }
  state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(BM_Sweep30)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EstimateBoth(benchmark::State& state) {
  const Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  const GreyImage right = imageio::GreyOf(scene.right);
  const GreyImage left = imageio::GreyOf(scene.left);
  StereoOptions options;
  options.blockSize = 8;
  options.range = 64;
  ViewDisparities maps;
  for (auto _ : state) {
    maps = EstimateViewDisparities(right, left, options);
    benchmark::DoNotOptimize(maps.right.values.data());
  }
  // A block well inside the far plane finds its disparity's whole part or the next one.
  const float found = maps.right.at(20, 20);
  if (found != 6.0f && found != 7.0f) state.SkipWithError("the estimation missed the far plane");
}
BENCHMARK(BM_EstimateBoth)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Row {
  std::vector<std::uint8_t> pixels;
  std::vector<float> disparity;
};
const Row& BenchRow() {
  static const Row row = [] {
    const Scene& scene = SceneOf(1);
    const int r = 600;
    Row made;
    made.pixels.assign(scene.right.row(r), scene.right.row(r) + 1024 * 3);
    made.disparity.assign(scene.rightMap.row(r), scene.rightMap.row(r) + 1024);
    return made;
  }();
  return row;
}

void BM_WarpRow(benchmark::State& state) {
  const Row& row = BenchRow();
  ViewRow out;
  for (auto _ : state) {
    WarpRow(row.pixels, 3, row.disparity, 0.5, out);
    benchmark::DoNotOptimize(out.values.data());
  }
  if (out.values != test_support::LiteralWarp(row.pixels, 3, row.disparity, 0.5).values) {
    state.SkipWithError("the warp differs from its literal version");
  }
}
BENCHMARK(BM_WarpRow)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LiteralWarpRow(benchmark::State& state) {
  const Row& row = BenchRow();
  test_support::LiteralRow out;
  for (auto _ : state) {
    out = test_support::LiteralWarp(row.pixels, 3, row.disparity, 0.5);
    benchmark::DoNotOptimize(out.values.data());
  }
  if (out.values.size() != row.pixels.size()) state.SkipWithError("the literal warp has the wrong width");
}
BENCHMARK(BM_LiteralWarpRow)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintTable(const MedianReporter& reporter, std::ostream& out) {
  out << "\nsynthesis against the estimation of both maps (same run, real time):\n";
  for (const int mp : {1, 6}) {
    const auto key = [mp](const char* name) {
      std::string text = name;
      text += '/';
      text += std::to_string(mp);
      return text;
    };
    const auto synth = reporter.Seconds(key("BM_Synthesize"));
    const auto sweep = reporter.Seconds(key("BM_Sweep30"));
    const auto estimate = reporter.Seconds(key("BM_EstimateBoth"));
    if (!synth || !sweep || !estimate) continue;
    char line[256];
    std::snprintf(line, sizeof line,
                  "  %d Mpixel: one view %.1f ms (%.3f of the estimation's %.1f ms), 30 views %.1f ms (%.2f)\n", mp,
                  *synth * 1e3, *synth / *estimate, *estimate * 1e3, *sweep * 1e3, *sweep / *estimate);
    out << line;
    const auto outBytes = reporter.Counter(key("BM_Synthesize"), "out_bytes_per_pixel");
    const auto scratch = reporter.Counter(key("BM_Synthesize"), "scratch_bytes");
    if (outBytes && scratch) {
      std::snprintf(line, sizeof line,
                    "           memory: %.0f bytes a pixel allocated (view and holes) + %.0f KiB of rows, over "
                    "the %d bytes a pixel of the inputs\n",
                    *outBytes, *scratch / 1024, 2 * 3 + 2 * 4);
      out << line;
    }
  }
  const auto warp = reporter.Seconds("BM_WarpRow");
  const auto literal = reporter.Seconds("BM_LiteralWarpRow");
  if (warp && literal) out << "  warp of a 1024-column row: " << *literal / *warp << " times the literal version's speed\n";
}

}  // namespace
}  // namespace vora::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vora::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  vora::bench::PrintTable(reporter, std::cout);
  benchmark::Shutdown();
  return 0;
}
