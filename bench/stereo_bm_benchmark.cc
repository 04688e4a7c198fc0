// SPDX-License-Identifier: Apache-2.0
// OpenCV's StereoBM as a peer, on the sample pair with 64 disparities and one thread, beside our search
// of the same pair at the nearest block size (StereoBM takes odd sizes only).
//
//   BM_StereoBM/<block>          cv::StereoBM::compute, blocks 9 and 15
//   BM_SamplePairSearch/<block>  SearchImageDisparities from the image matrices, blocks 8 and 16
//   BM_FieldStereoBM/pair:P/block:B/threads:T
//                                cv::StereoBM::compute on the field's pairs (field_benchmark.h) with
//                                numDisparities 128 and 256, blocks 9 and 15 (beside ours at 8 and 16 in
//                                BM_Field), on one thread (cv::setNumThreads(0)) or OpenCV's default of
//                                one a core (T 0, cv::setNumThreads(-1))
//
// StereoBM takes the left image as its reference and prefilters both; its output is not ours and is not
// compared. The table in estimation_benchmark.cc sets each against its twin. Built only when CMake finds
// OpenCV; the program itself never links it.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "bench/field_benchmark.h"
#include "bench/shared_inputs.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "tests/common/literal_reference.h"

namespace vora::bench {
namespace {

constexpr int kDisparities = 64;

cv::Mat MatOf(const ImagePlane& plane) {
  // A copy, so that OpenCV never writes through to the shared plane.
  return cv::Mat(IMAGE_SIDE, IMAGE_SIDE, CV_8UC1, const_cast<std::uint8_t*>(plane.data())).clone();
}

void BM_StereoBM(benchmark::State& state) {
  cv::setNumThreads(0);  // sequential: the comparison is one core against one core
  const cv::Mat right = MatOf(SamplePair().right);
  const cv::Mat left = MatOf(SamplePair().left);
  const cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(kDisparities, static_cast<int>(state.range(0)));
  cv::Mat disparity;
  for (auto _ : state) {
    matcher->compute(left, right, disparity);
    benchmark::DoNotOptimize(disparity.data);
  }
  if (disparity.rows != IMAGE_SIDE || disparity.cols != IMAGE_SIDE) state.SkipWithError("no disparity map");
}

void BM_SamplePairSearch(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  IntMatrix right;
  IntMatrix left;
  PlaneToMatrix(SamplePair().right, right);
  PlaneToMatrix(SamplePair().left, left);
  IntMatrix disparity(IMAGE_SIDE, IMAGE_SIDE);
  for (auto _ : state) {
    SearchImageDisparities(right, left, disparity, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH, SEARCH_RANGE);
    benchmark::DoNotOptimize(disparity[0]);
  }
  IntMatrix literal(IMAGE_SIDE, IMAGE_SIDE);
  test_support::LiteralSearch(right, left, literal, IMAGE_SIDE, IMAGE_SIDE, block, BORDER_WIDTH,
                              SEARCH_RANGE);
  if (!(disparity == literal)) state.SkipWithError("the search disagrees with the literal one");
}

cv::Mat MatOf(const GreyImage& image) {
  return cv::Mat(image.rows, image.columns, CV_8UC1, const_cast<std::uint8_t*>(image.values.data())).clone();
}

void BM_FieldStereoBM(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  cv::setNumThreads(threads == 1 ? 0 : -1);
  const FieldPair& pair = FieldPairs(index);
  const cv::Mat right = MatOf(FieldImages(index).right);
  const cv::Mat left = MatOf(FieldImages(index).left);
  const cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(2 * pair.range, block);
  cv::Mat disparity;
  for (auto _ : state) {
    matcher->compute(left, right, disparity);
    benchmark::DoNotOptimize(disparity.data);
  }
  cv::setNumThreads(0);
  if (disparity.rows != pair.rows || disparity.cols != pair.columns) state.SkipWithError("no disparity map");
  state.SetLabel(pair.name);
}

void FieldStereoBmArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"pair", "block", "threads"});
  for (int pair = 0; pair < kFieldPairCount; ++pair) {
    for (const int block : {9, 15}) {
      for (const int threads : {1, 0}) benchmark->Args({pair, block, threads});
    }
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_StereoBM)->Arg(9)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldStereoBM)->Apply(FieldStereoBmArguments);
BENCHMARK(BM_SamplePairSearch)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vora::bench
