// SPDX-License-Identifier: Apache-2.0
// The view's full repaint against the literal one, side by side in one run.
//
//   BM_RepaintOneSetPixelEach  the four captions, then every pixel of the four planes with one CDC::SetPixel
//                              call each, as the grid is literally worded
//   BM_RepaintOnDraw           CVoraView::OnDraw as the program paints: one bulk grey call per plane
//
// Both paint a 700 x 700 QImage offscreen. After the benchmarks a line gives the speed-up of OnDraw over
// the literal repaint and its time against the 2 ms target, from the real times of this same run. Each
// benchmark compares its last image with one painted by the other, so neither can drift unnoticed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "app/framework/dc.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "bench/median_reporter.h"
#include "bench/qt_benchmark_main.h"
#include "imaging/plane.h"
#include "tests/common/test_images.h"

namespace {

namespace ts = vora::test_support;

constexpr QSize kCanvas{700, 700};

// A document with four different textures, shown in one view.
struct Scene {
  Scene() {
    view.AttachDocument(&document);
    view.OnInitialUpdate();
    for (const GridCell& cell : kGrid) {
      const vora::ImagePlane texture = ts::RandomTexture(std::uint32_t(cell.plane) + 1);
      std::ranges::copy(texture, document.m_store.plane(cell.plane).begin());
    }
  }
  ~Scene() { view.AttachDocument(nullptr); }
  CVoraDoc document;
  CVoraView view;
};

// Made in main, inside the QApplication's life, as every widget must be.
Scene* g_scene = nullptr;
Scene& SharedScene() { return *g_scene; }

void PaintLiterally(Scene& scene, QImage& image) {
  const vora::PlaneStore& store = scene.document.m_store;
  QPainter painter(&image);
  fw::CDC dc(painter, false);
  for (const GridCell& cell : kGrid)
    dc.TextOut(cell.captionX, cell.captionY, QString::fromLatin1(cell.caption));
  for (const GridCell& cell : kGrid) {
    const vora::ConstPlaneSpan plane = store.plane(cell.plane);
    for (int r = 0; r < vora::IMAGE_SIDE; ++r) {
      for (int c = 0; c < vora::IMAGE_SIDE; ++c) {
        const std::uint8_t v = plane[std::size_t(r * vora::IMAGE_SIDE + c)];
        dc.SetPixel(cell.x + c, cell.y + r, fw::RGB(v, v, v));
      }
    }
  }
}

void PaintOnDraw(Scene& scene, QImage& image) {
  QPainter painter(&image);
  scene.view.RenderTo(painter);
}

QImage Canvas() {
  QImage image(kCanvas, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

template <void (*Paint)(Scene&, QImage&), void (*Other)(Scene&, QImage&)>
void BM_Repaint(benchmark::State& state) {
  Scene& scene = SharedScene();
  QImage image = Canvas();
  for (auto _ : state) {
    Paint(scene, image);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
  // Text drawn over itself darkens at its antialiased edges, so the check paints once on fresh canvases.
  QImage painted = Canvas();
  Paint(scene, painted);
  QImage expected = Canvas();
  Other(scene, expected);
  if (painted != expected) state.SkipWithError("the two repaints disagree");
}

void BM_RepaintOneSetPixelEach(benchmark::State& state) { BM_Repaint<PaintLiterally, PaintOnDraw>(state); }
void BM_RepaintOnDraw(benchmark::State& state) { BM_Repaint<PaintOnDraw, PaintLiterally>(state); }

BENCHMARK(BM_RepaintOneSetPixelEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintOnDraw)->Unit(benchmark::kMillisecond);

void PrintSummary(const vora::bench::MedianReporter& reporter, std::ostream& out) {
  const auto literal = reporter.Seconds("BM_RepaintOneSetPixelEach");
  const auto shipped = reporter.Seconds("BM_RepaintOnDraw");
  if (!literal || !shipped) return;
  char line[160];
  std::snprintf(line, sizeof line, "\nOnDraw repaint: %.3f ms (target 2 ms), %.1fx faster than one SetPixel each\n",
                *shipped * 1e3, *literal / *shipped);
  out << line;
}

}  // namespace

int main(int argc, char** argv) { return vora::bench::RunPaintBenchmarks(argc, argv, g_scene, PrintSummary); }
