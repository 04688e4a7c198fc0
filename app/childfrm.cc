// SPDX-License-Identifier: Apache-2.0
#include "app/childfrm.h"

// Sets a fixed opening size for each document child window before the framework creates it.
VORA_MESSAGE_MAP(CChildFrame, fw::CMDIChildWnd)

CChildFrame::CChildFrame() = default;
CChildFrame::~CChildFrame() = default;

bool CChildFrame::PreCreateWindow(fw::CREATESTRUCT& cs) {
  cs.cx = kWidth;
  cs.cy = kHeight;
  return fw::CMDIChildWnd::PreCreateWindow(cs);
}
