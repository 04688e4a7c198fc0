// SPDX-License-Identifier: Apache-2.0
#include "app/grid_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/framework/dc.h"
#include "app/grid_geometry.h"

namespace {

// Draws the whole grid in grid coordinates on one painter: captions first, then the panes, then
// the legend, each placed where grid::LayOut puts it. PaintGrid hands the repaint area down, so
// that a pane scales just the part of its image that shows and a legend outside the area is
// skipped. The legend's bar comes from LegendColours and its labels from LegendTicks. Both work
// from the same span of disparities, so a tick stands under the colour of its value.
constexpr int kMargin = 8;      // the legend's inset from the band's left edge and top
constexpr int kBarHeight = 14;
constexpr int kTickLength = 4;
constexpr int kTickSpacing = 56;  // the least room between two tick labels, in pixels

void PaintPane(QPainter& painter, const QImage& image, QRect pane, QRect clip) {
  if (image.isNull()) return;
  // The piece is widened to whole image pixels, so a partial repaint scales on the same boundaries
  // as a full one. With 100 columns shown 200 wide and a clip from x = 51, the source starts at
  // column 51 * 100 / 200 = 25 and the target at 50.
  const std::optional<grid::Piece> piece = grid::VisiblePiece(pane, clip, image.size());
  if (!piece) return;
  // Nearest neighbour, so that pixels stay sharp; lossless, so that a PDF keeps the values.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  painter.drawImage(piece->target, image, QRectF(piece->source));
}

void PaintLegend(fw::CDC& dc, const GridLegend& legend, QRect band) {
  QPainter& painter = dc.painter();
  const int width = band.width() - 2 * kMargin;
  // grid::LayOut makes the band at least 240 wide, which leaves 224 here; a narrower band draws no
  // legend.
  if (width < 2) return;
  const QRect bar(band.left() + kMargin, band.top() + kMargin, width, kBarHeight);
  // The grey rendering spans the search range whatever the colouring's span.
  const std::optional<vora::ColourRange> shown =
      legend.map != vora::ColourMap::kGrey ? legend.span : std::optional<vora::ColourRange>();
  const std::vector<vora::Rgb> colours = LegendColours(legend.map, legend.range, width, shown);
  // One row, one colour per column; drawImage stretches it down to the bar's height.
  QImage strip(width, 1, QImage::Format_RGB888);
  for (int x = 0; x < width; ++x) {
    const vora::Rgb& c = colours[std::size_t(x)];
    strip.setPixel(x, 0, qRgb(c.red, c.green, c.blue));
  }
  painter.drawImage(bar, strip);
  painter.save();
  painter.setPen(QColor(0, 0, 0));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1.
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
  const QFontMetrics metrics = painter.fontMetrics();
  const vora::ColourRange span = shown.value_or(vora::SearchColourRange(legend.range));
  const double lo = span.lo;
  const double hi = span.hi;
  // Rounding inwards keeps ticks off values outside a fractional span: -3.5 to 10.2 gives -3 to
  // 10. A bar 224 wide allows 224 / 56 = 4 labels, so -31 to 32 gets -20, 0 and 20.
  for (int tick : LegendTicks(std::llround(std::ceil(lo)), std::llround(std::floor(hi)),
                              std::max(2, width / kTickSpacing))) {
    // The inverse of the ramp in LegendColours: lo falls on the first column and hi on the last,
    // hence width - 1.
    const int x = bar.left() + int(std::lround((tick - lo) / (hi - lo) * (width - 1)));
    painter.drawLine(x, bar.bottom() + 1, x, bar.bottom() + kTickLength);
    const QString text = QString::number(tick);
    const int textWidth = metrics.horizontalAdvance(text);
    // Labels near the ends are pushed inwards to stay within the bar. std::clamp needs ordered
    // bounds, so a label must not be wider than the bar.
    const int textX = std::clamp(x - textWidth / 2, bar.left(), bar.right() + 1 - textWidth);
    dc.TextOut(textX, bar.bottom() + kTickLength + 1, text);
  }
  painter.restore();
  const int summaryTop = bar.bottom() + kTickLength + 3 + metrics.height();
  if (!legend.summary.isEmpty()) dc.TextOut(bar.left(), summaryTop, legend.summary);
  if (!legend.holes.isEmpty()) {
    // The line keeps its place below the summary's even when the summary is empty.
    const int top = summaryTop + metrics.height() + 2;
    int left = bar.left();
    if (legend.holeColour) {
      const int side = metrics.ascent() - 1;
      const QRect swatch(left, top + (metrics.height() - side) / 2, side, side);
      const vora::Rgb& c = *legend.holeColour;
      painter.fillRect(swatch, QColor(c.red, c.green, c.blue));
      painter.save();
      painter.setPen(QColor(128, 128, 128));  // a frame that shows a black swatch on white too
      painter.drawRect(swatch.adjusted(0, 0, -1, -1));
      painter.restore();
      left = swatch.right() + 6;
    }
    dc.TextOut(left, top, legend.holes);
  }
}

}  // namespace

