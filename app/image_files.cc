// SPDX-License-Identifier: Apache-2.0
#include "app/image_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "app/messages.h"
#include "imageio/calibration_file.h"
#include "imageio/image_format.h"
#include "imageio/ply_file.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/plane.h"

namespace {

// Joins the program's Qt paths and texts to the imageio readers and writers, and turns their
// errors into sentences from msg. An input image passes AdmitForReading before it is decoded, and
// TakeReading then turns the result into a LoadOutcome, which carries warnings from the first step
// to the last. Truth, mask and calibration files go straight to their readers, and ReaderReason
// words the failures of all of these reads. The writers return an empty string for success, so a
// caller tests the text itself.
std::filesystem::path ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The view's length is passed on because a string_view need not end in a null character.
QString FormatShown(vora::imageio::ImageFormat format) {
  if (format == vora::imageio::ImageFormat::kRaw) return QStringLiteral("RAW");
  const std::string_view name = vora::imageio::FormatName(format);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Shared by the writers that return a WriteResult; the writer's own message becomes the reason.
QString Written(const QString& path, const vora::imageio::WriteResult& result) {
  if (result) return {};
  return msg::Text(msg::kCannotExport).arg(path, FromUtf8(result.error().message));
}

}  // namespace

QString ReaderReason(const vora::Error& error) {
  // A system error is worded from its system code, ahead of any fault. When that code is unset,
  // the fault below decides.
  if (error.code == vora::ErrorCode::kSystem && error.system) return msg::ReasonText(error.system);
  const QString format = FromUtf8(error.format);
  const QString detail = FromUtf8(error.detail);
  // Each fault uses just the parts its sentence has room for. There is no default: kNone leaves
  // the switch and falls to the reader's own words below.
  switch (error.fault) {
    case vora::FileFault::kNotAsNamed: return msg::Text(msg::kReasonNotClaimed).arg(detail);
    case vora::FileFault::kTruncated: return msg::Text(msg::kReasonTruncated).arg(format);
    case vora::FileFault::kCorrupt: return msg::Text(msg::kReasonCorrupt).arg(format, detail);
    case vora::FileFault::kCorruptOrUnsupported: return msg::Text(msg::kReasonCorruptOrUnsupported).arg(format, detail);
    case vora::FileFault::kNotAnImage: return msg::Text(msg::kReasonDisparityFile);
    case vora::FileFault::kNotDisparities: return msg::Text(msg::kReasonNotDisparities);
    case vora::FileFault::kNotGreyLevels: return msg::Text(msg::kReasonNotGreyLevels);
    // The detail is copied because replace works in place: "70000 x 70000" is shown as "70000 ×
    // 70000".
    case vora::FileFault::kTooManyPixels:
      return msg::Text(msg::kReasonTooManyPixels).arg(QString(detail).replace(QStringLiteral(" x "), QStringLiteral(" × ")));
    case vora::FileFault::kTooManyBytes: return msg::Text(msg::kReasonFileTooLarge);
    case vora::FileFault::kOutOfMemory: return msg::Text(msg::kReasonOutOfMemory);
    case vora::FileFault::kNone: break;
  }
  // A refusal without a translation: the reader's own words, the file's name (said by the line that
  // holds the reason) taken off their start.
  std::string_view rest = error.message;
  // An empty file name would match the start of every message, so it is ruled out first. For file
  // "a.png", the message "a.png: no data" becomes "no data".
  if (error.file.empty() || !rest.starts_with(error.file)) return FromUtf8(error.message);
  rest.remove_prefix(error.file.size());
  if (rest.starts_with(": ")) rest.remove_prefix(2);
  return FromUtf8(std::string(rest));
}

namespace {

// The raw rules, before anything is decoded: a file of no known signature is a raw image only by its
// name or by its length; anything else unrecognised (a BMP, a TIFF, a text) is refused rather than shown
// as grey noise. False, with the error, for a file refused unread.
bool AdmitForReading(const QString& path, const std::string& name, LoadOutcome& outcome) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;  // the reader names the failure
  // The signature is enough to tell the format, so a large file is not read here. A shorter file
  // gives fewer bytes, and the span takes the count actually read.
  const QByteArray head = file.read(qint64(vora::imageio::kSignatureBytes));
  const qint64 length = file.size();
  file.close();
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size()));
  const vora::Result<vora::imageio::ImageFormat> format = vora::imageio::ResolveFormat(name, bytes);
  // Just the raw format needs the checks below. A recognised format goes on to the reader, and so
  // does a failure to resolve one, which the reader then reports.
  if (!format.ok() || *format != vora::imageio::ImageFormat::kRaw) return true;
  const bool named = QFileInfo(path).suffix().compare(QStringLiteral("raw"), Qt::CaseInsensitive) == 0;
  // Without the .raw ending the length must match exactly: 65536 bytes pass, 65535 are refused.
  if (!named && length != qint64(vora::PLANE_BYTES)) {
    outcome.error = msg::Text(msg::kCannotReadImage).arg(path, msg::Text(msg::kReasonUnknownFormat));
    return false;
  }
  // Only a file named .raw can get here with another length. It is still read, and the warning
  // stays in the outcome beside the image.
  if (length < qint64(vora::PLANE_BYTES))
    outcome.warnings << msg::Text(msg::kRawTooShort).arg(QFileInfo(path).fileName()).arg(length);
  else if (length > qint64(vora::PLANE_BYTES))
    outcome.warnings << msg::Text(msg::kRawTooLong).arg(QFileInfo(path).fileName()).arg(length);
  return true;
}

