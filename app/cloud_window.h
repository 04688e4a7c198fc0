// SPDX-License-Identifier: Apache-2.0
// CCloudWindow: the point cloud of a document's latest estimation (the cloud vora-cli writes with
// --ply) in 3-D (app/cloud_view.h), with the camera beside it and its export as PLY.
//
// The camera is taken as vora-cli takes it: a Middlebury calib.txt (cam0, doffs, baseline) fills the
// boxes, or the boxes are given by hand: focal length and principal point in pixels, the baseline in the
// unit of the cloud, the disparity offset doffs. Until either is given the window opens with stated
// defaults: focal length = the image's width, baseline 1, doffs 0, the principal point at the image's
// centre ((C - 1) / 2, (R - 1) / 2); the cloud's shape is then right up to its scale. Each change builds
// the cloud again; a camera that cannot make one (a focal length of 0) says why and keeps the last.
// The points are coloured with the reference image's grey levels.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "imaging/image.h"
#include "imaging/point_cloud.h"

class CCloudView;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CCloudWindow : public QDialog {
 public:
  // `disparity` and `reference` are copied: the window outlives a later run of its document.
  CCloudWindow(const vora::DisparityImage& disparity, const vora::GreyImage& reference, const QString& documentTitle,
               QWidget* parent = nullptr);
  ~CCloudWindow() override;

  // Reads a calib.txt into the boxes, as 浏览… or a typed path does.
  void SetCalibrationPath(const QString& path);
  vora::CameraModel camera() const;
  const std::vector<vora::CloudPoint>& points() const;
  // Asks for a file and writes the cloud as binary PLY (imageio/ply_file.h); failures are told.
  void ExportPly();

  CCloudView* cloudView() const { return m_view; }
  QLineEdit* calibrationBox() const { return m_calibration; }
  QDoubleSpinBox* focalBox() const { return m_focal; }
  QDoubleSpinBox* baselineBox() const { return m_baseline; }
  QDoubleSpinBox* doffsBox() const { return m_doffs; }
  QDoubleSpinBox* cxBox() const { return m_cx; }
  QDoubleSpinBox* cyBox() const { return m_cy; }
  QLabel* defaultsLine() const { return m_defaults; }
  QLabel* countLine() const { return m_count; }
  QLabel* problemLine() const { return m_problem; }

 private:
  void ReadCalibration();
  void Rebuild();

  vora::DisparityImage m_disparity;
  vora::GreyImage m_reference;
  CCloudView* m_view = nullptr;
  QLineEdit* m_calibration = nullptr;
  QString m_calibrationRead;
  QDoubleSpinBox* m_focal = nullptr;
  QDoubleSpinBox* m_baseline = nullptr;
  QDoubleSpinBox* m_doffs = nullptr;
  QDoubleSpinBox* m_cx = nullptr;
  QDoubleSpinBox* m_cy = nullptr;
  QLabel* m_defaults = nullptr;
  QLabel* m_count = nullptr;
  QLabel* m_problem = nullptr;
};
