// SPDX-License-Identifier: Apache-2.0
// CToolBar: the main frame's toolbar, its buttons made from a toolbar resource. Each button is the one
// action of its command, shared with the menus, so it is enabled and disabled with them.
#pragma once

#include <QToolBar>

namespace fw {

class CMDIFrameWnd;

class CToolBar {
 public:
  // Makes the toolbar widget on parent. Returns false on failure.
  bool CreateEx(CMDIFrameWnd* parent, unsigned controlStyle, unsigned style, int childId);
  // Buttons and artwork from the toolbar resource with this id.
  bool LoadToolBar(int resourceId);
  void EnableDocking(unsigned alignments);
  QToolBar* widget() const { return m_bar; }

 private:
  CMDIFrameWnd* m_parent = nullptr;
  QToolBar* m_bar = nullptr;
};

}  // namespace fw
