// SPDX-License-Identifier: Apache-2.0
#include "app/voraview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWheelEvent>
#include <array>
#include <cassert>
#include <cmath>
#include <filesystem>

#include "app/framework/application.h"
#include "app/framework/dc.h"
#include "app/framework/doc_template.h"
#include "app/framework/file_dialog.h"
#include "app/framework/main_frame.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"
#include "app/cloud_window.h"
#include "app/colour_choice.h"
#include "app/colour_range_dlg.h"
#include "app/dialog_rows.h"
#include "app/grid_geometry.h"
#include "app/grid_painter.h"
#include "app/image_files.h"
#include "app/pane_export.h"
#include "app/measures_window.h"
#include "app/synthesis_window.h"
#include "app/messages.h"
#include "app/paradlg.h"
#include "app/readout.h"
#include "app/resources.h"
#include "app/stereo_run.h"
#include "app/truthdlg.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/evaluate.h"
#include "imaging/image_store.h"
#include "app/voradoc.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/int_matrix.h"
#include "imaging/psnr.h"
#include "imageio/raw_file.h"

namespace {

// Paints a document's planes as a 2 x 2 grid and turns menu commands, wheel, pointer and context
// menu into zooming, exports, PSNR measures and further windows. The images, the run and the
// colouring stay in the document, which handlers ask for afresh; the view itself keeps the zoom,
// the pointer position, the size last shown and the originals picked for PSNR. A null run()
// selects the 256 x 256 planes, a non-null one the run's images and the legend. Document changes
// arrive through OnUpdate, which settles zoom and scroll range before the base class continues.
constexpr QSize kScrollSize{100, 100};

// Both directions use QFile's file-name encoding, so a name outside ASCII survives the round trip.
// FromPath hands c_str() to decodeName as char text, which presumes a platform whose native path
// characters are char.
std::filesystem::path ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

using vora::ColourMap;

// Null when there is no application, no main window yet, or a main window of another type. Callers
// test for it, and Panes() passes the null on through its own cast.
fw::CMDIFrameWnd* MainFrame() {
  fw::CWinApp* app = fw::AfxGetApp();
  return app != nullptr ? dynamic_cast<fw::CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
}

// The main window's status panes, where it has them.
StatusPanes* Panes() { return dynamic_cast<StatusPanes*>(MainFrame()); }

}  // namespace

// An entry with a second handler also sets the command's enabled or checked state. The colour
// entries instantiate one template pair per map, with the enumerator passed as an int because the
// template parameter is an int. Both print commands share one handler.
VORA_MESSAGE_MAP(CVoraView, fw::CScrollView,
                 fw::OnCommand<&CVoraView::OnSelectInput>(ID_SELECT_INPUT),
                 fw::OnCommand<&CVoraView::OnGetPsnr>(ID_GET_PSNR),
                 fw::OnCommand<&CVoraView::OnPsnrOriginal>(ID_PSNR_ORIGINAL),
                 fw::OnCommand<&CVoraView::OnFilePrint>(fw::ID_FILE_PRINT),
                 fw::OnCommand<&CVoraView::OnFilePrint>(fw::ID_FILE_PRINT_DIRECT),
                 fw::OnCommand<&CVoraView::OnFilePrintPreview>(fw::ID_FILE_PRINT_PREVIEW),
                 fw::OnCommand<&CVoraView::OnZoomIn>(ID_VIEW_ZOOM_IN),
                 fw::OnCommand<&CVoraView::OnZoomOut>(ID_VIEW_ZOOM_OUT),
                 fw::OnCommand<&CVoraView::OnZoomActual>(ID_VIEW_ZOOM_ACTUAL),
                 fw::OnCommand<&CVoraView::OnZoomFit, &CVoraView::OnUpdateZoomFit>(ID_VIEW_ZOOM_FIT),
                 fw::OnCommand<&CVoraView::OnColour<int(ColourMap::kGrey)>,
                               &CVoraView::OnUpdateColour<int(ColourMap::kGrey)>>(ID_COLOUR_GREY),
                 fw::OnCommand<&CVoraView::OnColour<int(ColourMap::kKitti)>,
                               &CVoraView::OnUpdateColour<int(ColourMap::kKitti)>>(ID_COLOUR_KITTI),
                 fw::OnCommand<&CVoraView::OnColour<int(ColourMap::kTurbo)>,
                               &CVoraView::OnUpdateColour<int(ColourMap::kTurbo)>>(ID_COLOUR_TURBO),
                 fw::OnCommand<&CVoraView::OnColour<int(ColourMap::kJet)>,
                               &CVoraView::OnUpdateColour<int(ColourMap::kJet)>>(ID_COLOUR_JET),
                 fw::OnCommand<&CVoraView::OnExportPane<0>>(ID_EXPORT_PANE_RIGHT),
                 fw::OnCommand<&CVoraView::OnExportPane<1>>(ID_EXPORT_PANE_LEFT),
                 fw::OnCommand<&CVoraView::OnExportPane<2>>(ID_EXPORT_PANE_DISPARITY),
                 fw::OnCommand<&CVoraView::OnExportPane<3>>(ID_EXPORT_PANE_IVR),
                 fw::OnCommand<&CVoraView::OnExportDisparity, &CVoraView::OnUpdateNeedsRun>(ID_EXPORT_DISPARITY),
                 fw::OnCommand<&CVoraView::OnEditCopy, &CVoraView::OnUpdateNeedsRun>(fw::ID_EDIT_COPY),
                 fw::OnCommand<&CVoraView::OnCompareTruth>(ID_COMPARE_TRUTH),
                 fw::OnCommand<&CVoraView::OnViewSynthesis>(ID_VIEW_SYNTHESIS))

