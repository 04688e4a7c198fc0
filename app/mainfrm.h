// SPDX-License-Identifier: Apache-2.0
// CMainFrame: the one main window of the multiple-document interface. It carries the menu bar, the
// toolbar (docked at the top, movable to any side or floating) and the status bar (message pane, the
// progress of a running estimation, the active window's zoom, and the CAP, NUM and SCRL indicators), and
// inside it the documents' child frames. Menus, keys, buttons and texts come from the resources with id
// IDR_MAINFRAME (app/resources.h).
#pragma once

#include <QList>
#include <optional>
#include <map>

#include "app/framework/main_frame.h"
#include "app/framework/status_bar.h"
#include "app/framework/toolbar.h"
#include "app/status_panes.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class StereoWorker;

class CMainFrame : public fw::CMDIFrameWnd, public StatusPanes {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CMainFrame();
  ~CMainFrame() override;

  bool PreCreateWindow(fw::CREATESTRUCT& cs) override;
  // Creates the toolbar and the status bar; -1 when either cannot be made, so the frame is not created.
  int OnCreate(const fw::CREATESTRUCT& cs) override;

  const fw::CToolBar& toolBar() const { return m_wndToolBar; }
  const fw::CStatusBar& indicatorBar() const { return m_wndStatusBar; }

  // The zoom pane: "缩放 100%" for the active document window, empty without one.
  void ShowZoom(std::optional<double> zoom) override;
  QLabel* zoomPane() const { return m_zoomPane; }
  // The pixel readout in the message pane; an empty text brings the idle text back.
  void ShowReadout(const QString& text) override;
  // Shows the progress indication while a run of worker lasts longer than about 100 ms: the share of
  // block rows done, and a cancel button that stops every run going (each document keeps what it had).
  void Track(StereoWorker& worker);
  QProgressBar* progress() const { return m_progress; }
  QLabel* progressText() const { return m_progressText; }
  QToolButton* cancelButton() const { return m_cancel; }

  // The window list that the 窗口 menu shows below its items, as it is now: one entry per document
  // window in the order they were opened, "&1 title" to "&9 title", then without a number; the active one
  // checked. Rebuilt whenever the menu opens.
  QList<QAction*> WindowListActions() const;
  // Cascades the document windows one title bar apart, each as large as the workspace allows after the
  // steps before it, at least two thirds of it (Qt's own cascade shrinks them to a fixed small size).
  void CascadeWindows();

 protected:
  void OnWindowCascade();
  void OnCloseActive();
  void OnUpdateNeedsChild(fw::CCmdUI& ui);

  fw::CStatusBar m_wndStatusBar;
  fw::CToolBar m_wndToolBar;

 private:
  void ShowActiveZoom();
  void BindWindowKeys();
  void FollowWindowMenu();
  void TakeCloseKeys();
  void FillWindowList(QMenu* menu);
  void UpdateProgress();

  QLabel* m_zoomPane = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_progressText = nullptr;
  QToolButton* m_cancel = nullptr;
  QTimer* m_progressDelay = nullptr;
  struct Share {
    qint64 done = 0, total = 0;
  };
  std::map<StereoWorker*, Share> m_busy;
  QList<QAction*> m_windowList;  // the entries FillWindowList added last
};
