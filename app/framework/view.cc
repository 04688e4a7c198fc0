// SPDX-License-Identifier: Apache-2.0
#include "app/framework/view.h"

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/framework/application.h"
#include "app/framework/child_frame.h"
#include "app/framework/dc.h"
#include "app/framework/document.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"

namespace fw {
namespace {

// Implements the document views and their drawing on screen and paper. paintEvent, RenderTo and
// PrintTo each wrap a painter in a CDC, call OnPrepareDC and end in OnDraw. Printing and preview
// both run PrintTo, with CPrintInfo carrying the printer through the overridable steps. Invalidate
// and resizeEvent leave flags that the next paintEvent consumes to decide on the background fill.
// CScrollView keeps its scroll bars in step with the client size and shifts the drawing in
// OnPrepareDC.
QString AppTitle() {
  const std::string_view title = LoadString(AFX_IDS_APP_TITLE);
  return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

}  // namespace

VORA_MESSAGE_MAP(CView, CCmdTarget)

CView::CView() {
  // The background is filled by paintEvent itself, so that Invalidate(false) can leave it as it is.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setBackgroundRole(QPalette::Base);
}

CView::~CView() {
  if (m_document) m_document->RemoveView(this);
}

CMDIChildWnd* CView::GetParentFrame() const {
  for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(widget)) return frame;
  }
  return nullptr;
}

// Each kind of request has its own flag because Qt merges several updates into one paint:
// Invalidate(true) followed by Invalidate(false) must still fill the background.
void CView::Invalidate(bool erase) {
  if (erase)
    m_eraseAsked = true;
  else
    m_keepBackground = true;
  viewport()->update();
}

void CView::EraseBeforeEveryPaint(const QColor& colour) {
  m_eraseAlways = colour;
  viewport()->update();
}

int CView::MessageBox(const QString& text, const QString& caption, unsigned style) {
  return Prompts().MessageBox(this, text, caption.isEmpty() ? AppTitle() : caption, style);
}

bool CView::OnCmdMsg(int id, CCmdUI* ui) {
  if (DispatchOwn(id, ui)) return true;
  return m_document && m_document->OnCmdMsg(id, ui);
}

void CView::AttachDocument(CDocument* document) {
  if (document == m_document) return;
  // The old document lets go of the view while m_document still names it; only then is the new one
  // stored and told.
  if (m_document) m_document->RemoveView(this);
  m_document = document;
  if (m_document) m_document->AddView(this);
}

void CView::OnInitialUpdate() { viewport()->update(); }

void CView::OnUpdate(CView*) { Invalidate(); }

void CView::RenderTo(QPainter& painter) {
  // Saved and restored because OnPrepareDC may move the origin, as CScrollView does, and the
  // caller goes on using this painter.
  painter.save();
  CDC dc(painter, false);
  OnPrepareDC(&dc, nullptr);
  OnDraw(&dc);
  painter.restore();
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

bool CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }

bool CView::DoPreparePrinting(CPrintInfo* info) {
  // The preview shows the pages of the printer as it is; only printing asks which printer.
  if (info->m_bPreview) return true;
  return Prompts().ChoosePrinter(this, *info->m_printer, false);
}

namespace {

// One printer serves the program, so what print setup chose carries over to printing and preview; a view
// with no application object (a test's) prints on a printer of its own.
QPrinter& PrinterOf(std::unique_ptr<QPrinter>& own) {
  // own is filled only when there is no application object, so the caller must keep it alive as
  // long as it uses the returned reference.
  if (CWinApp* app = AfxGetApp()) return app->printer();
  own = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *own;
}

QString CannotWritePrintFile(const QString& path) {
  return QStringLiteral("无法打印：无法写入文件“%1”。").arg(QDir::toNativeSeparators(path));
}

}  // namespace

void CView::OnFilePrint() {
  std::unique_ptr<QPrinter> own;
  QPrinter& printer = PrinterOf(own);
  CPrintInfo info;
  info.m_printer = &printer;
  // Runs before the output format and file name are read, because the print dialog can change
  // both.
  if (!OnPreparePrinting(&info)) return;

  // A PDF file is written beside its target and renamed into place, so that a failed job never leaves a
  // half-written file in place of an existing one.
  const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  if (target.isEmpty()) {
    PrintTo(printer, info);
    return;
  }
  // Made in the target's own directory, so the later rename stays within one file system. Until
  // auto-removal is switched off, each early return deletes the partial file.
  QTemporaryFile partial(target + QStringLiteral(".XXXXXX"));
  if (!partial.open()) {
    MessageBox(CannotWritePrintFile(target), {}, MB_OK | MB_ICONERROR);
    return;
  }
  // Closed but still on disk: the printer opens the file again by its name.
  partial.close();
  // QTemporaryFile creates files that only the owner can read, and the rename would carry that
  // over to the finished PDF.
  partial.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  printer.setOutputFileName(partial.fileName());
  const bool printed = PrintTo(printer, info);
  // Put back whether or not the job succeeded, since the program's shared printer would otherwise
  // keep the temporary name for later jobs.
  printer.setOutputFileName(target);
  if (!printed) return;  // the user has been told
  std::error_code error;
  // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do.
  std::filesystem::rename(QFile::encodeName(partial.fileName()).toStdString(),
                          QFile::encodeName(target).toStdString(), error);
  if (error) {
    MessageBox(CannotWritePrintFile(target), {}, MB_OK | MB_ICONERROR);
    return;
  }
  partial.setAutoRemove(false);
}