// The captions are anti-aliased, so a repaint that drew them again over the last one would thicken
// them; on screen the view is white under every paint instead. Paper is not filled. The pointer is
// followed for the readout.
CVoraView::CVoraView() {
  EraseBeforeEveryPaint(Qt::white);
  // Without tracking, Qt delivers move events only while a mouse button is held, and the readout
  // would stand still.
  viewport()->setMouseTracking(true);
}

CVoraView::~CVoraView() = default;

// The cast itself is unchecked; the assertion guards it in debug builds only. Call this only while
// a CVoraDoc is attached. OnCmdMsg, which accepts having none, asks the base class instead.
CVoraDoc* CVoraView::GetDocument() const {
  assert(dynamic_cast<CVoraDoc*>(fw::CScrollView::GetDocument()) != nullptr);
  return static_cast<CVoraDoc*>(fw::CScrollView::GetDocument());
}

void CVoraView::OnInitialUpdate() {
  fw::CScrollView::OnInitialUpdate();
  FollowImageSize();
}

// Two ways to paint: the seed grid goes out pixel for pixel at its fixed positions, and everything
// else is gathered into a GridPicture that PaintGrid draws at the current zoom. ShowsSeedGrid
// chooses here as it does for the scroll range, so the two stay in step.
void CVoraView::OnDraw(fw::CDC* dc) {
  CVoraDoc* document = GetDocument();
  if (ShowsSeedGrid()) {
    // The captions go out before any image. Captions 3 and 4 start at y = 280 and the lower images
    // at y = 300, so text taller than 20 units is covered by the image painted after it.
    for (const GridCell& cell : kGrid)
      dc->TextOut(cell.captionX, cell.captionY, QString::fromLatin1(cell.caption));
    for (const GridCell& cell : kGrid) {
      const vora::ConstPlaneSpan plane = document->m_store.plane(cell.plane);
      dc->SetGreyPixels(cell.x, cell.y, plane.data(), vora::IMAGE_SIDE, vora::IMAGE_SIDE, vora::IMAGE_SIDE);
    }
    return;
  }
  const StereoRun* run = document->run();
  GridPicture picture;
  picture.image = document->ImageSize();
  picture.zoom = m_zoom;
  for (const GridCell& cell : kGrid) {
    // Captions and images are indexed by the plane's enum value, not by the position in kGrid, so
    // reordering kGrid cannot pair an image with the wrong caption.
    const auto pane = std::size_t(cell.plane);
    picture.captions[pane] = QString::fromLatin1(cell.caption);
    const std::uint8_t* data =
        run != nullptr ? run->plane(cell.plane) : document->m_store.plane(cell.plane).data();
    picture.panes[pane] = GreyImageOf(data, picture.image);
  }
  // Declared outside the branch because picture keeps a pointer to it, which must stay valid until
  // PaintGrid has returned. Without a run the pointer is left unset.
  GridLegend legend;
  if (run != nullptr) {
    legend.map = document->colourMap();
    legend.span = document->colourRange();
    legend.range = run->range;
    legend.summary = RunSummaryText(*run);
    legend.holes = RunHolesText(*run, legend.map);
    if (run->invalidPixels > 0) legend.holeColour = vora::InvalidColour(legend.map);
    // The grey plane chosen in the loop stays only if the map is grey and the run has no invalid
    // pixels. With the grey map and 12 invalid pixels the coloured image replaces it, so that the
    // holes show. PaneImage repeats this condition; change both together, or exports stop matching
    // the screen.
    if (legend.map != ColourMap::kGrey || run->invalidPixels > 0)
      picture.panes[std::size_t(vora::PlaneStore::kDisparity)] = ColourImageOf(document->ColouredDisparity(legend.map));
    picture.legend = &legend;
  }
  // What the device shows, in grid coordinates: the part to repaint (the whole page when printing).
  QPainter& painter = dc->painter();
  const QRect device(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()));
  // The inverse transform turns the device's rectangle into grid coordinates: with a painter
  // translated by (-100, -50), the part to paint starts at (100, 50).
  PaintGrid(*dc, picture, painter.transform().inverted().mapRect(device));
}

