// SPDX-License-Identifier: Apache-2.0
#include "app/framework/document.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "app/framework/application.h"
#include "app/framework/archive.h"
#include "app/framework/child_frame.h"
#include "app/framework/doc_template.h"
#include "app/framework/main_frame.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"
#include "app/framework/view.h"

namespace fw {
namespace {

// Implements a document's life: creation, loading, saving, its list of views and its closing.
// Loading and saving both run through Serialize, which reads from the opened file or writes to a
// memory buffer. The save commands and SaveModified meet in DoSave, which settles the target,
// calls OnSaveDocument and only then takes over the new name. Closing runs through
// OnCloseDocument, from the close command or from RemoveView when the last view leaves. It ends
// with the template destroying the document, so callers must not touch the object afterwards.
QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Qt's error strings are English; the program speaks Chinese, so the reason is named here.
QString ReasonOf(QFileDevice::FileError error, bool writing) {
  // The cases named here read the same in both directions, except a permission error; any other
  // error falls back to a general sentence chosen by writing.
  switch (error) {
    case QFileDevice::PermissionsError:
      return writing ? QStringLiteral("没有写入权限。") : QStringLiteral("没有读取权限。");
    case QFileDevice::ResourceError:
      return QStringLiteral("磁盘空间或系统资源不足。");
    case QFileDevice::WriteError:
      return QStringLiteral("写入失败，磁盘可能已满。");
    case QFileDevice::ReadError:
      return QStringLiteral("读取失败。");
    default:
      return writing ? QStringLiteral("无法写入文件。") : QStringLiteral("无法读取文件。");
  }
}

void ReportSaveFailure(const QString& path, const QString& reason) {
  AfxMessageBox(QStringLiteral("无法保存“%1”：%2").arg(Shown(path), reason), MB_OK | MB_ICONERROR);
}

// Null without an application object or main window; DoSave then passes the dialog a null parent.
QWidget* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->m_pMainWnd : nullptr;
}

}  // namespace

VORA_MESSAGE_MAP(CDocument, CCmdTarget,
                 OnCommand<&CDocument::OnFileSave>(ID_FILE_SAVE),
                 OnCommand<&CDocument::OnFileSaveAs>(ID_FILE_SAVE_AS),
                 OnCommand<&CDocument::OnFileClose>(ID_FILE_CLOSE))

CDocument::~CDocument() {
  // Normally the views have gone first; any left must not point at a dead document.
  for (CView* view : m_views) view->DetachDocument();
}

// With the path cleared, the next save finds m_pathName empty and asks for a file.
bool CDocument::OnNewDocument() {
  m_pathName.clear();
  SetModifiedFlag(false);
  return true;
}

// Does not store the path: the name changes only through SetPathName.
bool CDocument::OnOpenDocument(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    AfxReportOpenFailure(path, QStringLiteral("文件不存在。"));
    return false;
  }
  if (info.isDir()) {
    AfxReportOpenFailure(path, QStringLiteral("这是一个文件夹，不是文件。"));
    return false;
  }
  if (!info.isFile()) {  // a pipe or device could block the window forever
    AfxReportOpenFailure(path, QStringLiteral("这不是普通文件。"));
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    AfxReportOpenFailure(path, ReasonOf(file.error(), false));
    return false;
  }
  CFile archiveFile(file, info.absoluteFilePath());
  CArchive archive(archiveFile, CArchive::load);
  Serialize(archive);
  // Cleared after Serialize, so that changes flagged while loading do not leave a freshly opened
  // document modified.
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnSaveDocument(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) {
    ReportSaveFailure(path, QStringLiteral("这是一个文件夹。"));
    return false;
  }

  // Missing folders are not created: saving to "out/a.raw" fails here unless "out" exists.
  if (!info.absoluteDir().exists()) {
    ReportSaveFailure(path, QStringLiteral("文件夹不存在。"));
    return false;
  }

  // Serialize fills memory first, so the target is not touched until the complete stored form is
  // known.
  QBuffer stored;
  stored.open(QIODevice::WriteOnly);
  CFile archiveFile(stored, info.absoluteFilePath());
  CArchive archive(archiveFile, CArchive::store);
  Serialize(archive);
  const QByteArray& bytes = stored.data();

  // Only an existing file is spared: with no bytes and no file at the path, the code below goes on
  // and creates an empty one.
  if (bytes.isEmpty() && info.exists()) {
    // Nothing to store: the file the user saves over keeps its bytes.
    SetModifiedFlag(false);
    return true;
  }

  QSaveFile file(path);  // writes beside the target and renames it into place on commit
  if (!file.open(QIODevice::WriteOnly)) {
    ReportSaveFailure(path, ReasonOf(file.error(), true));
    return false;
  }
  // A short write skips the commit, so the target keeps its old contents. The reason is reported
  // before cancelWriting, because that call sets an error code itself.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    ReportSaveFailure(path, ReasonOf(file.error(), true));
    file.cancelWriting();
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

