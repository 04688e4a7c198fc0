// CMainFrame: the one main window of the multiple-document interface. It carries the menu bar, the
// toolbar (docked at the top, movable to any side or floating) and the status bar (message pane and the
// CAP, NUM and SCRL indicators), and inside it the documents' child frames. Menus, keys, buttons and
// texts come from the resources with id IDR_MAINFRAME (app/resources.h).
#pragma once

#include "app/framework/main_frame.h"
#include "app/framework/status_bar.h"
#include "app/framework/toolbar.h"

class CMainFrame : public fw::CMDIFrameWnd {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CMainFrame();
  ~CMainFrame() override;

  bool PreCreateWindow(fw::CREATESTRUCT& cs) override;
  // Creates the toolbar and the status bar; -1 when either cannot be made, so the frame is not created.
  int OnCreate(const fw::CREATESTRUCT& cs) override;

  const fw::CToolBar& toolBar() const { return m_wndToolBar; }
  const fw::CStatusBar& indicatorBar() const { return m_wndStatusBar; }

 protected:
  fw::CStatusBar m_wndStatusBar;
  fw::CToolBar m_wndToolBar;
};