// Size and zoom are settled first, so the base class already works with the new scroll range. The
// readout comes last, because the pixel under a resting pointer may now hold other values.
void CVoraView::OnUpdate(fw::CView* sender) {
  FollowImageSize();
  fw::CScrollView::OnUpdate(sender);
  // The document's content changed: what its commands may do changes with it, now, not at the next menu.
  if (fw::CMDIFrameWnd* frame = MainFrame()) frame->UpdateCommandUI();
  ShowReadoutAtPointer();
}

void CVoraView::ShowReadoutAtPointer() {
  // leaveEvent stores (-1, -1), so a negative x means that the pointer is not over the viewport
  // and there is nothing to read.
  if (m_pointer.x() < 0) return;
  if (StatusPanes* panes = Panes()) panes->ShowReadout(ReadoutAt(m_pointer));
}

void CVoraView::scrollContentsBy(int dx, int dy) {
  fw::CScrollView::scrollContentsBy(dx, dy);
  ShowReadoutAtPointer();  // a wheel scroll moves the pixels under a pointer that stays still
}

// Brings zoom and scroll range into line with the document's present images. While the size stays
// the same, a zoom set by the user is kept.
void CVoraView::FollowImageSize() {
  // A run may bring another size: the scroll range and a fitted zoom follow it. Images of a new size open
  // so that the whole grid is in view: fitted when it does not fit at 100 %, else at the largest zoom step
  // that still fits (a small pair is not left a few pixels wide).
  const CVoraDoc* document = GetDocument();
  const bool legend = document->run() != nullptr;
  if (document->ImageSize() != m_shownSize) {
    // Decided afresh for each new size: a window fitted for a large pair opens a small one at a step.
    m_shownSize = document->ImageSize();
    const double fit = grid::FitZoom(viewport()->size(), m_shownSize, legend);
    // A fit of 0.4 opens the window fitted at 0.4. A fit of 2.7 leaves it unfitted, at the largest
    // step not above 2.7. A fit of exactly 1.0 counts as fitting at 100 % and is not tied to the
    // window's size.
    m_fitted = fit < 1.0;
    if (!m_fitted) m_zoom = grid::StepAtOrBelow(fit);
  }
  // Computed again even for an unchanged size: a run that comes or goes adds or removes the
  // legend, and with it the room left for the grid.
  if (m_fitted) m_zoom = grid::FitZoom(viewport()->size(), m_shownSize, legend);
  if (ShowsSeedGrid())
    SetScrollSizes(fw::MM_TEXT, kScrollSize);
  else
    UpdateScrollSizes();
  ShowZoom();
}

bool CVoraView::OnCmdMsg(int id, fw::CCmdUI* ui) {
  // The 256 x 256 road has no copy: there the command stays unhandled, so that it is disabled.
  const auto* document = dynamic_cast<const CVoraDoc*>(fw::CScrollView::GetDocument());
  if (id == fw::ID_EDIT_COPY && (document == nullptr || document->run() == nullptr)) return false;
  return fw::CScrollView::OnCmdMsg(id, ui);
}

