// SPDX-License-Identifier: Apache-2.0
// The grid's arithmetic at any size and zoom: the layout rule (256 x 256 at 100 % is the seed's grid),
// the zoom steps and fitting, the scroll extent, the pixel under a point, zooming around a point, and the
// part of an image a repaint needs; and the legend's ticks.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/grid_geometry.h"
#include "app/grid_painter.h"

namespace {

TEST(GridLayout, Of256At100PercentIsTheSeedGrid) {
  const grid::Layout layout = grid::LayOut(grid::ShownSize({256, 256}, 1.0), false);
  const std::array<QRect, 4> panes{QRect(0, 0, 256, 256), QRect(300, 0, 256, 256), QRect(0, 300, 256, 256),
                                   QRect(300, 300, 256, 256)};
  const std::array<QPoint, 4> captions{QPoint(80, 260), QPoint(380, 260), QPoint(80, 280), QPoint(380, 280)};
  EXPECT_EQ(layout.panes, panes);
  EXPECT_EQ(layout.captions, captions);
  EXPECT_TRUE(layout.legend.isEmpty());
  EXPECT_EQ(layout.extent, QSize(556, 556));
}

TEST(GridLayout, FollowsTheShownSizeOfAnyImage) {
  // 1242 x 375 (KITTI) at 50 %: panes 621 x 187.
  const grid::Layout layout = grid::LayOut(grid::ShownSize({1242, 375}, 0.5), true);
  const std::array<QRect, 4> panes{QRect(0, 0, 621, 187), QRect(665, 0, 621, 187), QRect(0, 231, 621, 187),
                                   QRect(665, 231, 621, 187)};
  const std::array<QPoint, 4> captions{QPoint(80, 191), QPoint(745, 191), QPoint(80, 211), QPoint(745, 211)};
  EXPECT_EQ(layout.panes, panes);
  EXPECT_EQ(layout.captions, captions);
  EXPECT_EQ(layout.legend, QRect(0, 418, 621, grid::kLegendHeight));
  EXPECT_EQ(layout.extent, QSize(1286, 418 + grid::kLegendHeight));
}

TEST(GridLayout, KeepsRoomForCaptionsAndLegendOfATinyImage) {
  const grid::Layout layout = grid::LayOut({10, 8}, true);
  EXPECT_EQ(layout.panes[1], QRect(54, 0, 10, 8));
  EXPECT_EQ(layout.extent.width(), std::max(10 + 124 + grid::kCaptionRoom, grid::kLegendMinWidth));
  EXPECT_EQ(layout.legend.width(), grid::kLegendMinWidth);
}

TEST(GridZoom, StepsRunFromAnEighthToEight) {
  struct Row {
    double zoom, in, out;
  };
  const Row rows[] = {
      {1.0, 1.5, 2.0 / 3}, {1.0 / 8, 1.0 / 6, 1.0 / 8}, {8.0, 8.0, 6.0}, {0.7, 1.0, 2.0 / 3},
      {2.0 / 3, 1.0, 0.5}, {0.2, 0.25, 1.0 / 6},        {5.0, 6.0, 4.0},
  };
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(grid::ZoomIn(row.zoom), row.in) << row.zoom;
    EXPECT_DOUBLE_EQ(grid::ZoomOut(row.zoom), row.out) << row.zoom;
  }
  EXPECT_DOUBLE_EQ(grid::StepAtOrBelow(2.0 / 3), 2.0 / 3);
  EXPECT_DOUBLE_EQ(grid::StepAtOrBelow(6.5), 6.0);
  EXPECT_DOUBLE_EQ(grid::StepAtOrBelow(1.3), 1.0);
  EXPECT_DOUBLE_EQ(grid::StepAtOrBelow(0.1), 1.0 / 8);
  // A fit that reads as a step's percentage steps past it; one below the least step zooms in only.
  EXPECT_DOUBLE_EQ(grid::ZoomIn(0.2496), 1.0 / 3);
  EXPECT_DOUBLE_EQ(grid::ZoomOut(0.2504), 1.0 / 6);
  EXPECT_DOUBLE_EQ(grid::ZoomIn(0.05), 1.0 / 8);
  EXPECT_DOUBLE_EQ(grid::ZoomOut(0.05), 0.05);
  // Every step is reached from 1/8 and back.
  double zoom = grid::kMinZoom;
  int steps = 0;
  while (zoom < grid::kMaxZoom) zoom = grid::ZoomIn(zoom), ++steps;
  EXPECT_EQ(steps, 12);
}

