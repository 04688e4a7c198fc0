// SPDX-License-Identifier: Apache-2.0
#include "app/cloud_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "app/cloud_view.h"
#include "app/dialog_rows.h"
#include "app/framework/application.h"
#include "app/framework/prompts.h"
#include "app/image_files.h"
#include "app/messages.h"

namespace {

// Shows a disparity map as a point cloud beside the camera numbers that shape it. The number boxes
// hold the camera: camera() reads them, Rebuild makes a cloud from them and hands it to the view,
// and the view's copy is the one that points() and ExportPly use. A calibration file takes the
// same path, since ReadCalibration fills the boxes and then calls Rebuild once. Problems with the
// file or the camera share one line of text, which the next successful Rebuild hides.
QDoubleSpinBox* NumberBox(QWidget* parent, double low, double value, int decimals) {
  auto* box = new QDoubleSpinBox(parent);
  // Range and decimals must come before the value, because setValue fits it to those in force:
  // with Qt's default maximum of 99.99, a width of 640 would become 99.99.
  box->setRange(low, 1e9);
  box->setDecimals(decimals);
  box->setValue(value);
  box->setKeyboardTracking(false);  // a cloud per finished number, not per digit
  return box;
}

}  // namespace

CCloudWindow::CCloudWindow(const vora::DisparityImage& disparity, const vora::GreyImage& reference,
                           const QString& documentTitle, QWidget* parent)
    : QDialog(parent), m_disparity(disparity), m_reference(reference) {
  setWindowTitle(msg::Text(msg::kCloudTitle).arg(documentTitle));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  // The window deletes itself when closed, so it must be created with new, and a pointer kept to
  // it dangles after that.
  setAttribute(Qt::WA_DeleteOnClose);

  m_view = new CCloudView(this);
  auto* form = new QFormLayout;
  m_calibration = AddPathRow(this, form, msg::kCalibrationLabel, msg::kChooseCalibration, msg::kCalibrationFilter,
                             nullptr, kCalibrationFolder);
  connect(m_calibration, &QLineEdit::editingFinished, this, [this] { ReadCalibration(); });
  const int columns = m_disparity.columns;
  const int rows = m_disparity.rows;
  m_focal = NumberBox(this, 0, columns, 3);
  m_baseline = NumberBox(this, 0, 1, 4);
  m_doffs = NumberBox(this, -1e9, 0, 3);
  m_cx = NumberBox(this, -1e9, vora::CentreColumn(columns), 3);
  m_cy = NumberBox(this, -1e9, vora::CentreRow(rows), 3);
  for (auto [label, box] : {std::pair{msg::kFocalLabel, m_focal}, std::pair{msg::kBaselineLabel, m_baseline},
                            std::pair{msg::kDoffsLabel, m_doffs}, std::pair{msg::kCxLabel, m_cx},
                            std::pair{msg::kCyLabel, m_cy}}) {
    auto* text = new QLabel(msg::Text(label), this);
    text->setBuddy(box);
    form->addRow(text, box);
    // Connected after NumberBox has set the starting value, so no Rebuild runs before the labels
    // it writes to exist.
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Rebuild(); });
  }
  m_defaults = new QLabel(msg::Text(msg::kCloudDefaults).arg(columns), this);
  m_defaults->setWordWrap(true);
  m_count = new QLabel(this);
  auto* side = new QVBoxLayout;
  side->addLayout(form);
  side->addWidget(m_defaults);
  side->addWidget(m_count);
  m_problem = new QLabel(this);
  m_problem->setWordWrap(true);
  m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));
  m_problem->hide();
  side->addWidget(m_problem);
  side->addStretch(1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* exportButton = buttons->addButton(msg::Text(msg::kExportPly), QDialogButtonBox::ActionRole);
  // Otherwise Enter in one of the boxes would also press a button of the dialog.
  exportButton->setAutoDefault(false);
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportPly(); });
  QPushButton* close = buttons->addButton(msg::Text(msg::kClose), QDialogButtonBox::RejectRole);
  close->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  side->addWidget(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_view, 1);
  layout->addLayout(side);
  auto* hint = new QLabel(msg::Text(msg::kCloudHint), this);
  hint->setWordWrap(true);
  // The side column holds six items here, the last two being the stretch and the buttons, so index
  // 4 puts the hint right above the stretch. Adding items after the stretch changes this sum.
  side->insertWidget(side->count() - 2, hint);
  // Makes the first cloud from the defaults, once every widget that Rebuild touches has been made.
  Rebuild();
}

