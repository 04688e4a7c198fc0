// SPDX-License-Identifier: Apache-2.0
// Documents and their views.
//
// A document is made by its template (doc_template.h) with its first frame and view. It is closed when
// its last view closes. Opening a file: the file is opened read-only and handed to Serialize as a loading
// archive; saving: Serialize writes into a storing archive in memory, and the bytes go to a file beside
// the target that is then renamed into place, so an existing file is replaced whole or not at all. A save
// whose archive holds no bytes leaves an existing file exactly as it was: an empty stored form never
// empties a file the user saves over.
//
// Failures (a file that is missing, a folder, unreadable, or cannot be written) are reported with
// AfxMessageBox, naming the file; the operation then returns false and changes nothing.
#pragma once

#include <QString>
#include <vector>

#include "app/framework/cmdtarget.h"

namespace fw {

class CArchive;
class CView;
class CDocTemplate;

class CDocument : public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CDocument() = default;
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  virtual bool OnNewDocument();                  // base: clears path and modified flag; true
  virtual bool OnOpenDocument(const QString& path);
  virtual bool OnSaveDocument(const QString& path);
  virtual void OnCloseDocument();                // closes every view's frame, then the document goes
  // Asks whether to save a modified document before it closes: true when it may close (saved, or the
  // user chose not to save), false when the user cancelled or the save failed. Unmodified: true.
  virtual bool SaveModified();
  virtual void Serialize(CArchive& ar);          // base: nothing

  const QString& GetTitle() const { return m_title; }
  void SetTitle(const QString& title);           // updates every frame's caption
  const QString& GetPathName() const { return m_pathName; }
  void SetPathName(const QString& path, bool addToRecentFiles = true);  // also sets the title
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  const std::vector<CView*>& views() const { return m_views; }
  // Tells every view except sender that the document changed (CView::OnUpdate: a repaint by default).
  void UpdateAllViews(CView* sender);
  CDocTemplate* GetDocTemplate() const { return m_template; }

  // Framework use: views attach and detach themselves; the template sets itself.
  void AddView(CView* view);
  void RemoveView(CView* view);
  void SetDocTemplate(CDocTemplate* docTemplate) { m_template = docTemplate; }

 protected:
  // Standard handlers of the document's commands: save and save as.
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileClose();
  bool DoSave(const QString& path, bool replaceName);

 private:
  QString m_title;
  QString m_pathName;
  bool m_modified = false;
  void UpdateFrameTitles();

  std::vector<CView*> m_views;
  CDocTemplate* m_template = nullptr;
  bool m_closing = false;  // frames are going: a view leaving no longer closes the document
};

}  // namespace fw