// Completes an outcome that may already hold warnings from AdmitForReading. On failure they are
// cleared, so that the error stands alone; on success they are kept. The image is moved out of the
// result, which must not be used for its pixels afterwards.
void TakeReading(const QString& path, vora::imageio::ReadResult<vora::GreyImage>&& read, LoadOutcome& outcome) {
  if (!read) {
    outcome.warnings.clear();
    outcome.error = msg::Text(msg::kCannotReadImage).arg(path, ReaderReason(read.error()));
    return;
  }
  // The store is left null here; the pair overload of LoadImageFile sets it when the pixels went
  // there.
  outcome.loaded = LoadedImage{std::move(read->image), FormatShown(read->format), nullptr, vora::ImageStore::kRight};
}

}  // namespace

void LoadedImage::Detach() {
  if (!pair) return;
  // The order matters: the span points into the store, so it is taken while pair is set, and pair
  // is released only after the copy. From then on pixels() reads from image. The other side's
  // share of the store is untouched.
  const std::span<const std::uint8_t> values = pixels();
  image = vora::GreyImage(pair->rows(), pair->columns());
  std::ranges::copy(values, image.values.begin());
  pair.reset();
}

LoadOutcome LoadImageFile(const QString& path) {
  LoadOutcome outcome;
  // A refused file is never decoded; its outcome already holds the error.
  if (AdmitForReading(path, ToPath(path).string(), outcome))
    TakeReading(path, vora::imageio::ReadImage(ToPath(path)), outcome);
  return outcome;
}

LoadOutcome LoadImageFile(const QString& path, vora::imageio::PairStore& pair, vora::ImageStore::Plane which) {
  LoadOutcome outcome;
  if (!AdmitForReading(path, ToPath(path).string(), outcome)) return outcome;
  TakeReading(path, vora::imageio::ReadImage(ToPath(path), {}, pair.Target(which)), outcome);
  // An empty image after a successful read means that the pixels were decoded into the pair's
  // store. Otherwise the image keeps its own pixels and pair stays null, so rows(), columns() and
  // pixels() work alike in both cases.
  if (outcome.loaded && outcome.loaded->image.empty()) {
    outcome.loaded->pair = pair.Holding(which);
    outcome.loaded->plane = which;
  }
  return outcome;
}

TruthOutcome LoadTruthFile(const QString& path) {
  TruthOutcome outcome;
  // Disparities are tried first, so a file that both readers would take counts as disparities and
  // not as grey levels.
  vora::imageio::ReadResult<vora::DisparityImage> disparities = vora::imageio::ReadDisparities(ToPath(path));
  if (disparities) {
    outcome.disparities = std::move(disparities->image);
    return outcome;
  }
  // Not a disparity file: perhaps grey levels to be scaled; otherwise the disparity reader's reason,
  // which names both kinds it takes.
  vora::imageio::ReadResult<vora::GreyImage> grey = vora::imageio::ReadGreyLevels(ToPath(path));
  if (grey) {
    outcome.greyLevels = std::move(grey->image);
    return outcome;
  }
  outcome.error = msg::Text(msg::kCannotReadTruth).arg(path, ReaderReason(disparities.error()));
  return outcome;
}

