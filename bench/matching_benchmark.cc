// SPDX-License-Identifier: Apache-2.0
// vora-matching-bench: the per-pixel matcher's accuracy and time against OpenCV's StereoSGBM and
// StereoBM, in one run, at one thread count for all.
//
//   BM_Match/<pair>/<method>   one estimation of the pair (left reference, as the ground truth), real
//                              time; after the loop the map is judged as vora-cli eval judges it
//
// Pairs, each with a left-view ground truth:
//   aloe        Middlebury 2006 Aloe, 1282 x 1110, 224 disparities, from Debian's opencv-doc
//               (examples/data/aloeL.jpg, aloeR.jpg, aloeGT.png: disparities as grey levels, 0 unknown)
//   motorcycle  Middlebury 2014 Motorcycle, 741 x 500, 64 disparities, from Debian's python3-skimage
//               (skimage/data/motorcycle_left.png, motorcycle_right.png, motorcycle_disp.npz, which
//               scripts/bench turns into motorcycle_disp.pfm in VORA_BENCH_DATA)
//   field640, field1280  the sample pair's generator at 640 x 480 and 1280 x 960 (data/sample_pair.h,
//               FIELD_SCENES) with FIELD_RADIOMETRY: the left view brighter, offset and noisy
// A pair whose files are missing is left out with a note.
//
// Methods: Vora's presets (vora-cli --preset accurate / fast) and the block method (block 15, the
// raw road's window); OpenCV 4's StereoSGBM, MODE_SGBM_3WAY and MODE_HH, block 3 and 5, P1 = 8 x 9,
// P2 = 32 x 9, uniqueness 10, speckle window 100 and range 2, disp12MaxDiff 1; StereoBM, block 11 and
// 15, uniqueness 10, speckle window 100 and range 2 (32 sixteenths). Every method searches disparities
// 0 to D - 1.
//
// Measures: dense bad2 (imaging/evaluate.h: the holes filled from the background, then the share of
// pixels off by more than 2) over "all" (the known ground truth) and "nonocc". No occlusion masks ship
// with these pairs, so non-occluded is derived from the left ground truth alone: a pixel is occluded
// when its match x - d falls outside the right image or a pixel of its row with a disparity more than
// 1 larger lands on the same right column (rounded): something in front hides it there.
//
// After the benchmarks: a table per pair, each method's dense bad2 all / nonocc, its invalid share
// before filling and its median seconds, and the ratios of Vora accurate's time to SGBM 3WAY block 3's
// and of fast's to StereoBM block 15's and to the block method's.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/median_reporter.h"
#include "data/sample_pair.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imaging/evaluate.h"
#include "imaging/image_store.h"
#include "imaging/match_presets.h"
#include "imaging/stereo.h"

