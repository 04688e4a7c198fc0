// SPDX-License-Identifier: Apache-2.0
// A device context: what OnDraw paints through, on screen, printer or print preview alike.
// Coordinates are logical units of the MM_TEXT mapping: one unit one device pixel, x right, y down.
#pragma once

#include <QString>
#include <cstdint>

class QPainter;

namespace fw {

using COLORREF = std::uint32_t;  // 0x00bbggrr
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

class CDC {
 public:
  CDC(QPainter& painter, bool printing) : m_painter(painter), m_printing(printing) {}

  bool IsPrinting() const { return m_printing; }
  QPainter& painter() const { return m_painter; }

  // One pixel of colour colour at (x, y).
  void SetPixel(int x, int y, COLORREF colour);
  // text with its top left corner at (x, y), in the device context's current font and colour.
  void TextOut(int x, int y, const QString& text);
  // The bulk form of SetPixel over a grey image: pixel (x + c, y + r) gets RGB(v, v, v) for byte
  // v = grey[r * stride + c], r < height, c < width. Same pixels, one call.
  void SetGreyPixels(int x, int y, const std::uint8_t* grey, int width, int height, int stride);

 private:
  QPainter& m_painter;
  bool m_printing;
};

}  // namespace fw
