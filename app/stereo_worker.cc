// SPDX-License-Identifier: Apache-2.0
#include "app/stereo_worker.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <utility>

#include "app/background.h"
#include "imaging/run_control.h"

// What the run's threads write and the user-interface thread reads: only atomics cross between them,
// so the worker may go while the run still goes.
struct StereoWorker::Figures {
  std::atomic<qint64> done{0}, total{0};
  vora::RunControl control{[this](std::int64_t finished, std::int64_t all) {
    total.store(all, std::memory_order_relaxed);
    done.store(finished, std::memory_order_relaxed);
  }};
};

StereoWorker::StereoWorker() : m_poll(new QTimer(this)) {
  m_poll->setInterval(kProgressMs);
  connect(m_poll, &QTimer::timeout, this, [this] { Poll(); });
}

// A run still going keeps its own inputs and its watcher goes with this object, so nothing comes back
// to a document that has closed; the pool's thread finishes the run and drops it.
StereoWorker::~StereoWorker() = default;

void StereoWorker::Start(PairChoice choice) {
  if (m_figures) m_figures->control.RequestStop();  // superseded: its rows are wasted work
  const unsigned generation = ++m_generation;
  auto figures = std::make_shared<Figures>();
  m_figures = figures;
  m_shownDone = -1;
  ++m_running;
  m_latestPending = true;
  m_poll->start();
  emit busyChanged(true);
  RunInBackground(
      this,
      [choice = std::move(choice), figures]() mutable { return RunStereo(std::move(choice), &figures->control); },
      [this, generation](std::shared_ptr<const StereoRun> run) {
        --m_running;
        if (generation != m_generation) return;  // superseded: a later run's result is the one to show
        Poll();
        m_poll->stop();
        m_figures.reset();
        m_latestPending = false;
        emit busyChanged(false);
        emit finished(std::move(run));
      });
}

void StereoWorker::Poll() {
  if (!m_figures) return;
  const qint64 done = m_figures->done.load(std::memory_order_relaxed);
  const qint64 total = m_figures->total.load(std::memory_order_relaxed);
  if (total == 0 || done == m_shownDone) return;
  m_shownDone = done;
  emit progress(done, total);
}

void StereoWorker::Discard() {
  ++m_generation;
  m_poll->stop();
  m_figures.reset();
  if (!m_latestPending) return;
  m_latestPending = false;
  emit busyChanged(false);
}

void StereoWorker::Cancel() {
  if (m_figures) m_figures->control.RequestStop();
  Discard();
}

void StereoWorker::Wait() {
  if (!busy()) return;
  QEventLoop loop;
  connect(this, &StereoWorker::busyChanged, &loop, [&loop](bool busy) {
    if (!busy) loop.quit();
  });
  loop.exec();
}
