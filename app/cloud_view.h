// SPDX-License-Identifier: Apache-2.0
// CCloudView: a point cloud (imaging/point_cloud.h) drawn in 3-D and turned with the mouse: drag to
// turn it about its centre (left and right about the vertical axis, up and down about the horizontal),
// the wheel to zoom, a double click to look from the camera again. Each point is one grey pixel of its
// own level, nearer points hiding farther ones; the background is dark grey.
//
// The picture is an orthographic projection, painted with QPainter from an image the view fills
// itself, so it needs no OpenGL and paints the same on the offscreen platform and under Xvfb. Clouds of
// more than kDrawnPoints points are thinned to every k-th point for drawing (the cloud itself is whole).
// The framing ignores the farthest 2 % of the points along each axis, where the block search's small
// disparities put a few points very far away.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <vector>

#include "imaging/point_cloud.h"

class CCloudView : public QWidget {
 public:
  explicit CCloudView(QWidget* parent = nullptr);

  static constexpr std::size_t kDrawnPoints = 400000;

  void SetPoints(std::vector<vora::CloudPoint> points);
  const std::vector<vora::CloudPoint>& points() const { return m_points; }
  // Radians; (0, 0) looks along the camera's axis, so the cloud shows the reference image's view.
  void SetAngles(double yaw, double pitch);
  double yaw() const { return m_yaw; }
  double pitch() const { return m_pitch; }
  // The picture at `size`, as paintEvent shows it.
  QImage Render(QSize size) const;

  QSize sizeHint() const override { return {640, 480}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Frame();  // the centre and the extent, from the points

  std::vector<vora::CloudPoint> m_points;
  float m_centre[3] = {0, 0, 0};
  float m_extent = 1;
  double m_yaw = 0, m_pitch = 0, m_zoom = 1;
  QPoint m_dragFrom;
};