// The exact comparison works because 100 % is reached through the literal 1.0, from the initial
// value or OnZoomActual. Any zoom beside it, however close, takes the PaintGrid path.
bool CVoraView::ShowsSeedGrid() const {
  const CVoraDoc* document = GetDocument();
  return document->run() == nullptr && m_zoom == 1.0;
}

void CVoraView::UpdateScrollSizes() {
  const CVoraDoc* document = GetDocument();
  SetScrollSizes(fw::MM_TEXT, grid::ScrollExtent(document->ImageSize(), m_zoom, document->run() != nullptr));
}

// The status bar belongs to the main frame and is shared by all windows. Only the active view
// writes to it; otherwise an update reaching a window in the background would replace the zoom of
// the one in use.
void CVoraView::ShowZoom() const {
  fw::CMDIFrameWnd* frame = MainFrame();
  fw::CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
  StatusPanes* panes = Panes();
  if (panes != nullptr && child != nullptr && child->GetActiveView() == this) panes->ShowZoom(m_zoom);
}

// Finds the grid point under the anchor, maps it to its place at the new zoom, and scrolls until
// it lies under the anchor again. With a scroll position of 100 and an anchor at 50 the point is
// at 150; if it maps to 300, the bar goes to 250.
void CVoraView::ZoomAround(double zoom, QPointF anchor) {
  const double to = grid::ClampZoom(zoom);
  const QSize image = GetDocument()->ImageSize();
  const QPointF before = QPointF(GetScrollPosition()) + anchor;
  // Needs the old zoom as well as the new one, so it must run before m_zoom is overwritten.
  const QPointF after = grid::MapAcrossZoom(before, image, m_zoom, to);
  m_fitted = false;
  m_zoom = to;
  if (ShowsSeedGrid())
    SetScrollSizes(fw::MM_TEXT, kScrollSize);
  else
    UpdateScrollSizes();
  // The scroll sizes have to be set before this: a scroll bar clamps its value to its current
  // range, and the old range could cut the new position short. The same clamping means that near
  // the grid's edges the anchor point may shift.
  horizontalScrollBar()->setValue(int(std::lround(after.x() - anchor.x())));
  verticalScrollBar()->setValue(int(std::lround(after.y() - anchor.y())));
  Invalidate();
  ShowZoom();
}

std::optional<int> CVoraView::PaneAt(QPoint viewportPoint) const {
  const std::optional<grid::PanePixel> pixel = grid::PixelAt(GridPoint(viewportPoint), GetDocument()->ImageSize(), m_zoom);
  if (!pixel) return std::nullopt;
  return pixel->pane;
}

// Resolves the viewport point to a pane and a pixel, then reads that same pixel in all four
// planes, so the text compares them wherever the pointer is. Between the panes the result is an
// empty string, which clears the readout.
QString CVoraView::ReadoutAt(QPoint viewportPoint) const {
  const CVoraDoc* document = GetDocument();
  const QSize size = document->ImageSize();
  const std::optional<grid::PanePixel> pixel = grid::PixelAt(GridPoint(viewportPoint), size, m_zoom);
  if (!pixel) return {};
  const StereoRun* run = document->run();
  // Planes are read row by row without padding: in an image 640 wide, x = 5, y = 2 is byte 1285.
  // The operands are widened before multiplying, so a large image does not overflow int.
  const std::size_t at = std::size_t(pixel->y) * std::size_t(size.width()) + std::size_t(pixel->x);
  Readout readout{pixel->x, pixel->y, {}, std::nullopt};
  for (const GridCell& cell : kGrid)
    readout.grey[std::size_t(cell.plane)] =
        run != nullptr ? run->plane(cell.plane)[at] : document->m_store.plane(cell.plane)[at];
  if (run != nullptr && run->method == vora::MatchMethod::kBlock) readout.block = RunBlockAt(*run, pixel->x, pixel->y);
  return ReadoutText(readout);
}

