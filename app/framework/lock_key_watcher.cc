// SPDX-License-Identifier: Apache-2.0
#include "app/framework/lock_key_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <optional>

#include "app/framework/lock_keys.h"
#include "app/framework/resources.h"

namespace fw {

// Watches the events of the whole application through a filter on qApp and mirrors the lock keys
// in the registered labels. A key event or activation queues one Refresh, and m_pending holds back
// further ones until it runs.
LockKeyWatcher::LockKeyWatcher(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

void LockKeyWatcher::SetPane(int id, QLabel* label) { m_panes.emplace_back(id, label); }

void LockKeyWatcher::Refresh() {
  m_pending = false;
  const std::optional<LockKeys> keys = ReadLockKeys();
  for (const auto& [id, label] : m_panes) {
    // The QPointer turns null once its label is destroyed.
    if (label.isNull()) continue;
    bool on = false;
    if (keys) {
      if (id == ID_INDICATOR_CAPS) on = keys->caps;
      if (id == ID_INDICATOR_NUM) on = keys->num;
      if (id == ID_INDICATOR_SCRL) on = keys->scroll;
    }
    label->setEnabled(on);
  }
}

bool LockKeyWatcher::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ApplicationActivate) &&
      !m_pending) {
    m_pending = true;
    // The zero timer runs Refresh from the event loop, after the current event has been handled.
    QTimer::singleShot(0, this, [this] { Refresh(); });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace fw
