// SPDX-License-Identifier: Apache-2.0
// CChildFrame: the frame of one view of one document inside the main frame. The document template
// makes one for each new or opened document and for each further window on a document.
#pragma once

#include "app/framework/child_frame.h"

class CChildFrame : public fw::CMDIChildWnd {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CChildFrame();
  ~CChildFrame() override;

  // Every child frame opens 700 x 700 pixels (outer size), room for the view's 556 x 556 grid.
  bool PreCreateWindow(fw::CREATESTRUCT& cs) override;

  static constexpr int kWidth = 700;
  static constexpr int kHeight = 700;
};