TEST(GridZoom, FitsTheWholeGridInTheClient) {
  // 2964 x 2000 in a 1200 x 800 client: width (1200 - 44) / 5928, height (800 - 44 - legend) / 4000.
  const double fit = grid::FitZoom({1200, 800}, {2964, 2000}, true);
  EXPECT_DOUBLE_EQ(fit, (800.0 - 44 - grid::kLegendHeight) / 4000);
  const QSize extent = grid::LayOut(grid::ShownSize({2964, 2000}, fit), true).extent;
  EXPECT_LE(extent.width(), 1200);
  EXPECT_LE(extent.height(), 800);
  // Below the least step for a large pair, so that it fits too; clamped at both ends.
  EXPECT_DOUBLE_EQ(grid::FitZoom({1200, 800}, {6000, 4000}, false), (800.0 - 44) / 8000);
  EXPECT_DOUBLE_EQ(grid::FitZoom({5000, 5000}, {10, 10}, false), 8.0);
  EXPECT_DOUBLE_EQ(grid::FitZoom({100, 100}, {8192, 8192}, false), 1.0 / 256);
}

TEST(GridScroll, KeepsTheSeedExtentOnlyFor256At100Percent) {
  EXPECT_EQ(grid::ScrollExtent({256, 256}, 1.0, false), QSize(100, 100));
  EXPECT_EQ(grid::ScrollExtent({256, 256}, 1.0, true), QSize(100, 100));
  EXPECT_EQ(grid::ScrollExtent({256, 256}, 2.0, false), QSize(1068, 1068));
  EXPECT_EQ(grid::ScrollExtent({256, 256}, 0.5, false), QSize(128 + 124 + grid::kCaptionRoom, 300));
  EXPECT_EQ(grid::ScrollExtent({320, 240}, 1.0, false), QSize(684, 524));
  EXPECT_EQ(grid::ScrollExtent({2964, 2000}, 1.0, true), QSize(5972, 4044 + grid::kLegendHeight));
}

