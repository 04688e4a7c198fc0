// SPDX-License-Identifier: Apache-2.0
#include "app/framework/dc.h"

#include <QImage>
#include <QPainter>
#include <QPen>

namespace fw {

void CDC::SetPixel(int x, int y, COLORREF colour) {
  // The pen is the device context's text colour as well, so it is put back after the one pixel.
  const QPen previous = m_painter.pen();
  const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
  m_painter.setRenderHint(QPainter::Antialiasing, false);
  m_painter.setPen(
      QPen(QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)), 1));
  m_painter.drawPoint(x, y);
  m_painter.setPen(previous);
  m_painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void CDC::TextOut(int x, int y, const QString& text) {
  m_painter.drawText(x, y + m_painter.fontMetrics().ascent(), text);
}

void CDC::SetGreyPixels(int x, int y, const std::uint8_t* grey, int width, int height, int stride) {
  if (!grey || width <= 0 || height <= 0) return;
  const QImage image(grey, width, height, stride, QImage::Format_Grayscale8);
  // Lossless: a PDF printer would otherwise store the image as JPEG and change the grey values.
  const bool lossless = m_painter.testRenderHint(QPainter::LosslessImageRendering);
  m_painter.setRenderHint(QPainter::LosslessImageRendering, true);
  m_painter.drawImage(QPoint(x, y), image);
  m_painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
}

}  // namespace fw
