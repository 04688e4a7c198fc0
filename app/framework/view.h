// SPDX-License-Identifier: Apache-2.0
// Views: the widget of a child frame that shows a document and paints through a CDC.
//
// Painting, printing and print preview go through one routine, OnDraw: the screen, the printer and the
// preview differ only in the device. A view prints in device pixels: what is 556 pixels wide on screen is
// 556 printer pixels wide on paper.
//
// A view routes a command to itself first, then to its document (CCmdTarget::OnCmdMsg).
//
// Printing (OnFilePrint): OnPreparePrinting (whose standard form, DoPreparePrinting, shows the print
// dialog; false ends the job), then on the printer OnBeginPrinting, OnPrepareDC, OnPrint (OnDraw) and
// OnEndPrinting, one page. Print preview (OnFilePrintPreview) runs the same routine on the preview's
// printer, with CPrintInfo::m_bPreview set. A printer that cannot be opened (an output file that cannot be
// written, a printer that is gone) is reported in a message box of the view.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QSize>
#include <optional>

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

  // Schedules a full repaint by OnDraw; erase false: no background fill first (the pixels OnDraw does not
  // paint keep what they showed). Other repaints (exposure, scrolling, resizing) fill the background.
  void Invalidate(bool erase = true);
  // From now on every paint on screen first fills the view with colour, a repaint asked with
  // Invalidate(false) included; printing, print preview and RenderTo are not filled. For a view whose
  // OnDraw draws anti-aliased text, which drawn again over itself would darken and thicken.
  void EraseBeforeEveryPaint(const QColor& colour);
  // A message box of this view, with a caption (empty: the application's title, AFX_IDS_APP_TITLE).
  int MessageBox(const QString& text, const QString& caption = {}, unsigned style = 0);

  bool OnCmdMsg(int id, CCmdUI* ui) override;

  // Framework use: attaches the document (before OnInitialUpdate), registering the view with it; a view
  // destroyed while attached removes itself from its document. A document that goes first calls
  // DetachDocument on its views.
  void AttachDocument(CDocument* document);
  void DetachDocument() { m_document = nullptr; }
  virtual void OnInitialUpdate();
  // The document has changed (CDocument::UpdateAllViews); base: Invalidate().
  virtual void OnUpdate(CView* sender);
  // Paints the view on dc (screen, printer or preview).
  virtual void OnDraw(CDC* dc) = 0;
  // Renders the view as the screen would, into any paint device (tests, thumbnails): OnPrepareDC (with
  // the scroll offset) and OnDraw on painter, no background fill.
  void RenderTo(QPainter& painter);

  // The standard print handlers, for the message maps of derived views:
  //   fw::OnCommand<&CVoraView::OnFilePrint>(fw::ID_FILE_PRINT)
  void OnFilePrint();
  void OnFilePrintPreview();

 protected:
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual bool OnPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnPrint(CDC* dc, CPrintInfo* info);  // base: OnDraw
  // The standard print preparation: the print dialog when printing (through the prompt service);
  // false when the user cancelled.
  bool DoPreparePrinting(CPrintInfo* info);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool PrintTo(QPrinter& printer, CPrintInfo& info);  // false: failed, and the user has been told

  CDocument* m_document = nullptr;
  // Whether the next paint fills the background: yes unless the only repaints asked since the last one
  // were Invalidate(false); always for the first paint and after a resize.
  bool m_painted = false;
  bool m_keepBackground = false;
  bool m_eraseAsked = false;
  std::optional<QColor> m_eraseAlways;  // EraseBeforeEveryPaint's colour
};

// A view with a scrollable logical extent: SetScrollSizes(MM_TEXT, total) makes the scroll range
// total - client size in each dimension where the client is smaller, and no scroll bar where it is not.
// The steps: page (default: the client size) and line (default: a tenth of total), at least 1 pixel.
// Only MM_TEXT is supported. On screen the painting is moved by the scroll position; on paper it is not.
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
