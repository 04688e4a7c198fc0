// Writes the program's and the document type's icons as PNG files in the layout of the desktop's icon
// theme, from the same artwork the program shows (app/res/*.xpm).
// Usage: vora_xpm_to_png OUTPUT_DIR
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cstdio>

#include "app/res/vora16.xpm"
#include "app/res/vora32.xpm"
#include "app/res/voradoc16.xpm"
#include "app/res/voradoc32.xpm"

namespace {

struct Icon {
  const char* const* xpm;
  const char* path;  // under the output folder
};

const Icon kIcons[] = {
    {vora16_xpm, "16x16/apps/vora.png"},
    {vora32_xpm, "32x32/apps/vora.png"},
    {voradoc16_xpm, "16x16/mimetypes/application-x-vora-raw.png"},
    {voradoc32_xpm, "32x32/mimetypes/application-x-vora-raw.png"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (const Icon& icon : kIcons) {
    const QString path = out.filePath(QString::fromLatin1(icon.path));
    const QImage image(icon.xpm);
    if (image.isNull() || !QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      return 1;
    }
  }
  return 0;
}
