// SPDX-License-Identifier: Apache-2.0
// The desktop program's use of imageio/: an input image read into the engine's 8-bit grey with its
// format's name, and the exports written beside their target and renamed into place. Every failure comes
// back as one sentence that names the file and the reason, for the program to show.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "imaging/image.h"
#include "imageio/read_pair.h"
#include "imaging/image_store.h"
#include "imaging/point_cloud.h"
#include "imaging/result.h"

struct LoadedImage {
  vora::GreyImage image;  // the pixels, unless they are in `pair`
  QString format;         // "PNG", "JPEG", "PGM", "PPM", "RAW"
  // A pair read at once (LoadImageFile into a PairStore) holds its pixels where the run reads them:
  // plane `plane` of this store, which both sides share. Null for an image of its own.
  std::shared_ptr<vora::ImageStore> pair;
  vora::ImageStore::Plane plane = vora::ImageStore::kRight;

  int rows() const { return pair ? pair->rows() : image.rows; }
  int columns() const { return pair ? pair->columns() : image.columns; }
  std::span<const std::uint8_t> pixels() const {
    return pair ? pair->plane(plane) : std::span<const std::uint8_t>(image.values);
  }
  // The pixels as an image of their own, copied out of a pair's store; the pair is let go.
  void Detach();
};

struct LoadOutcome {
  std::optional<LoadedImage> loaded;  // nothing when the file could not be read
  QString error;                      // why not, naming the file
  QStringList warnings;               // read all the same (a short raw file, ...)
};

// Reads any image the engine takes; the format is found from the file's first bytes. A file of no known
// signature is a 256 x 256 raw image only when its name ends in .raw (any case; another length is read
// all the same, with a warning) or when it is exactly 65536 bytes; anything else is refused as of no
// known format. Errors read "无法读取图像文件“<path>”：<reason>", the reason in Chinese (ReaderReason).
LoadOutcome LoadImageFile(const QString& path);
// LoadImageFile with the pixels decoded into side `which` (kRight or kLeft) of a pair's store, where
// it takes them (imageio/read_pair.h: the first file's size makes the store; a file of another size gets
// an image of its own): the outcome, errors and warnings are LoadImageFile's, and the image then lives in
// the store (LoadedImage::pair). Two of these run at once, one a side, to read a pair picked together.
LoadOutcome LoadImageFile(const QString& path, vora::imageio::PairStore& pair, vora::ImageStore::Plane which);
// The reason of a reader's refusal in the program's language, without the file's name, from the Error's
// code, fault and parts: "x.png is a truncated PNG file" gives "PNG 文件不完整（已被截断）". The
// decoders' own details (libpng's, libjpeg's) stay as they are, in brackets. A refusal without a
// translation is imageio's sentence as it is, the file's name taken off its start.
QString ReaderReason(const vora::Error& error);
// Whether the file is an image of a format with a header (PNG, JPEG, PGM, PPM), as its first bytes and
// its name say: what a drop of two files must be to open the pair dialog. A raw file is not.
bool IsPairImageFile(const QString& path);

// A ground truth: disparities (PFM, KITTI 16-bit PNG), or the 8-bit grey levels of an image of the
// older Middlebury kind, which a scale turns into disparities. One of the two, or the error.
struct TruthOutcome {
  std::optional<vora::DisparityImage> disparities;
  std::optional<vora::GreyImage> greyLevels;
  QString error;
};
TruthOutcome LoadTruthFile(const QString& path);
// A mask: an 8-bit grey PNG or PGM file, its values as stored. Nothing and the error when it cannot be.
std::optional<vora::GreyImage> LoadMaskFile(const QString& path, QString* error);

// The export formats.
enum class ExportFormat { kPng, kPgm, kPfm, kKittiPng, kColourPng };

// Writes `image` (grey) as PNG or PGM. Empty on success, else the sentence.
QString WriteGreyFile(const QString& path, const vora::GreyImage& image, ExportFormat format);
// Writes per-pixel disparities as PFM or KITTI 16-bit PNG; `warning` gets the count of values KITTI
// PNG cannot hold, when there are such.
QString WriteDisparityFile(const QString& path, const vora::DisparityImage& disparity, ExportFormat format,
                           QString* warning);
// Writes a colour image as PNG.
QString WriteColourFile(const QString& path, const vora::RgbImage& image);

// Writes a point cloud as binary PLY (imageio/ply_file.h), beside the target and renamed into place.
QString WriteCloudFile(const QString& path, std::span<const vora::CloudPoint> points);
// A Middlebury calib.txt's camera; nothing and "无法读取标定文件“<path>”：<reason>" when it cannot be read.
std::optional<vora::CameraModel> LoadCalibrationFile(const QString& path, QString* error);
// Why a camera makes no cloud, in the program's language (vora::CheckCamera's cases).
QString CameraProblemText(const vora::CameraModel& camera);
