// SPDX-License-Identifier: Apache-2.0
// CStatusBar: the main frame's status bar: the message pane, which shows the prompt of the item or
// button under the pointer and the idle text (AFX_IDS_IDLEMESSAGE) otherwise, and the indicator panes.
#pragma once

#include <QStatusBar>
#include <map>

class QLabel;

namespace fw {

class CMDIFrameWnd;
class LockKeyWatcher;

class CStatusBar {
 public:
  bool Create(CMDIFrameWnd* parent, unsigned style, int childId);
  // Pane ids: ID_SEPARATOR is the message pane; the indicator ids show their strings.
  bool SetIndicators(const int* ids, int count);
  QStatusBar* widget() const { return m_bar; }
  QLabel* pane(int id) const;  // an indicator pane's label, null if none
  // The message pane's label, showing the idle text while no prompt is shown.
  QLabel* messagePane() const { return m_message; }
  // Reads the lock keys again: CAPS, NUM and SCRL are enabled while their lock is on and greyed while it
  // is off or cannot be read (a display without lock state, e.g. offscreen). Also runs on every key event.
  void RefreshIndicators();

 private:
  CMDIFrameWnd* m_parent = nullptr;
  QStatusBar* m_bar = nullptr;
  QLabel* m_message = nullptr;
  LockKeyWatcher* m_watcher = nullptr;  // owned by m_bar
  std::map<int, QLabel*> m_panes;
};

}  // namespace fw
