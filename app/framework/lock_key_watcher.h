// SPDX-License-Identifier: Apache-2.0
// LockKeyWatcher: keeps the status bar's CAP, NUM and SCRL panes in step with the lock keys.
#pragma once

#include <QObject>
#include <QPointer>
#include <utility>
#include <vector>

class QLabel;

namespace fw {

// Refreshes the lock-key panes on key events anywhere in the application, once per burst of events.
// A pane is enabled while its lock is on and greyed while it is off or cannot be read.
class LockKeyWatcher : public QObject {
 public:
  explicit LockKeyWatcher(QObject* parent);

  // Pane id ID_INDICATOR_CAPS, ID_INDICATOR_NUM or ID_INDICATOR_SCRL, shown by label.
  void SetPane(int id, QLabel* label);
  // Reads the lock keys now and sets every pane.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::pair<int, QPointer<QLabel>>> m_panes;
  bool m_pending = false;
};

}  // namespace fw
