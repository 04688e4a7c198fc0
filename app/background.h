// SPDX-License-Identifier: Apache-2.0
// The one way the desktop program starts work off the user-interface thread: the work runs on Qt's
// thread pool (QtConcurrent), and its result comes back through a callback on the interface thread, in
// the event loop, as long as `owner` lives. A result whose owner has gone is dropped with the watcher,
// on the pool's thread's return; the work itself runs to its end, so it must own what it reads (move
// its inputs in) and touch nothing of the interface.
//
// Example: RunInBackground(this, [pair = std::move(pair)] { return Estimate(pair); },
//                          [this](Result result) { Show(result); });
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

template <typename Work, typename Done>
void RunInBackground(QObject* owner, Work work, Done done) {
  using Value = std::invoke_result_t<Work&>;
  auto* watcher = new QFutureWatcher<Value>(owner);
  QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
    watcher->deleteLater();
    done(watcher->result());
  });
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}