namespace vora::bench {
namespace {

struct Pair {
  std::string name;
  GreyImage left;
  GreyImage right;
  DisparityImage truth;  // left view, NaN unknown
  GreyImage mask;        // 255 not occluded, 128 occluded, 0 unknown
  int disparities = 0;   // D: 0..D-1 searched
};

struct Judged {
  double bad2All = 0;
  double bad2Nonocc = 0;
  double invalid = 0;
};

// pair -> method -> the judgement of the last run.
std::map<std::string, std::map<std::string, Judged>>& Judgements() {
  static std::map<std::string, std::map<std::string, Judged>> judgements;
  return judgements;
}

int Threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

GreyImage NonOccludedMask(const DisparityImage& truth) {
  GreyImage mask(truth.rows, truth.columns);
  std::vector<float> front(static_cast<std::size_t>(truth.columns));
  for (int r = 0; r < truth.rows; ++r) {
    std::fill(front.begin(), front.end(), -INFINITY);
    auto target = [&](int c) { return static_cast<long>(std::lround(c - truth.at(r, c))); };
    for (int c = 0; c < truth.columns; ++c) {
      const long x = target(c);
      if (std::isfinite(truth.at(r, c)) && x >= 0 && x < truth.columns) {
        front[static_cast<std::size_t>(x)] = std::max(front[static_cast<std::size_t>(x)], truth.at(r, c));
      }
    }
    for (int c = 0; c < truth.columns; ++c) {
      if (!std::isfinite(truth.at(r, c))) continue;
      const long x = target(c);
      const bool seen = x >= 0 && x < truth.columns && front[static_cast<std::size_t>(x)] <= truth.at(r, c) + 1;
      mask.at(r, c) = seen ? kMaskNonOccluded : kMaskOccluded;
    }
  }
  return mask;
}

std::optional<Pair> ReadPair(const std::string& name, const std::filesystem::path& left,
                             const std::filesystem::path& right, const std::filesystem::path& truthFile,
                             int disparities) {
  const auto leftImage = imageio::ReadImage(left);
  const auto rightImage = imageio::ReadImage(right);
  if (!leftImage || !rightImage) {
    std::cerr << "vora-matching-bench: " << name << " left out: "
              << (leftImage ? rightImage.error().message : leftImage.error().message) << '\n';
    return std::nullopt;
  }
  DisparityImage truth;
  if (auto disparitiesRead = imageio::ReadDisparities(truthFile)) {
    truth = std::move(disparitiesRead->image);
  } else if (auto levels = imageio::ReadGreyLevels(truthFile)) {
    truth = GroundTruthFromGrey(levels->image, 1);
  } else {
    std::cerr << "vora-matching-bench: " << name << " left out: " << levels.error().message << '\n';
    return std::nullopt;
  }
  Pair pair{name, leftImage->image, rightImage->image, std::move(truth), {}, disparities};
  pair.mask = NonOccludedMask(pair.truth);
  return pair;
}

std::vector<Pair>& Pairs() {
  static std::vector<Pair> pairs = [] {
    std::vector<Pair> made;
    const std::filesystem::path opencv = "/usr/share/doc/opencv-doc/examples/data";
    if (auto aloe = ReadPair("aloe", opencv / "aloeL.jpg", opencv / "aloeR.jpg", opencv / "aloeGT.png", 224)) {
      made.push_back(std::move(*aloe));
    }
    const std::filesystem::path skimage = "/usr/lib/python3/dist-packages/skimage/data";
    const char* benchData = std::getenv("VORA_BENCH_DATA");
    const std::filesystem::path converted = benchData ? benchData : ".";
    if (auto motorcycle = ReadPair("motorcycle", skimage / "motorcycle_left.png", skimage / "motorcycle_right.png",
                                   converted / "motorcycle_disp.pfm", 64)) {
      made.push_back(std::move(*motorcycle));
    }
    const char* names[] = {"field640", "field1280"};
    for (int i = 0; i < 2; ++i) {
      const sample::Scene& scene = sample::FIELD_SCENES[i];
      const sample::ScenePair scenePair =
          sample::WithRadiometry(sample::MakeScenePair(scene), sample::FIELD_RADIOMETRY);
      Pair pair{names[i], scenePair.left, scenePair.right, scenePair.leftDisparity, {}, 2 * scene.foregroundDisparity};
      pair.disparities = ((scene.foregroundDisparity + 16) / 16) * 16;  // StereoSGBM takes multiples of 16
      pair.mask = NonOccludedMask(pair.truth);
      made.push_back(std::move(pair));
    }
    return made;
  }();
  return pairs;
}

cv::Mat MatOf(const GreyImage& image) {
  return cv::Mat(image.rows, image.columns, CV_8UC1, const_cast<std::uint8_t*>(image.values.data())).clone();
}

// OpenCV's fixed-point map (16ths; below minDisparity: none) as disparities with NaN for none.
DisparityImage FromOpenCv(const cv::Mat& disparity) {
  DisparityImage map(disparity.rows, disparity.cols);
  for (int r = 0; r < disparity.rows; ++r) {
    for (int c = 0; c < disparity.cols; ++c) {
      const short value = disparity.at<short>(r, c);
      map.at(r, c) = value < 0 ? NAN : static_cast<float>(value) / 16.0f;
    }
  }
  return map;
}

using Matcher = std::function<DisparityImage(const Pair&)>;

Matcher VoraMatcher(std::function<StereoOptions(StereoOptions)> choose) {
  return [choose](const Pair& pair) {
    StereoOptions options;
    options.range = pair.disparities - 1;
    options.reference = ReferenceSide::kLeft;
    options.threads = Threads();
    options.blockSize = 15;
    options = choose(options);
    ImageStore store(pair.left.rows, pair.left.columns);
    std::copy(pair.right.values.begin(), pair.right.values.end(), store.right().begin());
    std::copy(pair.left.values.begin(), pair.left.values.end(), store.left().begin());
    const StereoResult result = EstimateStereo(store, options);
    return PerPixelDisparity(result, pair.left.rows, pair.left.columns, options);
  };
}

Matcher SgbmMatcher(int mode, int block) {
  return [mode, block](const Pair& pair) {
    cv::setNumThreads(Threads());
    const cv::Ptr<cv::StereoSGBM> sgbm =
        cv::StereoSGBM::create(0, pair.disparities, block, 8 * 9, 32 * 9, 1, 0, 10, 100, 2, mode);
    cv::Mat disparity;
    sgbm->compute(MatOf(pair.left), MatOf(pair.right), disparity);
    return FromOpenCv(disparity);
  };
}

Matcher BmMatcher(int block) {
  return [block](const Pair& pair) {
    cv::setNumThreads(Threads());
    const cv::Ptr<cv::StereoBM> bm = cv::StereoBM::create(pair.disparities, block);
    bm->setUniquenessRatio(10);
    bm->setSpeckleWindowSize(100);
    bm->setSpeckleRange(32);
    cv::Mat disparity;
    bm->compute(MatOf(pair.left), MatOf(pair.right), disparity);
    return FromOpenCv(disparity);
  };
}

const std::vector<std::pair<std::string, Matcher>>& Methods() {
  static const std::vector<std::pair<std::string, Matcher>> methods = {
      {"vora-accurate", VoraMatcher([](StereoOptions o) { return WithPreset(o, MatchPreset::kAccurate); })},
      {"vora-fast", VoraMatcher([](StereoOptions o) { return WithPreset(o, MatchPreset::kFast); })},
      {"vora-block15", VoraMatcher([](StereoOptions o) { return o; })},
      {"sgbm-3way-3", SgbmMatcher(cv::StereoSGBM::MODE_SGBM_3WAY, 3)},
      {"sgbm-3way-5", SgbmMatcher(cv::StereoSGBM::MODE_SGBM_3WAY, 5)},
      {"sgbm-hh-3", SgbmMatcher(cv::StereoSGBM::MODE_HH, 3)},
      {"sgbm-hh-5", SgbmMatcher(cv::StereoSGBM::MODE_HH, 5)},
      {"bm-11", BmMatcher(11)},
      {"bm-15", BmMatcher(15)},
  };
  return methods;
}

void BM_Match(benchmark::State& state, const Pair* pair, const std::string& method, const Matcher& matcher) {
  DisparityImage map;
  for (auto _ : state) {
    map = matcher(*pair);
    benchmark::DoNotOptimize(map.values.data());
  }
  if (map.rows != pair->truth.rows || map.columns != pair->truth.columns) {
    state.SkipWithError("the map is not the ground truth's size");
    return;
  }
  const Measures measures = Evaluate(map, pair->truth, &pair->mask);
  Judged& judged = Judgements()[pair->name][method];
  judged.bad2All = *measures.dense.all.bad2;
  judged.bad2Nonocc = *measures.dense.nonocc->bad2;
  judged.invalid = *measures.all.invalid;
  state.counters["bad2_all"] = judged.bad2All;
  state.counters["bad2_nonocc"] = judged.bad2Nonocc;
}

std::string Key(const std::string& pair, const std::string& method) { return "BM_Match/" + pair + "/" + method; }

void PrintTables(const MedianReporter& reporter) {
  std::printf("\nDense bad2 (holes filled from the background), all / non-occluded, at %d threads\n", Threads());
  for (const Pair& pair : Pairs()) {
    if (Judgements()[pair.name].empty()) continue;  // filtered out
    std::printf("\n%s (%d x %d, %d disparities)\n", pair.name.c_str(), pair.truth.columns, pair.truth.rows,
                pair.disparities);
    std::printf("| method | bad2 all | bad2 nonocc | invalid | seconds |\n|---|---|---|---|---|\n");
    for (const auto& [method, matcher] : Methods()) {
      const auto seconds = reporter.Seconds(Key(pair.name, method));
      const auto found = Judgements()[pair.name].find(method);
      if (!seconds || found == Judgements()[pair.name].end()) continue;
      const Judged& judged = found->second;
      std::printf("| %s | %.1f %% | %.1f %% | %.1f %% | %.3f |\n", method.c_str(), judged.bad2All, judged.bad2Nonocc,
                  judged.invalid, *seconds);
    }
    const auto ratio = [&](const char* a, const char* b) {
      const auto x = reporter.Seconds(Key(pair.name, a));
      const auto y = reporter.Seconds(Key(pair.name, b));
      return x && y && *y > 0 ? *x / *y : NAN;
    };
    std::printf("time ratios: accurate / sgbm-3way-3 %.2f, fast / bm-15 %.1f, fast / block15 %.1f\n",
                ratio("vora-accurate", "sgbm-3way-3"), ratio("vora-fast", "bm-15"), ratio("vora-fast", "vora-block15"));
  }
}

}  // namespace
}  // namespace vora::bench

int main(int argc, char** argv) {
  using namespace vora::bench;
  for (const Pair& pair : Pairs()) {
    for (const auto& [method, matcher] : Methods()) {
      benchmark::RegisterBenchmark(Key(pair.name, method).c_str(), BM_Match, &pair, method, matcher)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTables(reporter);
  benchmark::Shutdown();
  return 0;
}
