// SPDX-License-Identifier: Apache-2.0
#include "app/framework/dc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <array>
#include <vector>

namespace fw {
namespace {

constexpr QRgb kSentinel = qRgb(1, 2, 3);

// Every grey level once: a 16 x 16 image whose byte at (r, c) is 16 r + c, with a stride wider than a row
// whose padding bytes must not be drawn.
struct GreyRamp {
  static constexpr int kSide = 16;
  static constexpr int kStride = 20;
  std::array<std::uint8_t, kSide * kStride> bytes{};
  GreyRamp() {
    bytes.fill(77);
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) bytes[std::size_t(r * kStride + c)] = std::uint8_t(r * kSide + c);
  }
  int at(int r, int c) const { return bytes[std::size_t(r * kStride + c)]; }
};

QImage Canvas() {
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(kSentinel);
  return image;
}

// The pixels at (x0, y0) must be the ramp exactly; every other pixel must keep the sentinel.
void ExpectRampAt(const QImage& image, const GreyRamp& ramp, int x0, int y0) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool inside = x >= x0 && x < x0 + GreyRamp::kSide && y >= y0 && y < y0 + GreyRamp::kSide;
      const int v = inside ? ramp.at(y - y0, x - x0) : -1;
      const QRgb expected = inside ? qRgb(v, v, v) : kSentinel;
      ASSERT_EQ(image.pixel(x, y), expected) << "at " << x << ", " << y << " grey " << v;
    }
  }
}

TEST(CdcTest, SetPixelAndSetGreyPixelsPaintExactGreysForEveryLevel) {
  const GreyRamp ramp;
  QImage single = Canvas();
  {
    QPainter painter(&single);
    painter.setRenderHint(QPainter::Antialiasing);  // a pixel stays one pixel all the same
    painter.setPen(Qt::blue);
    CDC dc(painter, false);
    for (int r = 0; r < GreyRamp::kSide; ++r)
      for (int c = 0; c < GreyRamp::kSide; ++c) {
        const auto v = std::uint8_t(ramp.at(r, c));
        dc.SetPixel(3 + c, 5 + r, RGB(v, v, v));
      }
    // The device context's own settings are left as they were.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
  }
  ExpectRampAt(single, ramp, 3, 5);

  QImage bulk = Canvas();
  {
    QPainter painter(&bulk);
    CDC dc(painter, false);
    dc.SetGreyPixels(3, 5, ramp.bytes.data(), GreyRamp::kSide, GreyRamp::kSide, GreyRamp::kStride);
  }
  ExpectRampAt(bulk, ramp, 3, 5);
  EXPECT_EQ(single, bulk);
}

TEST(CdcTest, SetPixelTakesTheColourComponentsInOrder) {
  QImage image = Canvas();
  {
    QPainter painter(&image);
    CDC dc(painter, false);
    dc.SetPixel(0, 0, RGB(10, 20, 30));
    dc.SetPixel(23, 23, RGB(255, 0, 128));
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(image.pixel(23, 23), qRgb(255, 0, 128));
  EXPECT_EQ(RGB(10, 20, 30), 0x001E140Au);
}

// The samples of the first image in a PDF written by Qt: its colour space and its inflated bytes.
struct PdfImage {
  QByteArray dictionary;
  QByteArray samples;
};

PdfImage FirstImage(const QByteArray& pdf) {
  PdfImage image;
  const qsizetype start = pdf.indexOf("/Subtype /Image");
  if (start < 0) return image;
  const qsizetype open = pdf.indexOf("stream\n", start);
  const qsizetype close = pdf.indexOf("endstream", open);
  if (open < 0 || close < 0) return image;
  image.dictionary = pdf.mid(start, open - start);
  if (!image.dictionary.contains("/FlateDecode")) return image;
  QByteArray deflated = pdf.mid(open + 7, close - open - 7);
  const quint32 expected = 3 * 256 * 256;  // an upper bound is enough for qUncompress
  deflated.prepend(QByteArray(1, char(expected & 0xFF)))
      .prepend(QByteArray(1, char((expected >> 8) & 0xFF)))
      .prepend(QByteArray(1, char((expected >> 16) & 0xFF)))
      .prepend(QByteArray(1, char(expected >> 24)));
  image.samples = qUncompress(deflated);
  return image;
}

TEST(CdcTest, SetGreyPixelsPrintsExactGreysLosslessly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("grey.pdf"));
  const GreyRamp ramp;
  for (QPrinter::ColorMode mode : {QPrinter::Color, QPrinter::GrayScale}) {
    SCOPED_TRACE(mode);
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      printer.setColorMode(mode);
      QPainter painter;
      ASSERT_TRUE(painter.begin(&printer));
      CDC dc(painter, true);
      dc.SetGreyPixels(0, 0, ramp.bytes.data(), GreyRamp::kSide, GreyRamp::kSide, GreyRamp::kStride);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PdfImage image = FirstImage(file.readAll());
    ASSERT_FALSE(image.dictionary.isEmpty()) << "no image in the PDF";
    EXPECT_FALSE(image.dictionary.contains("/DCTDecode")) << "stored as JPEG";
    const bool rgb = image.dictionary.contains("/DeviceRGB");
    const int channels = rgb ? 3 : 1;
    ASSERT_EQ(image.samples.size(), GreyRamp::kSide * GreyRamp::kSide * channels)
        << image.dictionary.constData();
    for (int r = 0; r < GreyRamp::kSide; ++r)
      for (int c = 0; c < GreyRamp::kSide; ++c)
        for (int k = 0; k < channels; ++k)
          ASSERT_EQ(std::uint8_t(image.samples[(r * GreyRamp::kSide + c) * channels + k]), ramp.at(r, c))
              << r << ", " << c;
  }
}

TEST(CdcTest, TextOutPutsTheTopLeftOfTheTextAtThePoint) {
  for (const QPoint at : {QPoint(20, 30), QPoint(5, 60)}) {
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QFontMetrics metrics(QFont{});
    {
      QPainter painter(&image);
      painter.setPen(Qt::black);
      metrics = painter.fontMetrics();
      CDC dc(painter, false);
      dc.TextOut(at.x(), at.y(), QStringLiteral("1. Riht_IMAGE"));
    }
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isEmpty());
    // The ink starts just right of and below the point: the cell's top is at y, its baseline an ascent
    // lower, and no glyph reaches above the cell.
    EXPECT_GE(inked.left(), at.x() - 1);
    EXPECT_LE(inked.left(), at.x() + 3);
    EXPECT_GE(inked.top(), at.y());
    EXPECT_LT(inked.top(), at.y() + metrics.ascent() / 2);
    EXPECT_LE(inked.bottom(), at.y() + metrics.height());
  }
}

}  // namespace
}  // namespace fw