// Closes without asking about changes; callers run SaveModified first where the user should
// decide.
void CDocument::OnCloseDocument() {
  // Set before any frame goes: otherwise the last view to leave would make RemoveView call this
  // method again in the middle of the loop below.
  m_closing = true;
  std::vector<CMDIChildWnd*> frames;
  for (CView* view : m_views) {
    CMDIChildWnd* frame = view->GetParentFrame();
    // Two views may share a frame, which must be deleted only once. Collecting the frames first
    // also keeps the deletions, which shrink m_views, out of the loop over it.
    if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end())
      frames.push_back(frame);
  }
  // Each frame takes its view with it, and the view leaves this document's list.
  for (CMDIChildWnd* frame : frames) delete frame;
  if (m_template != nullptr) m_template->RemoveDocument(this);  // destroys this document: nothing after
}

bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  const int answer = AfxMessageBox(QStringLiteral("是否保存对“%1”的更改？").arg(m_title),
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
  // An untitled document has an empty path, so DoSave asks for a file; dismissing that dialog
  // returns false and the document stays open.
  if (answer == IDYES) return DoSave(m_pathName, true);
  return answer == IDNO;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::SetTitle(const QString& title) {
  m_title = title;
  UpdateFrameTitles();
}

// Makes a relative path absolute and takes the title from its last part: "/home/me/a.raw" gives
// "a.raw". The path is stored before SetTitle, so frames refreshing their captions already find
// the new one.
void CDocument::SetPathName(const QString& path, bool addToRecentFiles) {
  const QFileInfo info(path);
  m_pathName = info.absoluteFilePath();
  SetTitle(info.fileName());
  if (addToRecentFiles) {
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_pathName);
  }
}

// A null sender updates every view. OnUpdate must not add or remove views of this document, as
// that would invalidate the loop.
void CDocument::UpdateAllViews(CView* sender) {
  for (CView* view : m_views) {
    if (view != sender) view->OnUpdate(sender);
  }
}

// Null and a view already listed are ignored, so a view appears once and one RemoveView takes it
// out completely.
void CDocument::AddView(CView* view) {
  if (view == nullptr || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  UpdateFrameTitles();
}

void CDocument::RemoveView(CView* view) {
  auto found = std::find(m_views.begin(), m_views.end(), view);
  if (found == m_views.end()) return;
  m_views.erase(found);
  // By now the list is empty, so OnCloseDocument finds no frames to delete and goes straight to
  // the template. During a close begun there, m_closing keeps this branch from running.
  if (m_views.empty() && !m_closing) {
    OnCloseDocument();  // may destroy this document: nothing after
    return;
  }
  UpdateFrameTitles();
}

void CDocument::UpdateFrameTitles() {
  for (CView* view : m_views) {
    if (CMDIChildWnd* frame = view->GetParentFrame()) frame->UpdateTitle();
  }
}

void CDocument::OnFileSave() { DoSave(m_pathName, true); }

// The empty path makes DoSave ask even when the document already has a name.
void CDocument::OnFileSaveAs() { DoSave(QString(), true); }

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();  // destroys this document
}

// Saves to path, or to a file the user picks when path is empty. False means nothing was saved,
// whether through a dismissed dialog or a reported failure, and SaveModified relies on that to
// keep the document open.
bool CDocument::DoSave(const QString& path, bool replaceName) {
  QString target = path;
  if (target.isEmpty()) {
    FileDialogRequest request;
    request.open = false;
    if (m_template != nullptr) request.filter = m_template->FileFilter();
    if (!m_pathName.isEmpty()) {
      request.initialPath = m_pathName;
    } else {
      // An untitled document suggests its title with the type's extension, "Vora1.raw".
      request.initialPath = m_title;
      const QString extension = m_template != nullptr ? m_template->GetDocString(CDocTemplate::filterExt)
                                                      : QString();
      if (!extension.isEmpty() && QFileInfo(m_title).suffix().isEmpty()) request.initialPath += extension;
    }
    const std::optional<QString> chosen = Prompts().ChooseFile(MainWindow(), request);
    if (!chosen || chosen->isEmpty()) return false;
    target = *chosen;
  }
  if (!OnSaveDocument(target)) return false;
  // Renamed only after a successful write, so a failed save as leaves the old path and title in
  // place.
  if (replaceName) SetPathName(target);
  return true;
}

}  // namespace fw