CCloudWindow::~CCloudWindow() = default;

vora::CameraModel CCloudWindow::camera() const {
  return {m_focal->value(), m_cx->value(), m_cy->value(), m_baseline->value(), m_doffs->value()};
}

const std::vector<vora::CloudPoint>& CCloudWindow::points() const { return m_view->points(); }

void CCloudWindow::SetCalibrationPath(const QString& path) {
  m_calibration->setText(QDir::toNativeSeparators(path));
  ReadCalibration();
}

void CCloudWindow::ReadCalibration() {
  const QString path = QDir::fromNativeSeparators(m_calibration->text().trimmed());
  // editingFinished comes on Enter and again when the box loses focus. Without this test the
  // second one would read the file again and overwrite numbers changed by hand since. Clearing the
  // box resets the memory, so the same path can then be read anew.
  if (path == m_calibrationRead) return;
  m_calibrationRead = path;
  if (path.isEmpty()) return;
  QString error;
  const std::optional<vora::CameraModel> read = LoadCalibrationFile(path, &error);
  if (!read) {
    m_problem->setText(error);
    m_problem->show();
    return;
  }
  // One cloud for the whole camera, not one per box.
  const std::pair<QDoubleSpinBox*, double> values[] = {
      {m_focal, read->focal}, {m_baseline, read->baseline}, {m_doffs, read->doffs}, {m_cx, read->cx}, {m_cy, read->cy}};
  for (const auto& [box, value] : values) {
    // Each setValue would otherwise run Rebuild on a mix of old and new numbers.
    const QSignalBlocker quiet(box);
    // The box rounds to its decimals and camera() reads the rounded number back: a focal length of
    // 1000.1234 is used as 1000.123.
    box->setValue(value);
  }
  m_defaults->setText(msg::Text(msg::kCloudFromFile).arg(QFileInfo(path).fileName()));
  Rebuild();
}

void CCloudWindow::Rebuild() {
  const vora::CameraModel model = camera();
  if (!vora::CheckCamera(model)) {
    m_problem->setText(msg::Text(msg::kCameraProblem).arg(CameraProblemText(model)));
    m_problem->show();
    // The view and the count stay as they were, so an export from here writes the last cloud that
    // could be made.
    return;
  }
  m_problem->hide();
  std::vector<vora::CloudPoint> cloud = vora::MakePointCloud(m_disparity, m_reference, model);
  // The size is read before the cloud is moved into the view on the next line.
  m_count->setText(msg::Text(msg::kCloudCount).arg(qulonglong(cloud.size())));
  m_view->SetPoints(std::move(cloud));
}

void CCloudWindow::ExportPly() {
  fw::FileDialogRequest request;
  request.open = false;
  request.title = msg::Text(msg::kExportPlyTitle);
  request.filter = msg::Text(msg::kPlyFilter);
  request.initialPath = RememberedFolder(kExportFolder);
  std::optional<QString> path = fw::Prompts().ChooseFile(this, request);
  if (!path) return;
  RememberFolder(kExportFolder, *path);
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".ply");
  // An empty text means that the file was written.
  const QString error = WriteCloudFile(*path, points());
  if (!error.isEmpty()) fw::AfxMessageBox(error, fw::MB_OK | fw::MB_ICONERROR);
}
