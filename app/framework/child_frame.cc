// SPDX-License-Identifier: Apache-2.0
#include "app/framework/child_frame.h"

#include <QCloseEvent>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/framework/document.h"
#include "app/framework/view.h"

namespace fw {

VORA_MESSAGE_MAP(CMDIChildWnd, CCmdTarget)

CMDIChildWnd::CMDIChildWnd() { setAttribute(Qt::WA_DeleteOnClose); }

CMDIChildWnd::~CMDIChildWnd() {
  // The view goes while this is still a whole frame, so it can leave its document (which may close).
  delete std::exchange(m_view, nullptr);
}

bool CMDIChildWnd::PreCreateWindow(CREATESTRUCT&) { return true; }

CDocument* CMDIChildWnd::GetActiveDocument() const { return m_view != nullptr ? m_view->GetDocument() : nullptr; }

bool CMDIChildWnd::OnCmdMsg(int id, CCmdUI* ui) {
  if (m_view != nullptr && m_view->OnCmdMsg(id, ui)) return true;
  return DispatchOwn(id, ui);
}

void CMDIChildWnd::SetView(CView* view) {
  m_view = view;
  setWidget(view);
}

void CMDIChildWnd::UpdateTitle() {
  CDocument* document = GetActiveDocument();
  if (document == nullptr) return;
  QString title = document->GetTitle();
  const std::vector<CView*>& views = document->views();
  if (views.size() > 1) {  // several windows on one document: "Vora1:1", "Vora1:2"
    auto found = std::find(views.begin(), views.end(), m_view);
    title += QStringLiteral(":%1").arg(found - views.begin() + 1);
  }
  setWindowTitle(title);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
  CDocument* document = GetActiveDocument();
  if (document != nullptr && document->views().size() == 1 && !document->SaveModified()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);  // then deleted (WA_DeleteOnClose); the last view closes the document
}

}  // namespace fw
