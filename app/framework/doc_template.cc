// SPDX-License-Identifier: Apache-2.0
#include "app/framework/doc_template.h"

#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QPixmap>
#include <algorithm>

#include "app/framework/application.h"
#include "app/framework/child_frame.h"
#include "app/framework/document.h"
#include "app/framework/main_frame.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"
#include "app/framework/view.h"

namespace fw {

// Builds documents with their frames and views from the three factories, and owns the documents in
// m_documents until they are removed or the template is destroyed. Opening puts the new document
// in that list, has MakeFrame create and attach its window, then fills the document, and only then
// lets InitialUpdateFrame update the view and show the frame. CreateNewFrame runs the same two
// window steps for a document that already exists. Captions, untitled names and file filters come
// from one string resource, split on demand.
CDocTemplate::CDocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_resourceId(resourceId),
      m_makeDocument(std::move(document)),
      m_makeFrame(std::move(frame)),
      m_makeView(std::move(view)) {}

CDocTemplate::~CDocTemplate() {
  // Close what is still open while the template can still be asked; the documents then go with the list.
  std::vector<std::unique_ptr<CDocument>> documents = std::move(m_documents);
  // With the member list empty, a RemoveDocument call made while a document closes finds nothing,
  // so the loop's own vector stays unchanged and no document is destroyed twice.
  m_documents.clear();
  for (const auto& document : documents) {
    document->SetDocTemplate(nullptr);
    document->OnCloseDocument();
  }
}

QString CDocTemplate::GetDocString(DocStringIndex index) const {
  const QStringList fields = QString::fromUtf8(LoadString(m_resourceId)).split(QLatin1Char('\n'));
  // value() gives an empty string for an index past the end, so a missing or short resource reads
  // as empty fields.
  return fields.value(index);
}

// With name "RAW" and extension "raw" the pattern becomes "*.raw" and the result "RAW (*.raw)".
// Without an extension the name is returned alone, even if empty.
QString CDocTemplate::FileFilter() const {
  const QString name = GetDocString(filterName);
  QString extension = GetDocString(filterExt);
  if (extension.isEmpty()) return name;
  if (!extension.startsWith(QLatin1Char('.'))) extension.prepend(QLatin1Char('.'));
  const QString pattern = QLatin1Char('*') + extension;
  // The name usually shows the pattern already ("RAW文件 (*.raw)"), which is Qt's filter form as it is.
  if (name.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))) return name;
  if (name.isEmpty()) return pattern;
  return QStringLiteral("%1 (%2)").arg(name, pattern);
}

CDocument* CDocTemplate::OpenDocumentFile(const QString& path) {
  std::unique_ptr<CDocument> made = m_makeDocument ? m_makeDocument() : nullptr;
  if (!made) {
    AfxMessageBox(QStringLiteral("无法创建文档。"), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  CDocument* document = made.get();
  document->SetDocTemplate(this);
  // Moving the owner leaves the raw pointer valid, and the document must be listed for
  // RemoveDocument to destroy it below.
  m_documents.push_back(std::move(made));

  CMDIChildWnd* frame = MakeFrame(*document);
  if (frame == nullptr) {
    AfxMessageBox(QStringLiteral("无法创建文档窗口。"), MB_OK | MB_ICONERROR);
    RemoveDocument(document);
    return nullptr;
  }

  bool ready;
  if (path.isEmpty()) {
    QString base = GetDocString(fileNewName);
    if (base.isEmpty()) base = QStringLiteral("无标题");
    // The title is set before OnNewDocument runs, so the number is only tentative: with a count of
    // 0 it is 1, and stays 1 for the next try if this one is refused.
    document->SetTitle(base + QString::number(m_untitledCount + 1));
    ready = document->OnNewDocument();
    if (ready) ++m_untitledCount;  // a refused document does not use up its number
  } else {
    ready = document->OnOpenDocument(path);  // reports its own failure
    if (ready) document->SetPathName(path);
  }
  if (!ready) {
    document->OnCloseDocument();  // takes the frame and the view, and destroys the document
    return nullptr;
  }
  InitialUpdateFrame(*frame);
  return document;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument& document) {
  CMDIChildWnd* frame = MakeFrame(document);
  if (frame == nullptr) {
    AfxMessageBox(QStringLiteral("无法创建新窗口。"), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  InitialUpdateFrame(*frame);
  return frame;
}

// Every failure return comes before the frame joins the main frame and before the view is attached
// to the document, so deleting the frame is the only cleanup here.
CMDIChildWnd* CDocTemplate::MakeFrame(CDocument& document) {
  CMDIChildWnd* frame = m_makeFrame ? m_makeFrame() : nullptr;
  if (frame == nullptr) return nullptr;
  CREATESTRUCT cs;
  if (!frame->PreCreateWindow(cs)) {
    delete frame;
    return nullptr;
  }
  CView* view = m_makeView ? m_makeView() : nullptr;
  if (view == nullptr) {
    delete frame;
    return nullptr;
  }
  frame->SetView(view);
  if (const IconResource* icon = FindIcon(m_resourceId)) {
    QIcon shown;
    if (!icon->largeXpm.empty()) shown.addPixmap(QPixmap(icon->largeXpm.data()));
    if (!icon->smallXpm.empty()) shown.addPixmap(QPixmap(icon->smallXpm.data()));
    frame->setWindowIcon(shown);
  }
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd != nullptr) {
    app->m_pMainWnd->AddChild(frame, cs);
  } else if (cs.cx > 0 && cs.cy > 0) {
    frame->resize(cs.cx, cs.cy);  // a frame without a main frame (tests) still takes its size
  }
  view->AttachDocument(&document);
  frame->UpdateTitle();
  return frame;
}

// Runs after the document is filled, so the view's first update sees its content. A frame outside
// an MDI area is shown without being activated.
void CDocTemplate::InitialUpdateFrame(CMDIChildWnd& frame) {
  if (CView* view = frame.GetActiveView()) view->OnInitialUpdate();
  frame.show();
  if (QMdiArea* area = frame.mdiArea()) area->setActiveSubWindow(&frame);
  if (CView* view = frame.GetActiveView()) view->setFocus();
}

CDocument* CDocTemplate::FindDocument(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  const QFileInfo wanted(path);
  for (const auto& document : m_documents) {
    // Untitled documents have no path and are skipped. Comparing QFileInfo objects rather than
    // strings lets a relative and an absolute path to one existing file match.
    if (!document->GetPathName().isEmpty() && QFileInfo(document->GetPathName()) == wanted)
      return document.get();
  }
  return nullptr;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  auto found = std::find_if(m_documents.begin(), m_documents.end(),
                            [document](const auto& owned) { return owned.get() == document; });
  if (found == m_documents.end()) return;
  // Out of the list before it is destroyed, so its destructor sees a consistent template.
  std::unique_ptr<CDocument> leaving = std::move(*found);
  // Erases only the emptied slot; the document itself dies when leaving goes out of scope, after
  // which callers' pointers to it dangle.
  m_documents.erase(found);
}

}  // namespace fw
