// SPDX-License-Identifier: Apache-2.0
// The main of a benchmark program that paints with Qt: a QApplication (offscreen unless QT_QPA_PLATFORM
// says otherwise: the benchmarks paint into images and need no display), the program's scene made inside
// its life as every widget must be, the benchmarks run with the median reporter, then `summary` prints
// the program's ratios from the same run.
//   int main(int argc, char** argv) { return vora::bench::RunPaintBenchmarks(argc, argv, g_scene, PrintSummary); }
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <iostream>

#include "bench/median_reporter.h"

namespace vora::bench {

template <class Scene>
int RunPaintBenchmarks(int argc, char** argv, Scene*& shared, void (*summary)(const MedianReporter&, std::ostream&)) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Scene scene;
  shared = &scene;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary(reporter, std::cout);
  benchmark::Shutdown();
  shared = nullptr;
  return 0;
}

}  // namespace vora::bench