// Uses the same choice between coloured and grey image as OnDraw, but without zoom or legend.
// copy() makes a deep copy, so the result does not depend on the plane's memory or on the
// document's cached colouring once the run is replaced.
QImage CVoraView::PaneImage(int pane) const {
  const CVoraDoc* document = GetDocument();
  const StereoRun* run = document->run();
  const auto plane = vora::PlaneStore::Plane(pane);
  if (run != nullptr && plane == vora::PlaneStore::kDisparity &&
      (document->colourMap() != ColourMap::kGrey || run->invalidPixels > 0))
    return ColourImageOf(document->ColouredDisparity(document->colourMap())).copy();
  const std::uint8_t* data = run != nullptr ? run->plane(plane) : document->m_store.plane(plane).data();
  return GreyImageOf(data, document->ImageSize()).copy();
}

void CVoraView::ExportPane(int pane) {
  const CVoraDoc* document = GetDocument();
  const StereoRun* run = document->run();
  // The grey rendering, shown with its holes marked, keeps its own bytes in a PGM.
  const bool rendering = run != nullptr && vora::PlaneStore::Plane(pane) == vora::PlaneStore::kDisparity &&
                         document->colourMap() == ColourMap::kGrey;
  ExportPaneImage(this, PaneImage(pane), rendering ? GreyImageOf(run->plane(pane), document->ImageSize()) : QImage());
}

void CVoraView::ExportDisparity() {
  if (GetDocument()->run() != nullptr) ExportRunDisparities(this, *GetDocument());
}

void CVoraView::CopyPane(int pane) { QApplication::clipboard()->setImage(PaneImage(pane)); }

bool CVoraView::OnPreparePrinting(fw::CPrintInfo* info) { return DoPreparePrinting(info); }

void CVoraView::OnBeginPrinting(fw::CDC*, fw::CPrintInfo*) {}

void CVoraView::OnEndPrinting(fw::CDC*, fw::CPrintInfo*) {}

