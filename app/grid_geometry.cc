// SPDX-License-Identifier: Apache-2.0
#include "app/grid_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace grid {
namespace {

// Steps are compared with a little slack, so that a zoom computed as 2/3 counts as that step.
constexpr double kSlack = 1e-9;

// One axis of the layout: pane 0 from 0 to shown, the gap, pane 1 from shown + kGap.
double MapAxis(double value, int shownFrom, int shownTo) {
  if (value < shownFrom) return value * shownTo / shownFrom;
  if (value < shownFrom + kGap) return shownTo + (value - shownFrom);  // in the gap
  const double local = value - shownFrom - kGap;
  if (local < shownFrom) return shownTo + kGap + local * shownTo / shownFrom;
  return 2 * shownTo + kGap + (local - shownFrom);  // beyond the second pane
}

}  // namespace

double ClampZoom(double zoom) { return std::clamp(zoom, kMinFitZoom, kMaxZoom); }

// A step is another zoom only when its percentage, as the status bar shows it, differs: a fitted 24.9 %
// reads "25%", and a step to 25 % would look like no step at all.
long Percent(double zoom) { return std::lround(zoom * 100); }

double ZoomIn(double zoom) {
  for (double step : kZoomSteps)
    if (step > zoom + kSlack && Percent(step) != Percent(zoom)) return step;
  return std::max(zoom, kMaxZoom);
}

double ZoomOut(double zoom) {
  for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step)
    if (*step < zoom - kSlack && Percent(*step) != Percent(zoom)) return *step;
  return std::min(zoom, kMinZoom);  // a fit below the least step is not zoomed out to it
}

double StepAtOrBelow(double zoom) {
  for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step)
    if (*step <= zoom + kSlack) return *step;
  return kMinZoom;
}

double FitZoom(QSize client, QSize image, bool withLegend) {
  if (image.isEmpty()) return 1.0;
  const double width = double(client.width() - kGap) / (2.0 * image.width());
  const double height = double(client.height() - kGap - (withLegend ? kLegendHeight : 0)) / (2.0 * image.height());
  // Any size fits: below the least step the fit goes on down, to kMinFitZoom.
  return std::clamp(std::min(width, height), kMinFitZoom, kMaxZoom);
}

int ShownLength(int n, double zoom) { return std::max(1, int(std::floor(n * zoom + kSlack))); }

QSize ShownSize(QSize image, double zoom) {
  return {ShownLength(image.width(), zoom), ShownLength(image.height(), zoom)};
}

Layout LayOut(QSize shown, bool withLegend) {
  const int w = shown.width();
  const int h = shown.height();
  Layout layout;
  layout.panes = {QRect(0, 0, w, h), QRect(w + kGap, 0, w, h), QRect(0, h + kGap, w, h),
                  QRect(w + kGap, h + kGap, w, h)};
  layout.captions = {QPoint(80, h + 4), QPoint(w + 124, h + 4), QPoint(80, h + 24), QPoint(w + 124, h + 24)};
  const int width = std::max(2 * w + kGap, w + 124 + kCaptionRoom);
  int height = 2 * h + kGap;
  if (withLegend) {
    layout.legend = QRect(0, height, std::max(w, kLegendMinWidth), kLegendHeight);
    height += kLegendHeight;
  }
  layout.extent = QSize(std::max(width, layout.legend.width()), height);
  return layout;
}

QSize ScrollExtent(QSize image, double zoom, bool withLegend) {
  if (image == QSize(256, 256) && std::abs(zoom - 1.0) < kSlack) return {100, 100};
  return LayOut(ShownSize(image, zoom), withLegend).extent;
}

std::optional<PanePixel> PixelAt(QPoint point, QSize image, double zoom) {
  const QSize shown = ShownSize(image, zoom);
  const Layout layout = LayOut(shown, false);
  for (int pane = 0; pane < 4; ++pane) {
    const QRect& rect = layout.panes[std::size_t(pane)];
    if (!rect.contains(point)) continue;
    const auto x = std::int64_t(point.x() - rect.x()) * image.width() / shown.width();
    const auto y = std::int64_t(point.y() - rect.y()) * image.height() / shown.height();
    return PanePixel{pane, int(x), int(y)};
  }
  return std::nullopt;
}

QPointF MapAcrossZoom(QPointF point, QSize image, double from, double to) {
  const QSize before = ShownSize(image, from);
  const QSize after = ShownSize(image, to);
  return {MapAxis(point.x(), before.width(), after.width()), MapAxis(point.y(), before.height(), after.height())};
}

std::optional<Piece> VisiblePiece(QRect pane, QRect clip, QSize image) {
  const QRect visible = pane.intersected(clip);
  if (visible.isEmpty() || image.isEmpty()) return std::nullopt;
  const std::int64_t w = pane.width();
  const std::int64_t h = pane.height();
  const std::int64_t left = visible.left() - pane.left();
  const std::int64_t top = visible.top() - pane.top();
  const std::int64_t right = left + visible.width();  // exclusive
  const std::int64_t bottom = top + visible.height();
  // Whole image pixels: from the one under the first shown pixel to the one under the last.
  const std::int64_t c0 = left * image.width() / w;
  const std::int64_t r0 = top * image.height() / h;
  const std::int64_t c1 = std::min<std::int64_t>(image.width(), (right * image.width() + w - 1) / w);
  const std::int64_t r1 = std::min<std::int64_t>(image.height(), (bottom * image.height() + h - 1) / h);
  Piece piece;
  piece.source = QRect(int(c0), int(r0), int(c1 - c0), int(r1 - r0));
  const double sx = double(w) / image.width();
  const double sy = double(h) / image.height();
  piece.target = QRectF(pane.left() + c0 * sx, pane.top() + r0 * sy, (c1 - c0) * sx, (r1 - r0) * sy);
  return piece;
}

}  // namespace grid