void CView::OnFilePrintPreview() {
  std::unique_ptr<QPrinter> own;
  QPrinter& printer = PrinterOf(own);
  CPrintInfo info;
  info.m_bPreview = true;
  info.m_printer = &printer;
  if (!OnPreparePrinting(&info)) return;
  // info is captured by reference, so the paint routine may run only while this call lasts. The
  // preview can hand over a printer other than the one prepared, hence the new m_printer on each
  // run.
  Prompts().ShowPrintPreview(this, printer, [this, &info](QPrinter* target) {
    info.m_printer = target;
    PrintTo(*target, info);
  });
}

bool CView::PrintTo(QPrinter& printer, CPrintInfo& info) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    QString text;
    if (!printer.outputFileName().isEmpty())
      text = CannotWritePrintFile(printer.outputFileName());
    else if (printer.printerName().isEmpty())
      text = QStringLiteral("无法打印：没有可用的打印机。");
    else
      text = QStringLiteral("无法打印：打印机“%1”无法使用。").arg(printer.printerName());
    MessageBox(text, {}, MB_OK | MB_ICONERROR);
    return false;
  }
  // Device pixels throughout: no scaling, so the page shows as many printer pixels as the screen shows
  // screen pixels.
  CDC dc(painter, true);
  info.m_nCurPage = 1;
  OnBeginPrinting(&dc, &info);
  OnPrepareDC(&dc, &info);
  OnPrint(&dc, &info);
  OnEndPrinting(&dc, &info);
  // Ended explicitly, so that a failure to finish the job is noticed and the output is complete
  // before OnFilePrint renames it.
  if (!painter.end()) {
    MessageBox(QStringLiteral("无法打印：打印作业未能完成。"), {}, MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

void CView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // The fill is skipped only if the view has painted before and Invalidate(false) was the only
  // kind of request since. An exposure sets neither flag, so m_keepBackground is false and the
  // background is filled.
  const bool erase = !m_painted || m_eraseAsked || !m_keepBackground;
  m_painted = true;
  // Both flags are reset before OnDraw runs, so an Invalidate made while drawing counts for the
  // next paint.
  m_eraseAsked = false;
  m_keepBackground = false;
  if (m_eraseAlways)
    painter.fillRect(event->rect(), *m_eraseAlways);
  else if (erase)
    painter.fillRect(event->rect(), viewport()->palette().color(viewport()->backgroundRole()));
  CDC dc(painter, false);
  OnPrepareDC(&dc, nullptr);
  OnDraw(&dc);
}

void CView::resizeEvent(QResizeEvent* event) {
  // Needed when Invalidate(false) is already pending: without it, the paint after the resize would
  // leave the background unfilled.
  m_eraseAsked = true;
  QAbstractScrollArea::resizeEvent(event);
}

VORA_MESSAGE_MAP(CScrollView, CView)

void CScrollView::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line) {
  // Another mode only draws a warning; the sizes are still taken, as pixels.
  if (mapMode != MM_TEXT)
    qWarning("SetScrollSizes: mapping mode %d is not supported; MM_TEXT serves", mapMode);
  m_total = total;
  m_page = page;
  m_line = line;
  UpdateBars();
  viewport()->update();
}

QPoint CScrollView::GetScrollPosition() const {
  return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CView::OnPrepareDC(dc, info);
  // With the vertical bar at 120, the document's row 120 lands on the viewport's top row.
  if (!dc->IsPrinting()) dc->painter().translate(-GetScrollPosition());
}

void CScrollView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  // The client size has changed, and the ranges depend on it. setRange also pulls a position
  // beyond the new end back into range.
  UpdateBars();
}

// The whole viewport is repainted, because the new offset takes effect only through OnPrepareDC.
void CScrollView::scrollContentsBy(int, int) { viewport()->update(); }

void CScrollView::UpdateBars() {
  const QSize client = viewport()->size();
  const struct {
    QScrollBar* bar;
    int total, client, page, line;
  } dimensions[] = {
      {horizontalScrollBar(), m_total.width(), client.width(), m_page.width(), m_line.width()},
      {verticalScrollBar(), m_total.height(), client.height(), m_page.height(), m_line.height()},
  };
  // A range of zero hides the bar (Qt::ScrollBarAsNeeded): the bar shows only where the client is smaller.
  for (const auto& d : dimensions) {
    // For a total of 1000 and a client of 400 the range is 0 to 600, so at the far end the last
    // pixel of the content meets the client's edge.
    d.bar->setRange(0, std::max(0, d.total - d.client));
    d.bar->setPageStep(std::max(1, d.page > 0 ? d.page : d.client));
    // Without a line size, a total of 1000 gives steps of 100. A total of 5 gives 5 / 10 = 0,
    // which is raised to 1 so that the arrows still move the view.
    d.bar->setSingleStep(std::max(1, d.line > 0 ? d.line : d.total / 10));
  }
}

}  // namespace fw
