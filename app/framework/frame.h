// Frame windows of the multiple-document interface: the main frame (menu bar, toolbar, status bar and the
// MDI area holding the child frames) and the child frames (one per view).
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
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>
#include <map>
#include <set>
#include <vector>

#include "app/framework/cmdtarget.h"

class QMdiArea;
class QAction;
class QLabel;

namespace fw {

class CView;
class CDocument;
class LockKeyWatcher;
struct MenuItem;

// Creation parameters a frame may adjust before its window is made.
struct CREATESTRUCT {
  int x = -1, y = -1;    // -1: the framework's default
  int cx = -1, cy = -1;  // outer size in pixels, -1: default
  unsigned style = 0;
};

inline constexpr unsigned WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr unsigned FWS_ADDTOTITLE = 0x00008000;
inline constexpr unsigned CBRS_ALIGN_ANY = 0xF000;
inline constexpr unsigned TBSTYLE_FLAT = 0x0800;
inline constexpr unsigned CBRS_TOP = 0x2000;
inline constexpr unsigned CBRS_BOTTOM = 0x8000;
inline constexpr unsigned CBRS_GRIPPER = 0x00400000;
inline constexpr unsigned CBRS_TOOLTIPS = 0x0010;
inline constexpr unsigned CBRS_FLYBY = 0x0020;
inline constexpr unsigned CBRS_SIZE_DYNAMIC = 0x0040;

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

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CMDIChildWnd();
  ~CMDIChildWnd() override;

  virtual bool PreCreateWindow(CREATESTRUCT& cs);  // base: true, nothing changed
  CView* GetActiveView() const { return m_view; }
  CDocument* GetActiveDocument() const;
  bool OnCmdMsg(int id, CCmdUI* ui) override;  // view (and its document) first, then this frame

  // Framework use.
  void SetView(CView* view);
  void UpdateTitle();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CView* m_view = nullptr;
};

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
  QStyle* m_menuStyle;  // the menus' style, which lets disabled items show their prompts; a child of this
  int m_cascade = 0;              // the place of the next new child in the cascade
};

}  // namespace fw