// Runs the 256 x 256 road from start to end: block size, image picks, estimation, and then any
// messages. Cancelling the parameter dialog returns before the document is touched, so a run on
// display survives. Cancelling a pick does not stop the flow; the estimation then uses what the
// plane already holds.
void CVoraView::OnSelectInput() {
  CParaDlg dialog;
  if (dialog.DoModal() != fw::IDOK) return;
  const int blockSize = dialog.m_blockSize;

  CVoraDoc* document = GetDocument();
  document->ForgetRun();  // this road shows the 256 x 256 planes again
  document->SelectInputImages();
  Invalidate(false);

  // The search works on integer matrices, so the byte planes are converted first. disparity is an
  // output: it receives one value per block, which KeepSeedEstimate spreads over the pixels of
  // each block.
  vora::IntMatrix right(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  vora::IntMatrix left(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  vora::IntMatrix disparity(vora::IMAGE_SIDE, vora::IMAGE_SIDE);
  vora::PlaneToMatrix(document->m_right, right);
  vora::PlaneToMatrix(document->m_left, left);
  const vora::EstimationReport report =
      document->EstimateDisparity(right, left, disparity, vora::IMAGE_SIDE, vora::IMAGE_SIDE, blockSize,
                                  vora::BORDER_WIDTH, vora::SEARCH_RANGE);
  Invalidate(false);
  // After a refusal the matrix holds no result, so the estimate kept before stays in place.
  if (!report.refused()) document->KeepSeedEstimate(disparity, blockSize);

  // The dialog admits only sizes the estimation takes, so a refusal means the two disagree; say so
  // rather than leave the user with unchanged images and no word.
  if (report.refused()) {
    fw::AfxMessageBox(
        msg::BadBlockSizeText(blockSize, QString::fromStdString(vora::AdmissibleBlockSizesText())),
        fw::MB_OK | fw::MB_ICONWARNING);
    return;
  }
  // Failed result files do not undo the estimation; its images and the kept estimate remain. The
  // failures are joined into one message, one line per file, rather than a box for each.
  if (!report.unwritten.empty()) {
    QStringList lines;
    for (const vora::FileFailure& failure : report.unwritten)
      lines << msg::CannotWriteResultText(FromPath(failure.path), failure.error);
    fw::AfxMessageBox(lines.join(QLatin1Char('\n')), fw::MB_OK | fw::MB_ICONERROR);
  }
}

void CVoraView::OnGetPsnr() {
  CVoraDoc* document = GetDocument();
  // A run measured its own reconstruction, against its reference image.
  if (const StereoRun* run = document->run()) {
    // A run may have no PSNR value; the user is then told so instead of being shown a number.
    if (run->psnr)
      ShowPsnr(*run->psnr);
    else
      MessageBox(msg::Text(msg::kNoPsnr), QString::fromUtf8(msg::kPsnrCaption), fw::MB_OK);
    return;
  }
  ShowPsnr(vora::ComputePsnr(document->m_right, document->m_ivr));
}

void CVoraView::OnPsnrOriginal() {
  if (GetDocument()->run() != nullptr) {
    PsnrOfRunOriginal();
    return;
  }
  fw::AfxMessageBox(QString::fromUtf8(msg::kSelectOriginalImage), fw::MB_OK);
  fw::CFileDialog fileDialog(true);
  if (fileDialog.DoModal() == fw::IDOK) {
    const QString path = fileDialog.GetPathName();
    const vora::RawReadResult read = vora::ReadRawImage(ToPath(path), m_original);
    // The plane is unchanged after a failed read; the measure below still runs on it, as after a cancel.
    if (!read) fw::AfxMessageBox(msg::CannotOpenImageText(path, read.error().system), fw::MB_OK | fw::MB_ICONWARNING);
  }
  CVoraDoc* document = GetDocument();
  ShowPsnr(vora::ComputePsnr(m_original, document->m_ivr));
}

// Precondition: the document holds a run; it is dereferenced without a test, and OnPsnrOriginal
// checks before calling.
void CVoraView::PsnrOfRunOriginal() {
  const StereoRun& run = *GetDocument()->run();
  fw::AfxMessageBox(QString::fromUtf8(msg::kSelectOriginalImage), fw::MB_OK);
  fw::FileDialogRequest request;
  request.open = true;
  request.filter = msg::Text(msg::kImageFileFilter);
  request.initialPath = RememberedFolder(kImageFolder);
  if (const std::optional<QString> path = fw::Prompts().ChooseFile(this, request)) {
    // Remembered before loading, so the next pick opens in this folder even if the file turns out
    // to be unreadable or of the wrong size.
    RememberFolder(kImageFolder, *path);
    LoadOutcome read = LoadImageFile(*path);
    if (!read.loaded) {
      fw::AfxMessageBox(read.error, fw::MB_OK | fw::MB_ICONWARNING);
    } else if (read.loaded->image.rows != run.rows() || read.loaded->image.columns != run.columns()) {
      fw::AfxMessageBox(msg::Text(msg::kOriginalSizeDiffers)
                            .arg(read.loaded->image.columns)
                            .arg(read.loaded->image.rows)
                            .arg(run.columns())
                            .arg(run.rows()),
                        fw::MB_OK | fw::MB_ICONWARNING);
    } else {
      // Replaced only by an image of the run's size; a failed load or a mismatch keeps the earlier
      // one. That one may come from a previous run, say 640 x 480 before one of 1280 x 720, so the
      // size is compared again below and the method ends without a measure if it differs.
      m_runOriginal = std::move(read.loaded->image);
    }
  }
  // As on the 256 x 256 road, a cancelled or failed pick measures the image picked before, if any.
  if (m_runOriginal.rows != run.rows() || m_runOriginal.columns != run.columns()) return;
  // plane() yields a bare pointer, so the length of the span has to come from the run's disparity
  // image, which has one entry per pixel.
  const std::size_t pixels = run.disparity.pixelCount();
  const std::optional<float> psnr = vora::ComputeImagePsnr(
      m_runOriginal.values, std::span(run.plane(vora::ImageStore::kIvr), pixels), run.rows(), run.columns());
  if (psnr)
    ShowPsnr(*psnr);
  else
    MessageBox(msg::Text(msg::kNoPsnr), QString::fromUtf8(msg::kPsnrCaption), fw::MB_OK);
}

void CVoraView::ShowPsnr(float psnr) {
  MessageBox(QString::fromStdString(vora::FormatPsnrResult(psnr)), QString::fromUtf8(msg::kPsnrCaption),
             fw::MB_OK);
}

// Without Ctrl the wheel scrolls as usual. With it, only the sign of the vertical delta counts:
// 120 and 240 both move one zoom step. A purely horizontal turn changes nothing but is still
// accepted, so it does not scroll either.
void CVoraView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    fw::CScrollView::wheelEvent(event);
    return;
  }
  const int steps = event->angleDelta().y();
  if (steps != 0) ZoomAround(steps > 0 ? grid::ZoomIn(m_zoom) : grid::ZoomOut(m_zoom), event->position());
  event->accept();
}

