// SPDX-License-Identifier: Apache-2.0
// Painting the view's grid at any size and zoom (the layout of app/grid_geometry.h): the four panes scaled
// by nearest neighbour, only the part a repaint needs, their captions, and the legend band under pane 3:
// the colour bar of the disparity colouring over the search range, its ticks (disparity values) and a
// line that sums up the run. Pixels and colours come ready-made; this only draws them.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "imaging/colour_map.h"
#include "imaging/matching.h"

namespace fw {
class CDC;
}

struct GridLegend {
  vora::ColourMap map = vora::ColourMap::kGrey;
  int range = vora::kDefaultSearchRange;  // the search range: the bar runs from -(range - 1) to range
  std::optional<vora::ColourRange> span;   // else from span.lo to span.hi, as pane 3 is coloured
  QString summary;  // the run's parameters and time, one line
  // The pixels without a disparity, a line under the summary (empty: none), after a swatch of their colour
  // when there are some.
  QString holes;
  std::optional<vora::Rgb> holeColour;
};

struct GridPicture {
  QSize image;                    // the images' size, C x R
  double zoom = 1.0;
  std::array<QImage, 4> panes;    // at the images' size, grey or colour; a null image paints nothing
  std::array<QString, 4> captions;
  const GridLegend* legend = nullptr;  // null: no legend band
};

// Paints picture on dc; clip is the part to repaint in grid coordinates (everything when printing). A
// caption of the left column that would run into the right column's is elided.
void PaintGrid(fw::CDC& dc, const GridPicture& picture, QRect clip);

// The disparities at which the legend puts ticks: multiples of a step of 1, 2 or 5 times a power of ten,
// from -(range - 1) to range, at most maxTicks of them. Example: range 32, maxTicks 8 gives
// -30, -20, -10, 0, 10, 20, 30.
std::vector<int> LegendTicks(int range, int maxTicks);
// The same from lo to hi.
std::vector<int> LegendTicks(long long lo, long long hi, int maxTicks);

// The colour bar's colours, one per pixel of a bar `width` pixels long, left (-(range - 1)) to right
// (range), by the same colouring as pane 3.
std::vector<vora::Rgb> LegendColours(vora::ColourMap map, int range, int width,
                                      std::optional<vora::ColourRange> span = std::nullopt);
