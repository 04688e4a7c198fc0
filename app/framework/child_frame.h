// SPDX-License-Identifier: Apache-2.0
// CMDIChildWnd: the frame of one view inside the main frame's workspace. It routes a command to its view
// (and through the view to its document) first, then to itself; closing the last window on a modified
// document asks to save it first.
#pragma once

#include <QMdiSubWindow>

#include "app/framework/cmdtarget.h"
#include "app/framework/window_styles.h"

namespace fw {

class CView;
class CDocument;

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

}  // namespace fw