void PaintGrid(fw::CDC& dc, const GridPicture& picture, QRect clip) {
  const grid::Layout layout =
      grid::LayOut(grid::ShownSize(picture.image, picture.zoom), picture.legend != nullptr);
  // A caption of the left column ends before the right column's begins: at a small shown size it is
  // elided rather than run into its neighbour.
  const QFontMetrics metrics = dc.painter().fontMetrics();
  // This comes to w + 36, as the captions start at 80 and w + 124: 292 pixels for panes 256 wide.
  const int room = layout.captions[1].x() - layout.captions[0].x() - 8;
  for (std::size_t i = 0; i < 4; ++i) {
    const QString text = i % 2 == 0 ? metrics.elidedText(picture.captions[i], Qt::ElideRight, room) : picture.captions[i];
    dc.TextOut(layout.captions[i].x(), layout.captions[i].y(), text);
  }
  QPainter& painter = dc.painter();
  // PaintPane changes render hints and leaves them set; the restore after the loop undoes them
  // before the legend is drawn.
  painter.save();
  for (std::size_t i = 0; i < 4; ++i) PaintPane(painter, picture.panes[i], layout.panes[i], clip);
  painter.restore();
  if (picture.legend != nullptr && layout.legend.intersects(clip)) PaintLegend(dc, *picture.legend, layout.legend);
}

std::vector<int> LegendTicks(int range, int maxTicks) { return LegendTicks(-(range - 1), range, maxTicks); }

// Tries the steps 1, 2, 5, 10, 20, 50 and so on, and takes the first that gives few enough ticks.
// The search ends because a large enough step leaves at most the tick 0; a limit of zero would
// never be met when 0 lies in the span, so the limit is raised to 2. The result is empty when no
// multiple lies within the span.
std::vector<int> LegendTicks(long long lo, long long hi, int maxTicks) {
  maxTicks = std::max(2, maxTicks);
  for (long long scale = 1;; scale *= 10) {
    for (long long factor : {1, 2, 5}) {
      const long long step = factor * scale;
      // Multiples of step within [lo, hi]; the first at or above lo.
      const long long first = lo >= 0 ? (lo + step - 1) / step * step : -((-lo) / step) * step;
      // Division truncates towards zero, so lo = -31 with step 10 gives first = -30; up to hi = 32
      // that makes 62 / 10 + 1 = 7 ticks.
      const long long count = first > hi ? 0 : (hi - first) / step + 1;
      if (count <= maxTicks) {
        std::vector<int> ticks;
        for (long long tick = first; tick <= hi; tick += step) ticks.push_back(int(tick));
        return ticks;
      }
    }
  }
}

std::vector<vora::Rgb> LegendColours(vora::ColourMap map, int range, int width,
                                      std::optional<vora::ColourRange> shown) {
  const vora::ColourRange span = shown.value_or(vora::SearchColourRange(range));
  // The bar is coloured as a one-row disparity image. At least one column is made, so a width of 0
  // or less still returns one colour.
  vora::DisparityImage ramp(1, std::max(1, width));
  // The values run evenly from lo to hi, both ends included: -31 to 32 over 64 columns rises by 1
  // a column. A single column takes lo, its divisor held at 1.
  for (int x = 0; x < ramp.columns; ++x)
    ramp.at(0, x) = float(span.lo + (span.hi - span.lo) * x / std::max(1, ramp.columns - 1));
  const vora::RgbImage coloured = vora::ColourDisparity(ramp, map, span, range);
  std::vector<vora::Rgb> colours(std::size_t(ramp.columns));
  for (int x = 0; x < ramp.columns; ++x)
    colours[std::size_t(x)] = {coloured.at(0, x, 0), coloured.at(0, x, 1), coloured.at(0, x, 2)};
  return colours;
}
