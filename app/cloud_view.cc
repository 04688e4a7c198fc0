// SPDX-License-Identifier: Apache-2.0
#include "app/cloud_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Draws a point cloud in software: Frame picks a centre and an extent when the points change, and
// each repaint projects the points through a depth buffer into a new image that is then copied to
// the widget. Dragging and the wheel change just the angles or the zoom and ask for a repaint, so
// turning the cloud does not frame it again. Render is const and takes its own size, so a picture
// can be made without disturbing the view.
constexpr QRgb kBackground = 0xff202020;
// Radians per pixel dragged, and the zoom per wheel notch.
constexpr double kTurnPerPixel = 0.01;
constexpr double kZoomPerNotch = 1.25;

// The q-quantile of values (reordered), q in [0, 1].
float Quantile(std::vector<float>& values, double q) {
  // The index is cut to a whole number: 11 values at q = 0.98 give 9.8, so element 9 of the sorted
  // order. values must not be empty, since size() - 1 would wrap around.
  const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

CCloudView::CCloudView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 240);
  // paintEvent covers the whole widget with the image, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCloudView::SetPoints(std::vector<vora::CloudPoint> points) {
  m_points = std::move(points);
  Frame();
  update();
}

void CCloudView::SetAngles(double yaw, double pitch) {
  m_yaw = yaw;
  // Just short of a quarter turn (about 1.571), so a drag cannot tip the cloud over its pole.
  m_pitch = std::clamp(pitch, -1.55, 1.55);
  update();
}

void CCloudView::Frame() {
  m_centre[0] = m_centre[1] = m_centre[2] = 0;
  m_extent = 1;
  if (m_points.empty()) return;
  // A sample is enough to frame the cloud; the quantiles keep a few far points from shrinking it.
  const std::size_t step = std::max<std::size_t>(1, m_points.size() / 20000);
  float extent = 0;
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<float> values;
    for (std::size_t i = 0; i < m_points.size(); i += step) {
      const vora::CloudPoint& p = m_points[i];
      values.push_back(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
    }
    const float low = Quantile(values, 0.02);
    const float high = Quantile(values, 0.98);
    m_centre[axis] = (low + high) / 2;
    extent = std::max(extent, high - low);
  }
  // Render divides by the extent, so a single point, whose extent is 0, gets 1 instead.
  m_extent = extent > 0 && std::isfinite(extent) ? extent : 1;
}

QImage CCloudView::Render(QSize size) const {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBackground);
  if (m_points.empty() || size.isEmpty()) return image;
  const int width = size.width();
  const int height = size.height();
  std::vector<float> depth(std::size_t(width) * std::size_t(height), std::numeric_limits<float>::infinity());
  // Pixels per unit of the cloud: a 640 x 480 picture of a cloud of extent 2 at zoom 1 gives 0.9 *
  // 480 / 2 = 216.
  const double scale = 0.9 * std::min(width, height) / m_extent * m_zoom;
  const double cy = std::cos(m_yaw), sy = std::sin(m_yaw);
  const double cp = std::cos(m_pitch), sp = std::sin(m_pitch);
  // Rounded up so that the limit holds: 1,000,000 points give step 3 and 333,334 drawn, where
  // rounding down would give step 2 and 500,000.
  const std::size_t step = std::max<std::size_t>(1, (m_points.size() + kDrawnPoints - 1) / kDrawnPoints);
  const int dot = m_zoom > 1.5 || step > 1 ? 2 : 1;
  for (std::size_t i = 0; i < m_points.size(); i += step) {
    const vora::CloudPoint& p = m_points[i];
    const double x = p.x - m_centre[0], y = p.y - m_centre[1], z = p.z - m_centre[2];
    // Turned about the vertical axis, then about the horizontal one.
    const double x1 = cy * x + sy * z;
    const double z1 = -sy * x + cy * z;
    const double y2 = cp * y - sp * z1;
    const double z2 = sp * y + cp * z1;
    const double u = width / 2.0 + scale * x1;
    const double v = height / 2.0 + scale * y2;
    // Written as a negated test so that a NaN coordinate is skipped too; the conversions to int
    // below need values inside the picture.
    if (!(u >= 0 && v >= 0 && u < width && v < height)) continue;
    const QRgb colour = qRgb(p.grey, p.grey, p.grey);
    for (int dy = 0; dy < dot; ++dy) {
      const int row = int(v) + dy;
      if (row >= height) break;
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
      for (int dx = 0; dx < dot; ++dx) {
        const int column = int(u) + dx;
        if (column >= width) break;
        float& nearest = depth[std::size_t(row) * std::size_t(width) + std::size_t(column)];
        if (float(z2) < nearest) {
          nearest = float(z2);
          line[column] = colour;
        }
      }
    }
  }
  return image;
}

void CCloudView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render(size()));
}

void CCloudView::mousePressEvent(QMouseEvent* event) { m_dragFrom = event->position().toPoint(); }

void CCloudView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  const QPoint moved = at - m_dragFrom;
  // Moving the anchor makes each event add just its own step to the angles.
  m_dragFrom = at;
  SetAngles(m_yaw + moved.x() * kTurnPerPixel, m_pitch - moved.y() * kTurnPerPixel);
}

void CCloudView::mouseDoubleClickEvent(QMouseEvent*) {
  m_zoom = 1;
  SetAngles(0, 0);
}

void CCloudView::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) {
    // Zoom multiplies per notch, so equal turns back and forth cancel out within the limits: two
    // notches from 1 give 1.5625.
    m_zoom = std::clamp(m_zoom * std::pow(kZoomPerNotch, notches), 0.05, 50.0);
    update();
  }
  event->accept();
}
