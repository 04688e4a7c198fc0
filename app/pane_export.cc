// SPDX-License-Identifier: Apache-2.0
#include "app/pane_export.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "app/colour_choice.h"
#include "app/dialog_rows.h"
#include "app/framework/application.h"
#include "app/framework/prompts.h"
#include "app/image_files.h"
#include "app/messages.h"
#include "app/stereo_run.h"
#include "app/voradoc.h"

namespace {

using vora::ColourMap;

// A save dialog over `filters` (";;" between them, each naming one "*.ext"): the path chosen, with the
// chosen filter's extension added to a name that has none, and in *chosen the index of that filter.
std::optional<QString> ChooseSavePath(QWidget* parent, const char* title, const char* filters, int* chosen) {
  const QStringList list = msg::Text(filters).split(QStringLiteral(";;"));
  QString filter = list.value(0);
  fw::FileDialogRequest request;
  request.open = false;
  request.title = msg::Text(title);
  request.filter = msg::Text(filters);
  request.chosenFilter = &filter;
  request.initialPath = RememberedFolder(kExportFolder);
  std::optional<QString> path = fw::Prompts().ChooseFile(parent, request);
  if (!path) return std::nullopt;
  RememberFolder(kExportFolder, *path);
  const int index = std::max(0, int(list.indexOf(filter)));
  if (chosen != nullptr) *chosen = index;
  if (QFileInfo(*path).suffix().isEmpty()) {
    const QString pattern = list.value(index);
    const qsizetype star = pattern.indexOf(QStringLiteral("*."));
    if (star >= 0) *path += pattern.mid(star + 1, pattern.indexOf(QLatin1Char(')'), star) - star - 1);
  }
  return path;
}

// Whether `path` ends in one of `extensions` (lower case, no dot); if not, says so and nothing is written,
// so that no file is left whose name claims a format its bytes are not in.
bool NameFitsFormat(const QString& path, const QStringList& extensions) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (extensions.contains(suffix)) return true;
  QStringList dotted;
  for (const QString& extension : extensions) dotted << QLatin1Char('.') + extension;
  fw::AfxMessageBox(msg::Text(msg::kExportNameMismatch).arg(path, dotted.join(QStringLiteral(" 或 "))),
                    fw::MB_OK | fw::MB_ICONERROR);
  return false;
}

void ShowWriteFailure(const QString& error) {
  if (!error.isEmpty()) fw::AfxMessageBox(error, fw::MB_OK | fw::MB_ICONERROR);
}

vora::GreyImage GreyOf(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  vora::GreyImage out(grey.height(), grey.width());
  for (int r = 0; r < out.rows; ++r) std::copy_n(grey.constScanLine(r), out.columns, out.row(r));
  return out;
}

vora::RgbImage RgbOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  vora::RgbImage out(rgb.height(), rgb.width());
  for (int r = 0; r < out.rows; ++r) std::copy_n(rgb.constScanLine(r), std::size_t(out.columns) * 3, out.row(r));
  return out;
}

}  // namespace

QImage GreyImageOf(const std::uint8_t* data, QSize size) {
  return QImage(data, size.width(), size.height(), size.width(), QImage::Format_Grayscale8);
}

QImage ColourImageOf(const vora::RgbImage& image) {
  return QImage(image.values.data(), image.columns, image.rows, image.columns * 3, QImage::Format_RGB888);
}

void ExportPaneImage(QWidget* parent, const QImage& image, const QImage& grey) {
  const std::optional<QString> path = ChooseSavePath(parent, msg::kExportPaneTitle, msg::kPaneFilter, nullptr);
  if (!path || !NameFitsFormat(*path, {QStringLiteral("png"), QStringLiteral("pgm")})) return;
  const bool pgm = QFileInfo(*path).suffix().compare(QStringLiteral("pgm"), Qt::CaseInsensitive) == 0;
  if (pgm && !grey.isNull())
    ShowWriteFailure(WriteGreyFile(*path, GreyOf(grey), ExportFormat::kPgm));
  else if (pgm || image.format() == QImage::Format_Grayscale8)
    ShowWriteFailure(WriteGreyFile(*path, GreyOf(image), pgm ? ExportFormat::kPgm : ExportFormat::kPng));
  else
    ShowWriteFailure(WriteColourFile(*path, RgbOf(image)));
}

void ExportRunDisparities(QWidget* parent, const CVoraDoc& document) {
  const StereoRun* run = document.run();
  if (run == nullptr) return;
  int chosen = 0;  // the filters: PFM, KITTI PNG, colour PNG
  const std::optional<QString> path = ChooseSavePath(parent, msg::kExportDisparityTitle, msg::kDisparityFilter, &chosen);
  if (!path || !NameFitsFormat(*path, {QStringLiteral("pfm"), QStringLiteral("png")})) return;
  // The name decides where it can (.pfm); a .png holds the values (KITTI) unless the colour filter was chosen.
  if (QFileInfo(*path).suffix().compare(QStringLiteral("pfm"), Qt::CaseInsensitive) == 0) {
    ShowWriteFailure(WriteDisparityFile(*path, run->disparity, ExportFormat::kPfm, nullptr));
  } else if (chosen == 2) {
    const ColourMap map = document.colourMap() == ColourMap::kGrey ? ColourMap::kKitti : document.colourMap();
    ShowWriteFailure(WriteColourFile(*path, document.ColouredDisparity(map)));
  } else {
    QString warning;
    ShowWriteFailure(WriteDisparityFile(*path, run->disparity, ExportFormat::kKittiPng, &warning));
    if (!warning.isEmpty()) fw::AfxMessageBox(warning, fw::MB_OK | fw::MB_ICONWARNING);
  }
}

