// SPDX-License-Identifier: Apache-2.0
// The arithmetic of the view's grid at any image size and zoom: where the four panes and their captions
// stand, the zoom steps, the scroll extent, which image pixel lies under a point, how a point moves when
// the zoom changes, and which part of an image a repaint needs. Nothing here paints; the view does.
//
// The panes of an R x C image are shown w x h device pixels, w = ShownLength(C, zoom), h likewise. Grid
// coordinates are device pixels from the grid's top left corner (before scrolling):
//   pane 1 (right)     at (0, 0),          caption at (80, h + 4)
//   pane 2 (left)      at (w + 44, 0),     caption at (w + 124, h + 4)
//   pane 3 (disparity) at (0, h + 44),     caption at (80, h + 24)
//   pane 4 (ivr)       at (w + 44, h + 44), caption at (w + 124, h + 24)
// so that 256 x 256 at 100 % is the seed's grid exactly: panes at 0 and 300, captions at 260 and 280.
// Below the four panes a legend band (the colour bar, its ticks and the run's summary) may follow.
//
// Zoom: the steps 1/8, 1/6, 1/4, 1/3, 1/2, 2/3, 1, 3/2, 2, 3, 4, 6, 8; fitting the window may give any
// factor between 1/256 and 8. Pixels are scaled by nearest neighbour: shown pixel x of a pane shows image
// column floor(x * C / w).
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <array>
#include <optional>

namespace grid {

inline constexpr double kMinZoom = 1.0 / 8;
inline constexpr double kMaxZoom = 8.0;
// Fitting goes below the least step, so that a pair of any size fits: 1/256 shows 65536 columns in 256.
inline constexpr double kMinFitZoom = 1.0 / 256;
inline constexpr std::array<double, 13> kZoomSteps{1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0,
                                                   3.0 / 2, 2.0,     3.0,     4.0,     6.0,     8.0};
// The gap between panes, which holds the captions.
inline constexpr int kGap = 44;
// Height of the legend band below the panes, and the least width of its bar.
inline constexpr int kLegendHeight = 90;
inline constexpr int kLegendMinWidth = 240;
// Room kept right of the second caption, so that a narrow image still shows its whole caption.
inline constexpr int kCaptionRoom = 120;

// The next step above / below zoom (zoom itself need not be a step) whose rounded percentage differs from
// zoom's, so that every step shows; the ends stay where they are, and a zoom beyond them stays too.
double ZoomIn(double zoom);
double ZoomOut(double zoom);
// The largest step at or below zoom (kMinZoom below the first step).
double StepAtOrBelow(double zoom);
// zoom clamped to what the view shows, [kMinFitZoom, kMaxZoom].
double ClampZoom(double zoom);
// The largest zoom, from kMinFitZoom to kMaxZoom, at which the whole grid (legend band included when
// withLegend) fits in client.
double FitZoom(QSize client, QSize image, bool withLegend);

// Shown pixels of an image side n at zoom: floor(n x zoom), at least 1.
int ShownLength(int n, double zoom);
QSize ShownSize(QSize image, double zoom);

struct Layout {
  std::array<QRect, 4> panes;     // right, left, disparity, ivr
  std::array<QPoint, 4> captions;  // top left corner of each caption
  QRect legend;                    // the band below the panes (empty without a legend)
  QSize extent;                    // everything above, captions' room included
};

// The layout of panes shown `shown` pixels large.
Layout LayOut(QSize shown, bool withLegend);

// The scroll extent of the view: the fixed 100 x 100 units of the 256 x 256 road for a 256 x 256 image at
// 100 %, whatever the window's size; the layout's whole extent otherwise.
QSize ScrollExtent(QSize image, double zoom, bool withLegend);

struct PanePixel {
  int pane;  // 0 to 3, in the layout's order
  int x, y;  // image column and row
  bool operator==(const PanePixel&) const = default;
};

// The image pixel under grid point `point`, or nothing between the panes.
std::optional<PanePixel> PixelAt(QPoint point, QSize image, double zoom);

// Where grid point `point` stands after the zoom changes from `from` to `to`: a point over a pane keeps
// the same image position; a point in a gap keeps its distance from the pane before it. Zooming around
// the pointer scrolls by the difference.
QPointF MapAcrossZoom(QPointF point, QSize image, double from, double to);

// The part of a pane that a repaint of `clip` (grid coordinates) needs: the image pixels to draw and the
// grid rectangle they cover, whole pixels only. Nothing when the pane is outside clip.
struct Piece {
  QRect source;   // image pixels
  QRectF target;  // grid coordinates
};
std::optional<Piece> VisiblePiece(QRect pane, QRect clip, QSize image);

}  // namespace grid
