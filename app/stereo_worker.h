// StereoWorker: runs a document's estimations off the user-interface thread, one after the other in
// effect: a new run supersedes the one still going, whose result is dropped when it comes, so a document
// only ever receives the result of the latest run, whole. The run works on its own copy of the inputs
// and touches nothing of the document's while it goes.
#pragma once

#include <QObject>
#include <memory>

#include "app/pairdlg.h"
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
  // Runs the event loop until the latest run has been delivered or discarded.
  void Wait();

 signals:
  void busyChanged(bool busy);
  // The latest run's result, on the user-interface thread.
  void finished(std::shared_ptr<const StereoRun> run);

 private:
  unsigned m_generation = 0;
  int m_running = 0;
  bool m_latestPending = false;
};