TEST(GridPixel, NamesThePaneAndImagePixelUnderAPoint) {
  struct Row {
    QPoint point;
    double zoom;
    std::optional<grid::PanePixel> pixel;
  };
  const QSize image(320, 240);
  const Row rows[] = {
      {{0, 0}, 1.0, grid::PanePixel{0, 0, 0}},
      {{319, 239}, 1.0, grid::PanePixel{0, 319, 239}},
      {{320, 0}, 1.0, std::nullopt},  // the gap
      {{364, 10}, 1.0, grid::PanePixel{1, 0, 10}},
      {{683, 239}, 1.0, grid::PanePixel{1, 319, 239}},
      {{5, 284}, 1.0, grid::PanePixel{2, 5, 0}},
      {{364 + 7, 284 + 9}, 1.0, grid::PanePixel{3, 7, 9}},
      {{7, 9}, 4.0, grid::PanePixel{0, 1, 2}},          // nearest neighbour: 4 x 4 shown pixels each
      {{1279, 959}, 4.0, grid::PanePixel{0, 319, 239}},
      {{1280, 0}, 4.0, std::nullopt},
      {{39, 29}, 0.125, grid::PanePixel{0, 312, 232}},  // 40 x 30 shown: every eighth pixel
      {{40 + 44, 0}, 0.125, grid::PanePixel{1, 0, 0}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(grid::PixelAt(row.point, image, row.zoom), row.pixel)
        << row.point.x() << ", " << row.point.y() << " at " << row.zoom;
}

TEST(GridZoom, AZoomAroundAPointKeepsTheImagePixelUnderIt) {
  const QSize image(320, 240);
  for (const QPoint point : {QPoint(100, 50), QPoint(400, 300), QPoint(700, 500)}) {
    // Zooming in: the centre of the pixel under the point stays over that pixel.
    for (auto [from, to] : {std::pair{1.0, 2.0}, std::pair{1.0, 3.0}, std::pair{2.0, 8.0}}) {
      const std::optional<grid::PanePixel> before = grid::PixelAt(point, image, from);
      if (!before) continue;
      const QPointF moved = grid::MapAcrossZoom(QPointF(point) + QPointF(0.5, 0.5), image, from, to);
      EXPECT_EQ(grid::PixelAt(QPoint(int(moved.x()), int(moved.y())), image, to), before)
          << point.x() << ", " << point.y() << " from " << from << " to " << to;
    }
    // Zooming out and back in brings the point back.
    const QPointF back = grid::MapAcrossZoom(grid::MapAcrossZoom(point, image, 1.0, 0.25), image, 0.25, 1.0);
    EXPECT_NEAR(back.x(), point.x(), 1e-9);
    EXPECT_NEAR(back.y(), point.y(), 1e-9);
  }
  // A point in the gap keeps its distance from the pane before it.
  EXPECT_EQ(grid::MapAcrossZoom({330, 10}, image, 1.0, 2.0), QPointF(650, 20));
}

TEST(GridRepaint, DrawsOnlyThePixelsTheClipNeeds) {
  // 2964 x 2000 at 100 %: a 1000 x 700 client scrolled to (1500, 900) needs that much of pane 1 only.
  const grid::Layout layout = grid::LayOut({2964, 2000}, false);
  const QRect clip(1500, 900, 1000, 700);
  const auto first = grid::VisiblePiece(layout.panes[0], clip, {2964, 2000});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->source, QRect(1500, 900, 1000, 700));
  EXPECT_EQ(first->target, QRectF(1500, 900, 1000, 700));
  EXPECT_FALSE(grid::VisiblePiece(layout.panes[1], clip, {2964, 2000}));
  EXPECT_FALSE(grid::VisiblePiece(layout.panes[3], clip, {2964, 2000}));

  // At 3x the piece covers whole image pixels around the clip.
  const QRect pane(0, 0, 960, 720);  // 320 x 240 at 3x
  const auto piece = grid::VisiblePiece(pane, QRect(10, 5, 20, 4), {320, 240});
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->source, QRect(3, 1, 7, 2));  // shown 10..29 and 5..8
  EXPECT_EQ(piece->target, QRectF(9, 3, 21, 6));
}

TEST(GridLegendTicks, AreRoundValuesInsideTheSearchRange) {
  EXPECT_EQ(LegendTicks(32, 8), (std::vector<int>{-30, -20, -10, 0, 10, 20, 30}));
  EXPECT_EQ(LegendTicks(32, 4), (std::vector<int>{-20, 0, 20}));
  EXPECT_EQ(LegendTicks(1, 8), (std::vector<int>{0, 1}));
  EXPECT_EQ(LegendTicks(256, 6), (std::vector<int>{-200, -100, 0, 100, 200}));
  EXPECT_EQ(LegendTicks(3, 10), (std::vector<int>{-2, -1, 0, 1, 2, 3}));
}

TEST(GridLegendColours, RunFromTheLowToTheHighEndOfTheMap) {
  const std::vector<vora::Rgb> kitti = LegendColours(vora::ColourMap::kKitti, 32, 100);
  ASSERT_EQ(kitti.size(), 100u);
  EXPECT_EQ(kitti.front(), (vora::Rgb{0, 0, 0}));
  EXPECT_EQ(kitti.back(), (vora::Rgb{255, 255, 255}));
  // Grey: the rendering of -31 (1) to 32 (255).
  const std::vector<vora::Rgb> grey = LegendColours(vora::ColourMap::kGrey, 32, 64);
  EXPECT_EQ(grey.front(), (vora::Rgb{5, 5, 5}));
  EXPECT_EQ(grey.back(), (vora::Rgb{255, 255, 255}));
}

}  // namespace
