// SPDX-License-Identifier: Apache-2.0
#include "app/synthesis_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <stdexcept>

#include "app/framework/prompts.h"
#include "app/image_files.h"
#include "app/messages.h"
#include "imageio/file_commit.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imageio/y4m_writer.h"
#include "imaging/synthesis.h"
#include "imaging/view_measures.h"

// The views in their colour and the disparities of both.
struct CSynthesisWindow::Inputs {
  // True when both colour views below are filled; RunStep then synthesises from them instead of
  // the grey ones.
  bool colour = false;
  // Filled from the run's planes in either case, because the disparities are estimated on grey
  // even when the views are shown in colour.
  vora::GreyImage greyRight, greyLeft;
  vora::RgbImage colourRight, colourLeft;
  // Left empty when the estimation fails, so `error` has to be looked at before the maps are used.
  vora::DisparityImage rightMap, leftMap;
  QString error;  // the preparation failed: why
};

// One synthesised view.
struct CSynthesisWindow::Step {
  double position = 0;
  // A successful step fills either this or `colour`, following its inputs. EncodeStep and
  // ExportView tell the two apart by whether `colour` is empty.
  vora::GreyImage grey;
  vora::RgbImage colour;
  vora::GreyImage holes;
  long long holeCount = 0;
  // The view ready for display, with pixels of its own and without the hole overlay, which
  // shownImage adds on demand.
  QImage image;
  double milliseconds = 0;
  QString error;
};