std::optional<vora::GreyImage> LoadMaskFile(const QString& path, QString* error) {
  vora::imageio::ReadResult<vora::GreyImage> grey = vora::imageio::ReadGreyLevels(ToPath(path));
  if (grey) return std::move(grey->image);
  // The caller may pass null when it needs no reason; the empty result alone tells of the failure.
  if (error != nullptr) *error = msg::Text(msg::kCannotReadMask).arg(path, ReaderReason(grey.error()));
  return std::nullopt;
}

// Looks at the signature and the name without decoding, so a damaged PNG can still count as an
// image here and fail later in LoadImageFile. A file that cannot be opened counts as none.
bool IsPairImageFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(qint64(vora::imageio::kSignatureBytes));
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size()));
  const vora::Result<vora::imageio::ImageFormat> format =
      vora::imageio::ResolveFormat(QFileInfo(path).fileName().toStdString(), bytes);
  using vora::imageio::ImageFormat;
  // kPnm stands for both PGM and PPM.
  return format.ok() && (*format == ImageFormat::kPng || *format == ImageFormat::kJpeg || *format == ImageFormat::kPnm);
}

// Every format other than kPgm is written as PNG.
QString WriteGreyFile(const QString& path, const vora::GreyImage& image, ExportFormat format) {
  return Written(path, format == ExportFormat::kPgm ? vora::imageio::WriteGreyPgm(ToPath(path), image)
                                                    : vora::imageio::WriteGreyPng(ToPath(path), image));
}

QString WriteDisparityFile(const QString& path, const vora::DisparityImage& disparity, ExportFormat format,
                           QString* warning) {
  // Every format other than kPfm is written as KITTI PNG, the one kind here that can leave values
  // out.
  if (format == ExportFormat::kPfm) return Written(path, vora::imageio::WritePfm(ToPath(path), disparity));
  const vora::imageio::WriteResult result = vora::imageio::WriteKittiPng(ToPath(path), disparity);
  // The result is tested before its count is read, as a failed write has none. The warning is left
  // untouched when nothing was lost, so the caller should pass an empty string. A write with lost
  // values is still a success and returns an empty text.
  if (result && result->unstoredPixels > 0 && warning != nullptr)
    *warning = msg::Text(msg::kKittiUnstored).arg(path).arg(qulonglong(result->unstoredPixels));
  return Written(path, result);
}

QString WriteColourFile(const QString& path, const vora::RgbImage& image) {
  return Written(path, vora::imageio::WriteRgbPng(ToPath(path), image));
}

QString WriteCloudFile(const QString& path, std::span<const vora::CloudPoint> points) {
  const vora::Status written = vora::imageio::WritePly(ToPath(path), points);
  if (written) return {};
  const vora::Error& error = written.error();
  // WritePly returns a plain Status, so Written does not fit. System errors get the same wording
  // as in ReaderReason.
  if (error.code == vora::ErrorCode::kSystem && error.system) return msg::Text(msg::kCannotExport).arg(path, msg::ReasonText(error.system));
  // The sentence already names the path, so the writer's own opening is cut: "cannot write a.ply:
  // no room" leaves "no room". A message that opens otherwise is kept whole.
  const std::string prefix = "cannot write " + ToPath(path).string() + ": ";
  const std::string& text = error.message;
  return msg::Text(msg::kCannotExport).arg(path, FromUtf8(text.starts_with(prefix) ? text.substr(prefix.size()) : text));
}

std::optional<vora::CameraModel> LoadCalibrationFile(const QString& path, QString* error) {
  const vora::imageio::CalibrationResult read = vora::imageio::ReadCalibrationFile(ToPath(path));
  if (read) return *read;
  if (error != nullptr)
    *error = msg::Text(msg::kCannotReadCalibration).arg(path, ReaderReason(read.error()));
  return std::nullopt;
}

QString CameraProblemText(const vora::CameraModel& camera) {
  // Written as a negated comparison so that NaN is caught along with zero and negative values; the
  // same holds for the baseline. The focal length comes first, so a camera with both wrong is told
  // of that one.
  if (!(camera.focal > 0)) return msg::Text(msg::kCameraFocal);
  if (!(camera.baseline > 0)) return msg::Text(msg::kCameraBaseline);
  const vora::Status check = vora::CheckCamera(camera);
  // What remains is left to CheckCamera, whose message is shown as it is. An empty text means that
  // the camera can make a cloud.
  return check ? QString() : QString::fromStdString(check.error().message);
}
