// SPDX-License-Identifier: Apache-2.0
// CSynthesisWindow: the result of 论文 → 中间视图…, a window of its own beside a pair document: the view
// from any position t between the two cameras (imaging/synthesis.h), a slider for t, the hole mask as an
// overlay that can be turned on, the PSNR and SSIM against an original the user picks with the position
// it was taken from, and the export of the view (PNG) or of a sweep (a Y4M video and its PNG frames).
//
// Work happens off the user-interface thread, on Qt's pool: first the disparities of both views (the
// run's block size and range, EstimateViewDisparities) and the views in their own colour (read again
// from the run's files; the run's grey images when they cannot be), then one synthesis per position.
// While the slider moves, the latest position wins: a step that comes while one is running waits and
// replaces any other that waited, so the view follows the slider without a queue of stale steps.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "app/stereo_run.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

class CSynthesisWindow : public QDialog {
 public:
  struct Inputs;
  struct Step;

  CSynthesisWindow(std::shared_ptr<const StereoRun> run, QWidget* parent = nullptr);
  ~CSynthesisWindow() override;

  // The slider's position, t = value / kSteps.
  static constexpr int kSteps = 100;
  QSlider* slider() const { return m_slider; }
  QCheckBox* holesBox() const { return m_holes; }
  QDoubleSpinBox* originalPosition() const { return m_originalPosition; }
  QSpinBox* sweepViews() const { return m_sweepViews; }
  QLabel* holesLine() const { return m_holesLine; }
  QLabel* measuresLine() const { return m_measuresLine; }
  // The image shown (the view, with the holes in red when the overlay is on).
  QImage shownImage() const;
  // The latest view's position and holes; none before the first step arrives.
  std::optional<double> shownPosition() const;
  long long shownHoles() const;

  // Asks for an original (a file dialog) and measures the view at originalPosition() against it.
  void ChooseOriginal();
  // Sets the original directly, as ChooseOriginal does after its dialog. False, after a message, when it
  // cannot be read or has another size.
  bool SetOriginal(const QString& path);
  void ExportView();
  void ExportSweep();
  // Runs the event loop until no work is left (tests).
  void WaitIdle();

 private:
  void Prepared();
  void Request(double position);
  void StartStep(double position);
  void StepDone();
  void Measure();
  void MeasureDone();
  void ShowImage();
  void Complain(const QString& text);

  std::shared_ptr<const StereoRun> m_run;
  std::shared_ptr<const Inputs> m_inputs;
  std::shared_ptr<const Step> m_step;  // the view shown
  QFutureWatcher<std::shared_ptr<const Inputs>> m_preparing;
  QFutureWatcher<std::shared_ptr<const Step>> m_stepping;
  QFutureWatcher<QString> m_measuring;
  std::optional<double> m_waiting;  // a position asked for while a step ran
  bool m_measureAgain = false;      // the original's position changed while a measure ran
  // Work started and not yet handled on this thread (WaitIdle).
  bool m_prepared = false;
  bool m_stepInFlight = false;
  bool m_measureInFlight = false;
  QString m_originalPath;

  QLabel* m_image = nullptr;
  QSlider* m_slider = nullptr;
  QLabel* m_positionLine = nullptr;
  QCheckBox* m_holes = nullptr;
  QLabel* m_holesLine = nullptr;
  QDoubleSpinBox* m_originalPosition = nullptr;
  QLabel* m_measuresLine = nullptr;
  QSpinBox* m_sweepViews = nullptr;
};