namespace {

using Inputs = CSynthesisWindow::Inputs;
using Step = CSynthesisWindow::Step;

// Takes rows first like the image types but writes the width first: 480 rows and 640 columns give
// "640 × 480".
QString SizeText(int rows, int columns) { return QStringLiteral("%1 × %2").arg(columns).arg(rows); }

// The run's own file in colour when both still read as colour views of the run's size; else its grey.
std::shared_ptr<const Inputs> Prepare(std::shared_ptr<const StereoRun> run) {
  // Runs on a pool thread, so it works on the shared run and touches no widget. Once returned, the
  // inputs are const and can be read by a step and a measurement at the same time.
  auto inputs = std::make_shared<Inputs>();
  const int rows = run->rows();
  const int columns = run->columns();
  inputs->greyRight = vora::GreyImage(rows, columns);
  inputs->greyLeft = vora::GreyImage(rows, columns);
  // Plane 0 is the right view and plane 1 the left, each with rows x columns bytes, which is just
  // the size of the grey images created above.
  std::copy_n(run->plane(0), inputs->greyRight.values.size(), inputs->greyRight.values.begin());
  std::copy_n(run->plane(1), inputs->greyLeft.values.size(), inputs->greyLeft.values.begin());
  if (!run->rightPath.isEmpty() && !run->leftPath.isEmpty()) {
    auto right = vora::imageio::ReadViewImage(run->rightPath.toStdString());
    auto left = vora::imageio::ReadViewImage(run->leftPath.toStdString());
    // The files may have changed or gone since the run, so both are checked again. If either fails
    // to read, is grey or has another size, both views stay grey, since the maps fit only pixels
    // of the run's size.
    if (right && left && right->image.isColour() && left->image.isColour() && right->image.rows() == rows &&
        right->image.columns() == columns && left->image.rows() == rows && left->image.columns() == columns) {
      inputs->colour = true;
      inputs->colourRight = std::move(right->image.colour);
      inputs->colourLeft = std::move(left->image.colour);
    }
  }
  try {
    // Block size and range come from the run, and the other options keep their defaults. The maps
    // are therefore estimated anew for both views and are not the run's own disparity plane.
    vora::StereoOptions options;
    options.blockSize = run->blockSize;
    options.range = run->range;
    vora::ViewDisparities maps = vora::EstimateViewDisparities(inputs->greyRight, inputs->greyLeft, options);
    inputs->rightMap = std::move(maps.right);
    inputs->leftMap = std::move(maps.left);
  } catch (const std::exception& e) {
    // An exception ends here as text, so that Prepared can show it in the window and the later
    // work can test for it.
    inputs->error = QString::fromStdString(e.what());
  }
  return inputs;
}

// One body for grey (1 channel) and colour (3 channels): the maps and the position are the same,
// and only the pixel type differs.
template <int Channels>
vora::SynthesisResult<Channels> SynthesizeAt(const vora::BasicImage<std::uint8_t, Channels>& right,
                                             const vora::BasicImage<std::uint8_t, Channels>& left, const Inputs& inputs,
                                             double position) {
  vora::SynthesisOptions options;
  options.position = position;
  return vora::SynthesizeView(right, left, inputs.rightMap, inputs.leftMap, options);
}

std::shared_ptr<const Step> RunStep(std::shared_ptr<const Inputs> inputs, double position) {
  // Called on a pool thread for the slider and for measurements, and directly on the
  // user-interface thread by ExportSweep. It uses nothing but its arguments, and a failure comes
  // back in `error` instead of being thrown.
  auto step = std::make_shared<Step>();
  step->position = position;
  QElapsedTimer timer;
  timer.start();
  try {
    if (inputs->colour) {
      vora::SynthesisResult<3> result = SynthesizeAt(inputs->colourRight, inputs->colourLeft, *inputs, position);
      step->colour = std::move(result.view);
      step->holes = std::move(result.holes);
      step->holeCount = result.holeCount;
      // The QImage first wraps the step's own buffer, so the view must have been moved into the
      // step before. Its rows are packed without padding: 5 columns take 15 bytes, where QImage
      // would otherwise assume 16, hence the explicit row length. copy() then gives the image its
      // own pixels.
      step->image = QImage(step->colour.values.data(), step->colour.columns, step->colour.rows,
                           step->colour.columns * 3, QImage::Format_RGB888)
                        .copy();
    } else {
      vora::SynthesisResult<1> result = SynthesizeAt(inputs->greyRight, inputs->greyLeft, *inputs, position);
      step->grey = std::move(result.view);
      step->holes = std::move(result.holes);
      step->holeCount = result.holeCount;
      // The same wrapping and copying for grey, with one byte per pixel, so the row length is the
      // number of columns.
      step->image = QImage(step->grey.values.data(), step->grey.columns, step->grey.rows, step->grey.columns,
                           QImage::Format_Grayscale8)
                        .copy();
    }
  } catch (const std::exception& e) {
    step->error = QString::fromStdString(e.what());
  }
  // The time includes making the QImage and is set after a failure too. Nanoseconds become
  // milliseconds: 12,500,000 gives 12.5.
  step->milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return step;
}

// The measures line for a view at `position` against `original`, or the reason it cannot be had.
QString MeasureAgainst(std::shared_ptr<const Inputs> inputs, const vora::imageio::ViewImage& original,
                       double position) {
  // The view is synthesised anew, because the original's position comes from its own spin box and
  // need not be the one the slider shows.
  std::shared_ptr<const Step> step = RunStep(inputs, position);
  if (!step->error.isEmpty()) return msg::Text(msg::kCannotSynthesize).arg(step->error);
  vora::ViewMeasures measures;
  bool onColour = false;
  // Colour is compared only when both sides have it. Otherwise whichever side is in colour is
  // turned to grey first, and the line says which of the two was measured.
  if (inputs->colour && original.isColour()) {
    measures = vora::MeasureView(original.colour, step->colour, step->holes);
    onColour = true;
  } else {
    const vora::GreyImage view = inputs->colour ? vora::imageio::GreyOf(step->colour) : step->grey;
    const vora::GreyImage grey = original.isColour() ? vora::imageio::GreyOf(original.colour) : original.grey;
    measures = vora::MeasureView(grey, view, step->holes);
  }
  // A measure without a value prints as "n/a". An infinite one, such as the PSNR of two identical
  // images, prints as "∞".
  const auto number = [](const std::optional<double>& value, int decimals) {
    if (!value) return QStringLiteral("n/a");
    if (std::isinf(*value)) return QStringLiteral("∞");
    return QString::number(*value, 'f', decimals);
  };
  return msg::Text(msg::kViewMeasures)
      .arg(QString::number(position, 'f', 2), number(measures.psnr, 2), number(measures.psnrNonHole, 2))
      .arg(measures.holes)
      .arg(number(measures.ssim, 4), msg::Text(onColour ? msg::kOnColour : msg::kOnGrey));
}

// A failed step has neither image and would go to the grey encoder, so ExportSweep looks at the
// step's error before it uses the encoder's.
vora::imageio::Encoded EncodeStep(const Step& step) {
  return step.colour.empty() ? vora::imageio::EncodeGreyPng(step.grey) : vora::imageio::EncodeRgbPng(step.colour);
}

}  // namespace

