#include "app/mainfrm.h"

#include <QtGlobal>
#include <iterator>

#include "app/framework/resources.h"
#include "app/resources.h"

namespace {

// The status bar's panes: the stretching message pane, then the lock-key indicators.
const int indicators[] = {
    fw::ID_SEPARATOR,
    fw::ID_INDICATOR_CAPS,
    fw::ID_INDICATOR_NUM,
    fw::ID_INDICATOR_SCRL,
};

// A failed bar is a fault of the build, not of the user: tell the developer only.
void Trace([[maybe_unused]] const char* text) {
#ifndef NDEBUG
  qDebug("%s", text);
#endif
}

}  // namespace

VORA_MESSAGE_MAP(CMainFrame, fw::CMDIFrameWnd)

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

bool CMainFrame::PreCreateWindow(fw::CREATESTRUCT& cs) { return fw::CMDIFrameWnd::PreCreateWindow(cs); }

int CMainFrame::OnCreate(const fw::CREATESTRUCT& cs) {
  if (fw::CMDIFrameWnd::OnCreate(cs) == -1) return -1;

  // The toolbar's child id is that of the "工具栏(&T)" command, so the standard toggle finds it.
  if (!m_wndToolBar.CreateEx(this, fw::TBSTYLE_FLAT,
                             fw::CBRS_TOP | fw::CBRS_GRIPPER | fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY |
                                 fw::CBRS_SIZE_DYNAMIC,
                             fw::ID_VIEW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
    Trace("Failed to create toolbar\n");
    return -1;
  }

  if (!m_wndStatusBar.Create(this, fw::CBRS_BOTTOM, fw::ID_VIEW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(indicators, static_cast<int>(std::size(indicators)))) {
    Trace("Failed to create status bar\n");
    return -1;
  }

  m_wndToolBar.EnableDocking(fw::CBRS_ALIGN_ANY);
  EnableDocking(fw::CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  return 0;
}