void CVoraView::mouseMoveEvent(QMouseEvent* event) {
  m_pointer = event->position().toPoint();
  ShowReadoutAtPointer();
  fw::CScrollView::mouseMoveEvent(event);
}

// Marks the pointer as absent, so that later scrolls and updates write no readout, and clears the
// text now.
void CVoraView::leaveEvent(QEvent* event) {
  m_pointer = QPoint(-1, -1);
  if (StatusPanes* panes = Panes()) panes->ShowReadout(QString());
  fw::CScrollView::leaveEvent(event);
}

// The caller owns the menu. Enabled states are fixed when it is built, so build a new one for each
// opening. The actions capture the pane by value, as the menu outlives this call.
std::unique_ptr<QMenu> CVoraView::ContextMenu(int pane) {
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(msg::Text(msg::kExportPane), this, [this, pane] { ExportPane(pane); });
  QAction* disparity = menu->addAction(msg::Text(msg::kExportDisparity), this, [this] { ExportDisparity(); });
  QAction* copy = menu->addAction(msg::Text(msg::kCopyPane), this, [this, pane] { CopyPane(pane); });
  QAction* cloud = menu->addAction(msg::Text(msg::kViewCloud), this, [this] { ShowPointCloud(); });
  QAction* range = menu->addAction(msg::Text(msg::kColourRange), this, [this] { ChooseColourRange(); });
  range->setEnabled(GetDocument()->run() != nullptr);
  disparity->setEnabled(GetDocument()->run() != nullptr);
  copy->setEnabled(GetDocument()->run() != nullptr);
  // Needs only an estimate, not a run, so the 3-D window is also offered on the 256 x 256 road
  // once an estimation has been kept.
  cloud->setEnabled(GetDocument()->Estimate() != nullptr);
  return menu;
}

void CVoraView::contextMenuEvent(QContextMenuEvent* event) {
  // The viewport's event, in its coordinates.
  if (const std::optional<int> pane = PaneAt(event->pos())) ContextMenu(*pane)->exec(event->globalPos());
}

void CVoraView::resizeEvent(QResizeEvent* event) {
  fw::CScrollView::resizeEvent(event);
  // Only a fitted window follows its size; a zoom chosen by step or wheel stays as it is.
  if (!m_fitted) return;
  m_zoom = grid::FitZoom(viewport()->size(), GetDocument()->ImageSize(), GetDocument()->run() != nullptr);
  UpdateScrollSizes();
  ShowZoom();
}

void CVoraView::OnZoomIn() { ZoomAround(grid::ZoomIn(m_zoom), QRectF(viewport()->rect()).center()); }

void CVoraView::OnZoomOut() { ZoomAround(grid::ZoomOut(m_zoom), QRectF(viewport()->rect()).center()); }

void CVoraView::OnZoomActual() { ZoomAround(1.0, QRectF(viewport()->rect()).center()); }

void CVoraView::OnZoomFit() {
  ZoomAround(grid::FitZoom(viewport()->size(), GetDocument()->ImageSize(), GetDocument()->run() != nullptr), {});
  // Must follow ZoomAround, which ends fitting by clearing this flag. In the other order the
  // window would stop following its size at once.
  m_fitted = true;
}

void CVoraView::OnUpdateZoomFit(fw::CCmdUI& ui) { ui.SetCheck(m_fitted); }

template <int Map>
void CVoraView::OnColour() {
  // No repaint is requested here, since the document tells its views about the new map.
  GetDocument()->SetColourMap(ColourMap(Map));  // this document's windows; remembered for new ones
}

template <int Map>
void CVoraView::OnUpdateColour(fw::CCmdUI& ui) {
  ui.SetCheck(GetDocument()->colourMap() == ColourMap(Map));
}

void CVoraView::OnUpdateNeedsRun(fw::CCmdUI& ui) { ui.Enable(GetDocument()->run() != nullptr); }

