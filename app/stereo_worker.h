// SPDX-License-Identifier: Apache-2.0
// StereoWorker: runs a document's estimations off the user-interface thread, one after the other in
// effect: a new run supersedes the one still going, which is asked to stop and whose result is dropped
// when it comes, so a document only ever receives the result of the latest run, whole. The run works on
// its own copy of the inputs and touches nothing of the document's while it goes.
//
// While a run goes, progress(done, total) tells the block rows it has finished, every kProgressMs at
// most and only when the figure has moved, done never falling within a run. Cancel stops the latest
// run: it is asked to stop (the engine looks before each block row) and its result is dropped, so the
// document stays as it was.
#pragma once

#include <QObject>
#include <memory>

class QTimer;

#include "app/stereo_run.h"

class StereoWorker : public QObject {
  Q_OBJECT

 public:
  StereoWorker();
  ~StereoWorker() override;

  // Starts a run on choice (moved in); a run in progress is superseded.
  void Start(PairChoice choice);
  bool busy() const { return m_running > 0 && m_latestPending; }
  // Drops the result of any run in progress: nothing more is delivered until the next Start.
  void Discard();
  // Discard, and the run in progress asked to stop, so that its thread is free again at once.
  void Cancel();
  // How often the progress is looked at while a run goes.
  static constexpr int kProgressMs = 50;
  // Runs the event loop until the latest run has been delivered or discarded.
  void Wait();

 signals:
  void busyChanged(bool busy);
  // The latest run's result, on the user-interface thread.
  void finished(std::shared_ptr<const StereoRun> run);
  // The latest run's block rows: done of total.
  void progress(qint64 done, qint64 total);

 private:
  struct Figures;
  void Poll();

  std::shared_ptr<Figures> m_figures;  // the latest run's
  QTimer* m_poll = nullptr;
  qint64 m_shownDone = -1;
  unsigned m_generation = 0;
  int m_running = 0;
  bool m_latestPending = false;
};
