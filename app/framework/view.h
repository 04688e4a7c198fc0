// Views: the widget of a child frame that shows a document and paints through a CDC.
//
// Painting, printing and print preview go through one routine, OnDraw: the screen, the printer and the
// preview differ only in the device. A view prints in device pixels: what is 556 pixels wide on screen is
// 556 printer pixels wide on paper.
//
// A view routes a command to itself first, then to its document (CCmdTarget::OnCmdMsg).
#pragma once

#include <QAbstractScrollArea>
#include <QSize>

#include "app/framework/cmdtarget.h"

class QPrinter;

namespace fw {

class CDC;
class CDocument;
class CMDIChildWnd;

class CPrintInfo {
 public:
  bool m_bPreview = false;  // print preview rather than printing
  QPrinter* m_printer = nullptr;
  int m_nCurPage = 1;
};

inline constexpr int MM_TEXT = 1;

class CView : public QAbstractScrollArea, public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_document; }
  CMDIChildWnd* GetParentFrame() const;

  // Schedules a full repaint by OnDraw; erase false: no background fill first.
  void Invalidate(bool erase = true);
  // A message box of this view, with a caption.
  int MessageBox(const QString& text, const QString& caption = {}, unsigned style = 0);

  bool OnCmdMsg(int id, CCmdUI* ui) override;

  // Framework use: attaches the document (before OnInitialUpdate).
  void AttachDocument(CDocument* document);
  virtual void OnInitialUpdate();
  // Paints the view on dc (screen, printer or preview).
  virtual void OnDraw(CDC* dc) = 0;
  // Renders the view as the screen would, into any paint device (tests, thumbnails).
  void RenderTo(QPainter& painter);

 protected:
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual bool OnPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnPrint(CDC* dc, CPrintInfo* info);  // base: OnDraw
  // The standard print preparation: the print dialog when printing (through the prompt service);
  // false when the user cancelled.
  bool DoPreparePrinting(CPrintInfo* info);

  // The standard print handlers, for the message maps of derived views.
  void OnFilePrint();
  void OnFilePrintPreview();

  void paintEvent(QPaintEvent* event) override;

 private:
  void PrintTo(QPrinter& printer, CPrintInfo& info);

  CDocument* m_document = nullptr;
};

// A view with a scrollable logical extent: SetScrollSizes(MM_TEXT, total) makes the scroll range
// total - client size in each dimension where the client is smaller, and no scroll bar where it is not.
class CScrollView : public CView {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  void SetScrollSizes(int mapMode, QSize total, QSize page = {}, QSize line = {});
  QSize GetTotalSize() const { return m_total; }
  QPoint GetScrollPosition() const;

 protected:
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;  // translates by the scroll position
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateBars();

  QSize m_total;
  QSize m_page;
  QSize m_line;
};

}  // namespace fw