// Choosing the command from a menu usually takes the pointer off the viewport, and pane 3 is then
// copied. The same fallback serves a pointer resting between two panes.
void CVoraView::OnEditCopy() {
  const std::optional<int> pane = m_pointer.x() >= 0 ? PaneAt(m_pointer) : std::nullopt;
  CopyPane(pane.value_or(int(vora::PlaneStore::kDisparity)));
}

void CVoraView::ChooseColourRange() {
  CVoraDoc* document = GetDocument();
  const StereoRun* run = document->run();
  if (run == nullptr) return;
  // The dialog gets the span in use, whether the user set it, the default computed from the run,
  // and the full search range. Its answer may be empty, which puts the default back.
  CColourRangeDlg dialog(document->colourRange(), document->colourRangeSet(),
                         vora::ValidColourRange(run->disparity, run->range), run->range, window());
  if (fw::Prompts().RunDialog(dialog) != fw::IDOK) return;
  document->SetColourRange(dialog.chosen());
}

// The QPointer turns null when the window is destroyed, so this returns null after that. The
// unchecked cast holds because ShowPointCloud alone assigns m_cloud, always with a CCloudWindow.
CCloudWindow* CVoraView::cloudWindow() const { return static_cast<CCloudWindow*>(m_cloud.data()); }

void CVoraView::ShowPointCloud() {
  const CVoraDoc* document = GetDocument();
  const vora::DisparityImage* estimate = document->Estimate();
  if (estimate == nullptr) {
    fw::AfxMessageBox(msg::Text(msg::kNeedsEstimation), fw::MB_OK | fw::MB_ICONINFORMATION);
    return;
  }
  // Coloured by the reference image: the run's, or the 256 x 256 road's right image.
  const StereoRun* run = document->run();
  vora::GreyImage reference(estimate->rows, estimate->columns);
  // Pixel and disparity must belong to the same image, so a run's own choice of reference decides
  // between left and right.
  const std::uint8_t* plane = run != nullptr ? run->plane(run->leftReference ? vora::ImageStore::kLeft : vora::ImageStore::kRight)
                                             : document->m_store.plane(vora::PlaneStore::kRight).data();
  std::copy_n(plane, reference.values.size(), reference.values.begin());
  auto* shown = new CCloudWindow(*estimate, reference, document->GetTitle(), window());
  // Only the latest window is tracked. Opening another moves the pointer on and does not close the
  // earlier one.
  m_cloud = shown;
  shown->resize(1000, 620);
  shown->show();
}

CSynthesisWindow* CVoraView::synthesisWindow() const {
  return static_cast<CSynthesisWindow*>(m_synthesis.data());
}

void CVoraView::OnViewSynthesis() {
  // Takes a share in the run rather than the bare pointer, so the window can go on using it after
  // the document has replaced or forgotten it.
  std::shared_ptr<const StereoRun> run = GetDocument()->sharedRun();
  if (!run) {
    fw::AfxMessageBox(msg::Text(msg::kNeedsPair), fw::MB_OK | fw::MB_ICONINFORMATION);
    return;
  }
  auto* shown = new CSynthesisWindow(std::move(run), window());
  m_synthesis = shown;
  shown->show();
}

CMeasuresWindow* CVoraView::measuresWindow() const { return static_cast<CMeasuresWindow*>(m_measures.data()); }

// Works on either road, as Estimate() covers both. The figures and the error map are computed from
// the same estimate, truth and mask, so the window shows a map that matches its numbers.
void CVoraView::OnCompareTruth() {
  const vora::DisparityImage* estimate = GetDocument()->Estimate();
  if (estimate == nullptr) {
    fw::AfxMessageBox(msg::Text(msg::kNeedsEstimation), fw::MB_OK | fw::MB_ICONINFORMATION);
    return;
  }
  CTruthDlg dialog(*estimate, window());
  if (fw::Prompts().RunDialog(dialog) != fw::IDOK) return;
  // The dialog has checked that the inputs fit, so neither call throws here.
  const vora::Measures measures = vora::Evaluate(*estimate, dialog.truth(), dialog.mask());
  vora::RgbImage errorMap = vora::ErrorMap(*estimate, dialog.truth(), dialog.mask());
  auto* shown = new CMeasuresWindow(measures, std::move(errorMap), dialog.truthPath(), window(), GetDocument()->GetTitle());
  m_measures = shown;
  shown->show();
}
