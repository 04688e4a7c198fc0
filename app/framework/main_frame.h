// SPDX-License-Identifier: Apache-2.0
// CMDIFrameWnd: the main frame of the multiple-document interface: menu bar, toolbar, status bar and the
// workspace (an MDI area) holding the child frames (child_frame.h), one per view.
//
// The main frame builds its menus, toolbar buttons and accelerators from the resources with its id, each
// command one QAction shared by menu and toolbar. Whether a command is enabled is computed in one place,
// UpdateCommandUI, by asking the routing chain; it runs whenever the active window or a document changes
// and before a menu opens. The menu bar shows the menu of the main frame's id while no document window is
// active and the active document template's menu while one is. The recent-file placeholder item
// (ID_FILE_MRU_FILE1) gives way to the recent-file list once the list has entries.
//
// Routing from the main frame: the active child frame (which routes to its view, the view to its
// document), then the main frame, then the application.
#pragma once

#include <QMainWindow>
#include <map>
#include <set>
#include <vector>

#include "app/framework/child_frame.h"  // MDIGetActive's callers use the child it returns
#include "app/framework/cmdtarget.h"
#include "app/framework/window_styles.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QStyle;
class QToolBar;

namespace fw {

class CStatusBar;
class CToolBar;
struct MenuItem;

class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  // Creates the window from the resources with this id (menu, accelerators, icon, caption string):
  // PreCreateWindow, then OnCreate. False when either fails.
  bool LoadFrame(int resourceId, unsigned style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
  virtual bool PreCreateWindow(CREATESTRUCT& cs);
  virtual int OnCreate(const CREATESTRUCT& cs);  // 0: ready; -1: creation fails

  void EnableDocking(unsigned alignments);
  void DockControlBar(CToolBar* bar);
  void DragAcceptFiles(bool accept = true);

  QMdiArea* mdiArea() const { return m_mdi; }
  CMDIChildWnd* MDIGetActive() const;
  void AddChild(CMDIChildWnd* child, const CREATESTRUCT& cs);

  // Runs command id along the routing chain; false when nothing handled it or its update disabled it
  // (as a disabled menu item cannot be chosen, a disabled command's key does nothing).
  bool SendCommand(int id);
  bool OnCmdMsg(int id, CCmdUI* ui) override;
  // Recomputes enabled and checked state of every command from the routing chain.
  void UpdateCommandUI();
  // The one action of a command id, shared by menus and toolbar; null if no menu or button has it.
  QAction* action(int id) const;
  // Rebuilds the recent-file entries of the File menu.
  void UpdateRecentFileMenu();
  // Shows menu resourceId in the menu bar (the main frame's or a template's).
  void ShowMenu(int resourceId);
  int shownMenu() const { return m_shownMenu; }

 protected:
  void OnWindowNew();
  void OnWindowCascade();
  void OnWindowTile();
  void OnWindowArrange();
  void OnViewToolbar();
  void OnUpdateViewToolbar(CCmdUI& ui);
  void OnViewStatusBar();
  void OnUpdateViewStatusBar(CCmdUI& ui);
  void OnAppExit();

  bool event(QEvent* event) override;       // status tips, idle text
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class CToolBar;
  friend class CStatusBar;
  QAction* ActionFor(int id, const QString& text);
  void OnActiveChildChanged();
  void BuildMenuBar();
  QMenu* BuildPopup(const MenuItem& popup, QWidget* parent);
  void AddRecentFileItems(QMenu* menu);
  void UpdateCaption();
  QPoint NextCascadePosition(const QMdiSubWindow& child);

  int m_resourceId = 0;
  int m_shownMenu = 0;
  unsigned m_style = 0;
  std::set<int> m_grayed;  // ids of items the shown menu declares grayed
  QMdiArea* m_mdi = nullptr;
  std::map<int, QAction*> m_actions;
  std::vector<QMenu*> m_menus;
  QToolBar* m_toolBar = nullptr;
  QStatusBar* m_statusBar = nullptr;
  QStyle* m_menuStyle;  // lets disabled menu items show their prompts; a child of this frame
  int m_cascade = 0;    // the place of the next new child in the cascade
};

}  // namespace fw
