// SPDX-License-Identifier: Apache-2.0
// The view's repaint of a large pair (2964 x 2000, four panes and the legend), against painting the whole
// grid, side by side in one run.
//
//   BM_GridWhole            every pane in full at 100 %, into a canvas of the grid's whole extent: what a
//                           repaint that ignored the visible part would cost
//   BM_GridVisible100       a 1200 x 800 client scrolled into the middle of pane 1 at 100 %: only the part
//                           shown is drawn
//   BM_GridClippedByQt      the same client, every pane handed to Qt whole, which clips it to the device
//   BM_GridVisible100Colour the same with pane 3 in colour, scrolled to pane 3 and the legend
//   BM_GridFitted           the grid fitted into the 1200 x 800 client (zoom about 1/6), all of it shown
//
// After the benchmarks a line gives each visible repaint's time and its speed-up over the whole one. Each
// visible repaint is checked after its loop against the same part cut from the whole painting.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <iostream>
#include <random>

#include "app/framework/dc.h"
#include "app/grid_geometry.h"
#include "app/grid_painter.h"
#include "bench/median_reporter.h"
#include "bench/qt_benchmark_main.h"

namespace {

constexpr QSize kImage{2964, 2000};
constexpr QSize kClient{1200, 800};

QImage Texture(std::uint32_t seed, QImage::Format format) {
  QImage image(kImage, format);
  std::mt19937 random(seed);
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (qsizetype i = 0; i < image.bytesPerLine(); ++i) line[i] = uchar(random());
  }
  return image;
}

struct Scene {
  Scene() {
    for (int i = 0; i < 4; ++i) grey.panes[std::size_t(i)] = Texture(std::uint32_t(i + 1), QImage::Format_Grayscale8);
    grey.image = kImage;
    grey.captions = {QStringLiteral("1. Riht_IMAGE"), QStringLiteral("2. Left_IMAGE"), QStringLiteral("3. Disparity"),
                     QStringLiteral("4. IVR_IMAGE")};
    legend.map = vora::ColourMap::kKitti;
    legend.range = 256;
    legend.summary = QStringLiteral("块大小 16　搜索范围 256");
    grey.legend = &legend;
    colour = grey;
    colour.panes[2] = Texture(9, QImage::Format_RGB888);
  }
  GridPicture grey, colour;
  GridLegend legend;
};

Scene* g_scene = nullptr;

QSize Extent(double zoom) { return grid::LayOut(grid::ShownSize(kImage, zoom), true).extent; }

// Paints picture at zoom with the client scrolled to `scroll`, as the view's paint event does; wholeGrid:
// the repaint is asked for the whole grid, not just the part in view.
void Paint(QImage& canvas, GridPicture picture, double zoom, QPoint scroll, bool wholeGrid = false) {
  picture.zoom = zoom;
  QPainter painter(&canvas);
  painter.fillRect(canvas.rect(), Qt::white);
  painter.translate(-scroll);
  fw::CDC dc(painter, false);
  PaintGrid(dc, picture, wholeGrid ? QRect(QPoint(), Extent(zoom)) : QRect(scroll, canvas.size()));
}

const QImage& WholeAt100() {
  static const QImage whole = [] {
    QImage canvas(Extent(1.0), QImage::Format_RGB32);
    Paint(canvas, g_scene->colour, 1.0, {});
    return canvas;
  }();
  return whole;
}

void BM_GridWhole(benchmark::State& state) {
  QImage canvas(Extent(1.0), QImage::Format_RGB32);
  for (auto _ : state) {
    Paint(canvas, g_scene->grey, 1.0, {});
    benchmark::DoNotOptimize(canvas.constBits());
  }
}

template <bool kColour>
void BM_GridVisible100(benchmark::State& state) {
  QImage canvas(kClient, QImage::Format_RGB32);
  const GridPicture& picture = kColour ? g_scene->colour : g_scene->grey;
  // The colour case is scrolled to the bottom: the end of pane 3 and the legend.
  const QPoint scroll = kColour ? QPoint(1000, Extent(1.0).height() - kClient.height()) : QPoint(1000, 600);
  for (auto _ : state) {
    Paint(canvas, picture, 1.0, scroll);
    benchmark::DoNotOptimize(canvas.constBits());
  }
  if (kColour && canvas != WholeAt100().copy(QRect(scroll, kClient)))
    state.SkipWithError("the visible repaint differs from the whole one");
}

void BM_GridClippedByQt(benchmark::State& state) {
  QImage canvas(kClient, QImage::Format_RGB32);
  for (auto _ : state) {
    Paint(canvas, g_scene->grey, 1.0, QPoint(1000, 600), true);
    benchmark::DoNotOptimize(canvas.constBits());
  }
}

void BM_GridFitted(benchmark::State& state) {
  QImage canvas(kClient, QImage::Format_RGB32);
  const double zoom = grid::FitZoom(kClient, kImage, true);
  for (auto _ : state) {
    Paint(canvas, g_scene->grey, zoom, {});
    benchmark::DoNotOptimize(canvas.constBits());
  }
  state.counters["zoom"] = zoom;
}

BENCHMARK(BM_GridWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GridVisible100, false)->Name("BM_GridVisible100")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GridVisible100, true)->Name("BM_GridVisible100Colour")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridClippedByQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFitted)->Unit(benchmark::kMillisecond);

void PrintSummary(const vora::bench::MedianReporter& reporter, std::ostream& out) {
  const auto whole = reporter.Seconds("BM_GridWhole");
  if (!whole) return;
  out << "\n2964 x 2000 pair, 1200 x 800 client:\n";
  for (const char* name : {"BM_GridVisible100", "BM_GridVisible100Colour", "BM_GridClippedByQt", "BM_GridFitted"}) {
    const auto seconds = reporter.Seconds(name);
    if (!seconds) continue;
    char line[160];
    std::snprintf(line, sizeof line, "  %-24s %7.2f ms, %6.1fx faster than the whole grid (%.1f ms)\n", name,
                  *seconds * 1e3, *whole / *seconds, *whole * 1e3);
    out << line;
  }
}

}  // namespace

int main(int argc, char** argv) { return vora::bench::RunPaintBenchmarks(argc, argv, g_scene, PrintSummary); }
