#include "app/image_files.h"

#include <QFile>
#include <QFileInfo>

#include "app/messages.h"
#include "imageio/image_format.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"

namespace {

std::filesystem::path ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString FormatShown(vora::imageio::ImageFormat format) {
  if (format == vora::imageio::ImageFormat::kRaw) return QStringLiteral("RAW");
  const std::string_view name = vora::imageio::FormatName(format);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString Written(const QString& path, const vora::imageio::WriteResult& result) {
  if (result) return {};
  return msg::Text(msg::kCannotExport).arg(path, FromUtf8(result.error));
}

}  // namespace

LoadOutcome LoadImageFile(const QString& path) {
  LoadOutcome outcome;
  vora::imageio::ReadResult<vora::GreyImage> read = vora::imageio::ReadImage(ToPath(path));
  for (const std::string& warning : read.warnings) outcome.warnings << FromUtf8(warning);
  if (!read) {
    outcome.error = msg::Text(msg::kCannotReadImage).arg(path, FromUtf8(read.error));
    return outcome;
  }
  outcome.loaded = LoadedImage{std::move(read.image), FormatShown(read.format)};
  return outcome;
}

TruthOutcome LoadTruthFile(const QString& path) {
  TruthOutcome outcome;
  vora::imageio::ReadResult<vora::DisparityImage> disparities = vora::imageio::ReadDisparities(ToPath(path));
  if (disparities) {
    outcome.disparities = std::move(disparities.image);
    return outcome;
  }
  // Not a disparity file: perhaps grey levels to be scaled; otherwise the disparity reader's reason,
  // which names both kinds it takes.
  vora::imageio::ReadResult<vora::GreyImage> grey = vora::imageio::ReadGreyLevels(ToPath(path));
  if (grey) {
    outcome.greyLevels = std::move(grey.image);
    return outcome;
  }
  outcome.error = msg::Text(msg::kCannotReadTruth).arg(path, FromUtf8(disparities.error));
  return outcome;
}

std::optional<vora::GreyImage> LoadMaskFile(const QString& path, QString* error) {
  vora::imageio::ReadResult<vora::GreyImage> grey = vora::imageio::ReadGreyLevels(ToPath(path));
  if (grey) return std::move(grey.image);
  if (error != nullptr) *error = msg::Text(msg::kCannotReadTruth).arg(path, FromUtf8(grey.error));
  return std::nullopt;
}

bool IsPairImageFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(qint64(vora::imageio::kSignatureBytes));
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size()));
  const vora::imageio::FormatResult format =
      vora::imageio::ResolveFormat(QFileInfo(path).fileName().toStdString(), bytes);
  using vora::imageio::ImageFormat;
  return format.error.empty() &&
         (format.format == ImageFormat::kPng || format.format == ImageFormat::kJpeg || format.format == ImageFormat::kPnm);
}

QString WriteGreyFile(const QString& path, const vora::GreyImage& image, ExportFormat format) {
  return Written(path, format == ExportFormat::kPgm ? vora::imageio::WriteGreyPgm(ToPath(path), image)
                                                    : vora::imageio::WriteGreyPng(ToPath(path), image));
}

QString WriteDisparityFile(const QString& path, const vora::DisparityImage& disparity, ExportFormat format,
                           QString* warning) {
  if (format == ExportFormat::kPfm) return Written(path, vora::imageio::WritePfm(ToPath(path), disparity));
  const vora::imageio::WriteResult result = vora::imageio::WriteKittiPng(ToPath(path), disparity);
  if (result && result.unstoredPixels > 0 && warning != nullptr)
    *warning = msg::Text(msg::kKittiUnstored).arg(path).arg(qulonglong(result.unstoredPixels));
  return Written(path, result);
}

QString WriteColourFile(const QString& path, const vora::RgbImage& image) {
  return Written(path, vora::imageio::WriteRgbPng(ToPath(path), image));
}
