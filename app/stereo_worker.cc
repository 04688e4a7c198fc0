#include "app/stereo_worker.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

StereoWorker::StereoWorker() = default;

// A run still going keeps its own inputs and its watcher goes with this object, so nothing comes back
// to a document that has closed; the pool's thread finishes the run and drops it.
StereoWorker::~StereoWorker() = default;

void StereoWorker::Start(PairChoice choice) {
  const unsigned generation = ++m_generation;
  auto* watcher = new QFutureWatcher<std::shared_ptr<const StereoRun>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    --m_running;
    watcher->deleteLater();
    if (generation != m_generation) return;  // superseded: a later run's result is the one to show
    m_latestPending = false;
    emit busyChanged(false);
    emit finished(watcher->result());
  });
  ++m_running;
  m_latestPending = true;
  emit busyChanged(true);
  watcher->setFuture(QtConcurrent::run([choice = std::move(choice)]() mutable { return RunStereo(std::move(choice)); }));
}

void StereoWorker::Discard() {
  ++m_generation;
  if (!m_latestPending) return;
  m_latestPending = false;
  emit busyChanged(false);
}

void StereoWorker::Wait() {
  if (!busy()) return;
  QEventLoop loop;
  connect(this, &StereoWorker::busyChanged, &loop, [&loop](bool busy) {
    if (!busy) loop.quit();
  });
  loop.exec();
}
