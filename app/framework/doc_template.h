// SPDX-License-Identifier: Apache-2.0
// A multiple-document template: the resource id (menu, icon, document string) and how to make a
// document, its child frame and its view.
//
// The document string (string resource with the template's id) has seven fields separated by "\n":
// window title, document name, base of new untitled names, filter name, filter extension, file type id,
// file type name. New untitled documents are named base + 1, base + 2, ... ("Vora1", "Vora2").
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace fw {

class CDocument;
class CMDIChildWnd;
class CView;

class CDocTemplate {
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  using FrameFactory = std::function<CMDIChildWnd*()>;  // parented later to the main frame's MDI area
  using ViewFactory = std::function<CView*()>;

  CDocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
  virtual ~CDocTemplate();

  int resourceId() const { return m_resourceId; }
  QString GetDocString(DocStringIndex index) const;
  // The Qt filter of open and save dialogs: "RAW文件 (*.raw)".
  QString FileFilter() const;

  // A new untitled document in a new frame, or the file at path loaded into one (empty path: new). Null
  // when the document refused (OnNewDocument or OnOpenDocument false); what was made is destroyed then.
  CDocument* OpenDocumentFile(const QString& path);
  // Another frame and view on document (the new-window command).
  CMDIChildWnd* CreateNewFrame(CDocument& document);

  const std::vector<std::unique_ptr<CDocument>>& documents() const { return m_documents; }
  CDocument* FindDocument(const QString& path) const;  // an open document of that file
  void RemoveDocument(CDocument* document);             // destroys it

 private:
  int m_resourceId;
  DocumentFactory m_makeDocument;
  FrameFactory m_makeFrame;
  ViewFactory m_makeView;
  // A frame with its view attached to document, placed in the main frame but not shown yet.
  CMDIChildWnd* MakeFrame(CDocument& document);
  // The view's OnInitialUpdate, then the frame shown and activated.
  void InitialUpdateFrame(CMDIChildWnd& frame);

  std::vector<std::unique_ptr<CDocument>> m_documents;
  int m_untitledCount = 0;
};

// The template of the program's documents, creating each part by class:
//   CMultiDocTemplate::Make<CVoraDoc, CChildFrame, CVoraView>(IDR_VoraTYPE)
class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;

  template <class Doc, class Frame, class View>
  static std::unique_ptr<CMultiDocTemplate> Make(int resourceId) {
    return std::make_unique<CMultiDocTemplate>(
        resourceId, [] { return std::unique_ptr<CDocument>(std::make_unique<Doc>()); },
        []() -> CMDIChildWnd* { return new Frame(); }, []() -> CView* { return new View(); });
  }
};

}  // namespace fw