CSynthesisWindow::CSynthesisWindow(std::shared_ptr<const StereoRun> run, QWidget* parent)
    : QDialog(parent), m_run(std::move(run)) {
  // The window deletes itself when closed, so it must be created with new, and a pointer to it
  // must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(msg::Text(msg::kSynthesisTitle).arg(QFileInfo(m_run->rightPath).fileName()));

  m_image = new QLabel;
  m_image->setAlignment(Qt::AlignCenter);
  auto* scroll = new QScrollArea;
  scroll->setWidget(m_image);
  scroll->setWidgetResizable(true);
  scroll->setMinimumSize(360, 280);

  m_slider = new QSlider(Qt::Horizontal);
  // The slider counts whole steps, and the handler divides by kSteps to get a position from 0 to
  // 1.
  m_slider->setRange(0, kSteps);
  m_slider->setValue(kSteps / 2);
  // Disabled until Prepared has disparities to work with; it stays so if the preparation fails.
  m_slider->setEnabled(false);
  auto* positionLabel = new QLabel(msg::Text(msg::kPositionLabel));
  positionLabel->setBuddy(m_slider);
  m_positionLine = new QLabel(msg::Text(msg::kPositionValue).arg(QString::number(0.5, 'f', 2)));
  m_holes = new QCheckBox(msg::Text(msg::kShowHoles));
  m_holesLine = new QLabel(msg::Text(msg::kPreparing));

  m_originalPosition = new QDoubleSpinBox;
  m_originalPosition->setRange(0.0, 1.0);
  m_originalPosition->setDecimals(3);
  m_originalPosition->setSingleStep(0.05);
  m_originalPosition->setValue(0.5);
  auto* originalLabel = new QLabel(msg::Text(msg::kOriginalPositionLabel));
  originalLabel->setBuddy(m_originalPosition);
  m_measuresLine = new QLabel(msg::Text(msg::kNoOriginal));
  m_measuresLine->setWordWrap(true);
  m_measuresLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

  m_sweepViews = new QSpinBox;
  // At least two views, because ExportSweep divides by the count less one. With at most 10000 the
  // last frame is number 9999, which still fits the four digits of the file names.
  m_sweepViews->setRange(2, 10000);
  m_sweepViews->setValue(30);
  auto* sweepLabel = new QLabel(msg::Text(msg::kSweepViewsLabel));
  sweepLabel->setBuddy(m_sweepViews);

  auto* controls = new QGridLayout;
  controls->addWidget(positionLabel, 0, 0);
  controls->addWidget(m_slider, 0, 1, 1, 3);
  controls->addWidget(m_positionLine, 1, 1, 1, 2);
  controls->addWidget(m_holes, 1, 3);
  controls->addWidget(m_holesLine, 2, 1, 1, 3);
  controls->addWidget(originalLabel, 3, 0);
  controls->addWidget(m_originalPosition, 3, 1);
  controls->addWidget(sweepLabel, 3, 2, Qt::AlignRight);
  controls->addWidget(m_sweepViews, 3, 3);
  controls->addWidget(m_measuresLine, 4, 0, 1, 4);
  controls->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox;
  QPushButton* original = buttons->addButton(msg::Text(msg::kChooseOriginal), QDialogButtonBox::ActionRole);
  QPushButton* exportView = buttons->addButton(msg::Text(msg::kExportView), QDialogButtonBox::ActionRole);
  QPushButton* exportSweep = buttons->addButton(msg::Text(msg::kExportSweep), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(msg::Text(msg::kClose), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  connect(original, &QPushButton::clicked, this, [this] { ChooseOriginal(); });
  connect(exportView, &QPushButton::clicked, this, [this] { ExportView(); });
  connect(exportSweep, &QPushButton::clicked, this, [this] { ExportSweep(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addLayout(controls);
  layout->addWidget(buttons);

  // The controls are connected after their starting values are set, so building the window
  // requests no step and no measurement.
  connect(m_slider, &QSlider::valueChanged, this, [this](int value) { Request(static_cast<double>(value) / kSteps); });
  connect(m_holes, &QCheckBox::toggled, this, [this] { ShowImage(); });
  connect(m_originalPosition, &QDoubleSpinBox::valueChanged, this, [this] { Measure(); });
  // The watchers are connected before a future is set, so even work that ends at once is reported.
  // Their handlers run on the user-interface thread and may touch the widgets.
  connect(&m_preparing, &QFutureWatcher<std::shared_ptr<const Inputs>>::finished, this, [this] { Prepared(); });
  connect(&m_stepping, &QFutureWatcher<std::shared_ptr<const Step>>::finished, this, [this] { StepDone(); });
  connect(&m_measuring, &QFutureWatcher<QString>::finished, this, [this] { MeasureDone(); });
  m_preparing.setFuture(QtConcurrent::run(Prepare, m_run));
}

CSynthesisWindow::~CSynthesisWindow() {
  // The work holds shared copies of what it reads; it only has to end before the watchers go.
  m_preparing.waitForFinished();
  m_stepping.waitForFinished();
  m_measuring.waitForFinished();
}

QImage CSynthesisWindow::shownImage() const {
  if (!m_step) return {};
  // Grey views are converted too, as the red overlay needs a format with colour.
  QImage image = m_step->image.convertToFormat(QImage::Format_RGB32);
  if (m_holes->isChecked()) {
    // The holes as a red overlay; the view shows through.
    QImage mask(m_step->holes.values.data(), m_step->holes.columns, m_step->holes.rows, m_step->holes.columns,
                QImage::Format_Alpha8);
    // The layer starts as solid red, and DestinationIn keeps it only as far as the mask's alpha
    // goes. A mask byte of 0 leaves the view as it is, 255 covers it with red, and values between
    // mix the two. The mask wraps the step's bytes without copying, which holds because m_step
    // outlives it.
    QImage red(image.size(), QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0));
    QPainter tint(&red);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, mask);
    // Painting on the red layer has to be finished before the layer is itself drawn as a source.
    tint.end();
    QPainter painter(&image);
    painter.drawImage(0, 0, red);
  }
  return image;
}

std::optional<double> CSynthesisWindow::shownPosition() const {
  // Empty until the first step has succeeded. Afterwards it is the position of the view on screen,
  // which can lag behind the slider while a step runs.
  if (!m_step) return std::nullopt;
  return m_step->position;
}

// Zero stands both for a view without holes and for no view yet; shownPosition tells the two
// apart.
long long CSynthesisWindow::shownHoles() const { return m_step ? m_step->holeCount : 0; }

void CSynthesisWindow::Prepared() {
  // Set after a failed preparation too, or WaitIdle would never return.
  m_prepared = true;
  m_inputs = m_preparing.result();
  if (!m_inputs->error.isEmpty()) {
    // The failed inputs are kept. Measure and ExportSweep test their error and do nothing, and the
    // slider stays disabled.
    m_holesLine->setText(msg::Text(msg::kCannotSynthesize).arg(m_inputs->error));
    return;
  }
  m_slider->setEnabled(true);
  // Shows the first view without waiting for the user to move the slider.
  Request(static_cast<double>(m_slider->value()) / kSteps);
  // An original chosen during the preparation could not be measured then, as Measure returns
  // without inputs; it is measured now.
  if (!m_originalPath.isEmpty()) Measure();
}

void CSynthesisWindow::Request(double position) {
  // The text follows the slider at once, even when the view for that position has to wait.
  m_positionLine->setText(msg::Text(msg::kPositionValue).arg(QString::number(position, 'f', 2)));
  if (!m_inputs) return;  // the first step follows the preparation
  // One step runs at a time and one position waits. If 0.30 and then 0.40 arrive while 0.20 is
  // being made, 0.40 replaces 0.30 and is made next, so a quick drag builds up no queue.
  if (m_stepping.isRunning()) {
    m_waiting = position;
    return;
  }
  StartStep(position);
}

void CSynthesisWindow::StartStep(double position) {
  // Stays set until StepDone has run, which is later than the end of the work on its thread;
  // WaitIdle depends on that difference.
  m_stepInFlight = true;
  m_stepping.setFuture(QtConcurrent::run(RunStep, m_inputs, position));
}

void CSynthesisWindow::StepDone() {
  m_stepInFlight = false;
  std::shared_ptr<const Step> step = m_stepping.result();
  // After a failure the last good view stays on screen and stays the one that ExportView writes;
  // only the line of text changes.
  if (!step->error.isEmpty()) {
    m_holesLine->setText(msg::Text(msg::kCannotSynthesize).arg(step->error));
  } else {
    m_step = std::move(step);
    m_holesLine->setText(msg::Text(msg::kHolesLine).arg(m_step->holeCount).arg(m_step->milliseconds, 0, 'f', 1));
    ShowImage();
  }
  // The waiting position is cleared before its step starts, so that a newer one can take its
  // place. Request has already written its text, so StartStep is called directly, and the
  // in-flight flag is set again before control returns to the event loop.
  if (m_waiting) {
    const double next = *m_waiting;
    m_waiting.reset();
    StartStep(next);
  }
}

void CSynthesisWindow::ShowImage() {
  // Toggling the holes box also comes here: the kept step is painted again without a new
  // synthesis.
  if (m_step) m_image->setPixmap(QPixmap::fromImage(shownImage()));
}

void CSynthesisWindow::Complain(const QString& text) {
  fw::Prompts().MessageBox(this, text, windowTitle(), fw::MB_OK | fw::MB_ICONERROR);
}

void CSynthesisWindow::ChooseOriginal() {
  fw::FileDialogRequest request;
  request.open = true;
  request.title = msg::Text(msg::kChooseOriginalTitle);
  request.filter = msg::Text(msg::kImageFileFilter);
  const std::optional<QString> path = fw::Prompts().ChooseFile(this, request);
  if (path) SetOriginal(*path);
}

bool CSynthesisWindow::SetOriginal(const QString& path) {
  // The file is read here so that a bad one is refused with a message at once. Until both checks
  // have passed m_originalPath is untouched, and an earlier original stays in use.
  const std::string name = path.toStdString();
  const vora::imageio::ReadResult<vora::imageio::ViewImage> read = vora::imageio::ReadViewImage(name);
  if (!read) {
    Complain(msg::Text(msg::kCannotReadOriginal).arg(path, ReaderReason(read.error())));
    return false;
  }
  // The measures compare pixel with pixel, so the original must have exactly the run's size.
  if (read->image.rows() != m_run->rows() || read->image.columns() != m_run->columns()) {
    Complain(msg::Text(msg::kOriginalSize)
                 .arg(SizeText(read->image.rows(), read->image.columns()), SizeText(m_run->rows(), m_run->columns())));
    return false;
  }
  // Just the path is kept; each measurement reads the file again on its own thread.
  m_originalPath = path;
  Measure();
  return true;
}

void CSynthesisWindow::Measure() {
  // Does nothing until there is both an original and a usable preparation. Whichever comes last
  // triggers the measurement: SetOriginal or Prepared.
  if (m_originalPath.isEmpty() || !m_inputs || !m_inputs->error.isEmpty()) return;
  if (m_measuring.isRunning()) {
    // The one running finishes first; the spin box's latest value is measured after it.
    m_measureAgain = true;
    return;
  }
  const QString path = m_originalPath;
  const double position = m_originalPosition->value();
  m_measureInFlight = true;
  // The work captures the shared inputs, the path and the position by value and not the window, so
  // later changes to the spin box cannot reach it. A read error is returned as text and ends up in
  // the same line as the measures.
  m_measuring.setFuture(QtConcurrent::run([inputs = m_inputs, path, position] {
    const vora::imageio::ReadResult<vora::imageio::ViewImage> read = vora::imageio::ReadViewImage(path.toStdString());
    if (!read) return msg::Text(msg::kCannotReadOriginal).arg(path, ReaderReason(read.error()));
    return MeasureAgainst(inputs, read->image, position);
  }));
}

void CSynthesisWindow::MeasureDone() {
  m_measureInFlight = false;
  m_measuresLine->setText(m_measuring.result());
  // The flag is cleared first, because Measure may set it again. Several changes during one
  // measurement lead to a single further one, with the spin box's value at this moment.
  if (m_measureAgain) {
    m_measureAgain = false;
    Measure();
  }
}

void CSynthesisWindow::ExportView() {
  if (!m_step) return;
  fw::FileDialogRequest request;
  request.open = false;
  request.title = msg::Text(msg::kExportViewTitle);
  request.filter = msg::Text(msg::kPngFilter);
  const std::optional<QString> path = fw::Prompts().ChooseFile(this, request);
  if (!path) return;
  // Writes the synthesised pixels themselves, without the red overlay even when it is shown.
  const QString error = m_step->colour.empty() ? WriteGreyFile(*path, m_step->grey, ExportFormat::kPng)
                                               : WriteColourFile(*path, m_step->colour);
  if (!error.isEmpty()) Complain(error);
}

void CSynthesisWindow::ExportSweep() {
  if (!m_inputs || !m_inputs->error.isEmpty()) return;
  fw::FileDialogRequest request;
  request.open = false;
  request.title = msg::Text(msg::kExportSweepTitle);
  request.filter = msg::Text(msg::kY4mFilter);
  const std::optional<QString> chosen = fw::Prompts().ChooseFile(this, request);
  if (!chosen) return;
  const int views = m_sweepViews->value();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The video and its frames, "sweep.y4m" beside "sweep_0000.png" ..., replaced all together or not at all.
  const QFileInfo video(*chosen);
  // Only the last suffix is removed: "pair.v2.y4m" gives frames named "pair.v2_0000.png" and so
  // on.
  const QString stem = video.absolutePath() + QLatin1Char('/') + video.completeBaseName();
  vora::imageio::FileCommit commit;
  std::vector<QString> targets;
  for (int i = 0; i < views; ++i) targets.push_back(stem + QStringLiteral("_%1.png").arg(i, 4, 10, QLatin1Char('0')));
  // The video comes last, after the frames, so frame i has index i and the video has index
  // targets.size() - 1. The Write calls below rely on this order.
  targets.push_back(video.absoluteFilePath());
  QString error;
  // All targets are added before the first view is made, so a target that is refused stops the
  // export before the long work. The first error is the one reported.
  for (const QString& target : targets) {
    if (const vora::Status added = commit.status(commit.Add(target.toStdString())); !added && error.isEmpty()) {
      error = msg::Text(msg::kCannotExport).arg(target, msg::ReasonText(added.error().system));
    }
  }
  std::vector<vora::GreyImage> greyFrames;
  std::vector<vora::RgbImage> colourFrames;
  for (int i = 0; i < views && error.isEmpty(); ++i) {
    // The positions are evenly spaced and include both ends: 5 views give 0, 0.25, 0.5, 0.75 and
    // 1. The steps run one after the other on this thread, under the wait cursor.
    std::shared_ptr<const Step> step = RunStep(m_inputs, static_cast<double>(i) / (views - 1));
    vora::imageio::Encoded frame = EncodeStep(*step);
    // The step's own error comes first in the message, since a failed step has no picture for the
    // encoder to work on.
    if (!step->error.isEmpty() || !frame) {
      error = msg::Text(msg::kCannotSynthesize)
                  .arg(step->error.isEmpty() ? QString::fromStdString(frame.error().message) : step->error);
      break;
    }
    if (const vora::Status written = commit.Write(static_cast<std::size_t>(i), frame->bytes); !written) {
      error = msg::Text(msg::kCannotExport)
                  .arg(targets[static_cast<std::size_t>(i)], msg::ReasonText(written.error().system));
    }
    // The frames are kept because the video encoder takes them all at once, so memory grows with
    // the number of views. They all go to the same list, as the inputs are either colour or grey
    // for the whole sweep.
    if (step->colour.empty()) {
      greyFrames.push_back(step->grey);
    } else {
      colourFrames.push_back(step->colour);
    }
  }
  if (error.isEmpty()) {
    const vora::imageio::Encoded encoded =
        colourFrames.empty() ? vora::imageio::EncodeY4m(greyFrames) : vora::imageio::EncodeY4m(colourFrames);
    if (!encoded) {
      error = msg::Text(msg::kCannotExport).arg(targets.back(), QString::fromStdString(encoded.error().message));
    } else if (const vora::Status written = commit.Write(targets.size() - 1, encoded->bytes); !written) {
      // Commit is reached only when every frame and the video have been written. On failure it
      // names the target concerned, which may be any of them.
      error = msg::Text(msg::kCannotExport).arg(targets.back(), msg::ReasonText(written.error().system));
    } else if (const vora::imageio::FileCommit::Failure failure = commit.Commit()) {
      error = msg::Text(msg::kCannotExport)
                  .arg(QString::fromStdString(failure.target.string()), msg::ReasonText(failure.status.error().system));
    }
  }
  // Errors above leave the loop or skip steps but do not return, so this line is reached and the
  // cursor is normal again before a message box opens.
  QApplication::restoreOverrideCursor();
  if (!error.isEmpty()) {
    Complain(error);
    return;
  }
  fw::Prompts().MessageBox(this, msg::Text(msg::kSweepWritten).arg(views).arg(video.absoluteFilePath()), windowTitle(),
                           fw::MB_OK | fw::MB_ICONINFORMATION);
}

// Must be called on the user-interface thread: the handlers that change these flags run inside
// processEvents. Work started by a handler, such as a waiting step, is waited for as well.
void CSynthesisWindow::WaitIdle() {
  // Until each piece of work has been delivered to its handler, not only ended on its thread.
  while (!m_prepared || m_stepInFlight || m_measureInFlight) QApplication::processEvents(QEventLoop::AllEvents, 10);
}
