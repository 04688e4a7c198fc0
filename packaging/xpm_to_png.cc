// SPDX-License-Identifier: Apache-2.0
// Writes the program's and the document type's icons in the layout of the desktop's icon theme, from
// the same artwork the program shows (app/res/*.xpm): PNG files at 16 and 32 pixels as drawn, at 64
// pixels the 32-pixel drawing with each pixel doubled (software centres want 64), and a scalable SVG of
// the 32-pixel drawing, one square a pixel, so that it stays the same picture at any size.
// Usage: vora_xpm_to_png OUTPUT_DIR
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdio>

#include "app/res/vora16.xpm"
#include "app/res/vora32.xpm"
#include "app/res/voradoc16.xpm"
#include "app/res/voradoc32.xpm"

namespace {

struct Icon {
  const char* const* xpm;
  const char* path;  // under the output folder
  int scale = 1;     // each pixel drawn as scale x scale pixels
};

const Icon kIcons[] = {
    {vora16_xpm, "16x16/apps/vora.png"},
    {vora32_xpm, "32x32/apps/vora.png"},
    {vora32_xpm, "64x64/apps/vora.png", 2},
    {voradoc16_xpm, "16x16/mimetypes/application-x-vora-raw.png"},
    {voradoc32_xpm, "32x32/mimetypes/application-x-vora-raw.png"},
    {voradoc32_xpm, "64x64/mimetypes/application-x-vora-raw.png", 2},
};

const Icon kScalable[] = {
    {vora32_xpm, "scalable/apps/vora.svg"},
    {voradoc32_xpm, "scalable/mimetypes/application-x-vora-raw.svg"},
};

// One rectangle for each run of equal, opaque pixels along a row; transparent pixels are left out.
QString Svg(const QImage& image) {
  QString svg = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                    "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
                    .arg(image.width())
                    .arg(image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width();) {
      const QRgb colour = image.pixel(x, y);
      int end = x + 1;
      while (end < image.width() && image.pixel(end, y) == colour) ++end;
      if (qAlpha(colour) != 0) {
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" fill=\"#%4\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(end - x)
                   .arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
      }
      x = end;
    }
  }
  return svg + QStringLiteral("</svg>\n");
}

bool Write(const QString& path, const QImage& image, bool scalable) {
  if (image.isNull() || !QDir().mkpath(QFileInfo(path).path())) return false;
  if (!scalable) return image.save(path, "PNG");
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(Svg(image).toUtf8()) >= 0 && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool written = true;
  for (const Icon& icon : kIcons) {
    const QString path = out.filePath(QString::fromLatin1(icon.path));
    QImage image(icon.xpm);
    if (icon.scale != 1) {
      image = image.scaled(image.size() * icon.scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (!Write(path, image, false)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      written = false;
    }
  }
  for (const Icon& icon : kScalable) {
    const QString path = out.filePath(QString::fromLatin1(icon.path));
    if (!Write(path, QImage(icon.xpm).convertToFormat(QImage::Format_ARGB32), true)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      written = false;
    }
  }
  return written ? 0 : 1;
}
