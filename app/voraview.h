// SPDX-License-Identifier: Apache-2.0
// CVoraView: the one view of a Vora document. It paints the document's four planes as a 2 x 2 grid of
// grey images with numbered captions, prints and previews the same grid, and runs the three analysis
// commands of the menu "论文".
//
// The grid, in MM_TEXT units (one unit one device pixel), each image 256 x 256 from its origin:
//   m_right at (0, 0),   caption "1. Riht_IMAGE" at (80, 260)
//   m_left  at (300, 0), caption "2. Left_IMAGE" at (380, 260)
//   m_disparity at (0, 300),   caption "3. Disparity" at (80, 280)
//   m_ivr       at (300, 300), caption "4. IVR_IMAGE" at (380, 280)
// Plane byte v paints RGB(v, v, v), row 0 at the top, column 0 at the left. OnDraw paints nothing else:
// on screen the view is erased white before every paint (so the captions never thicken), and on paper
// the gaps between the images keep whatever the page held. The captions use the device's current font
// and colour. The scroll range is fixed at 100 x 100 units whatever the grid's size.
//
// Commands (routed to the view first, so they act on the active window's document):
//   ID_SELECT_INPUT   the parameter dialog, the right and left pick, the estimation, a repaint
//   ID_GET_PSNR       PSNR of m_right against m_ivr, shown in a message box "PSNR값" (for a document that
//                     holds a run: the run's own PSNR, of its reference image against its reconstruction)
//   ID_PSNR_ORIGINAL  pick the original intermediate image into m_original, then its PSNR against m_ivr
//                     (for a run: an image of any format and of the run's size, against the run's ivr)
// Only the view that ran a command is invalidated; other windows on the document show the new planes
// at their next repaint. Failures the user can cause (a file that cannot be opened, a result file that
// cannot be written) are told in a message box; the flow goes on and nothing is left half-written.
//
// The real-data road (app/grid_geometry.h for the arithmetic): a document that holds an estimation run
// shows its images at their size, with pane 3 in the chosen colouring and the legend band below; any
// document can be zoomed (1/8 to 8, nearest neighbour; Ctrl+wheel zooms around the pointer). At 100 % a
// document of the 256 x 256 road paints and scrolls exactly as described above.
//   ID_VIEW_ZOOM_IN/OUT/ACTUAL/FIT   the zoom steps, 100 %, and fitting the window (kept while resized;
//                                    a run of a new size opens fitted when it does not fit at 100 %,
//                                    else at the largest step at which it fits)
//   ID_COLOUR_GREY/KITTI/TURBO/JET   the colouring of pane 3 for every window (app/colour_choice.h)
//   ID_EXPORT_PANE_RIGHT...IVR       a pane at full resolution as PNG (as shown) or PGM (grey)
//   ID_EXPORT_DISPARITY              a run's per-pixel disparities as PFM, KITTI PNG or colour PNG
//   ID_EDIT_COPY                     the pane under the pointer (else pane 3) to the clipboard; only on a
//                                    document that holds a run, as the 256 x 256 road has no copy
//   ID_COMPARE_TRUTH                 the ground-truth dialog (app/truthdlg.h), then the measures window
//                                    (app/measures_window.h) for the document's latest estimation
//   ID_VIEW_SYNTHESIS                the intermediate views of the document's pair (app/synthesis_window.h)
// Moving the pointer over a pane shows the readout (app/readout.h) in the main frame's status bar; a
// right click on a pane offers its export, the disparities' export, the copy and the 3-D window.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "app/framework/view.h"
#include "app/status_panes.h"
#include "imaging/image.h"
#include "imaging/plane.h"

class CCloudWindow;
class CMeasuresWindow;
class CSynthesisWindow;
class CVoraDoc;
class QDialog;
class QMenu;

// One cell of the painted grid: which plane, its image origin, its caption and where the caption stands.
struct GridCell {
  vora::PlaneStore::Plane plane;
  int x, y;
  const char* caption;
  int captionX, captionY;
};

// The grid as above, in painting order: the captions 1 to 4 first, then the planes in the same order.
inline constexpr std::array<GridCell, 4> kGrid{{
    {vora::PlaneStore::kRight, 0, 0, "1. Riht_IMAGE", 80, 260},
    {vora::PlaneStore::kLeft, 300, 0, "2. Left_IMAGE", 380, 260},
    {vora::PlaneStore::kDisparity, 0, 300, "3. Disparity", 80, 280},
    {vora::PlaneStore::kIvr, 300, 300, "4. IVR_IMAGE", 380, 280},
}};

class CVoraView : public fw::CScrollView, public ZoomedView {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CVoraView();
  ~CVoraView() override;

  CVoraDoc* GetDocument() const;

  void OnInitialUpdate() override;
  void OnDraw(fw::CDC* dc) override;

  void OnUpdate(fw::CView* sender) override;
  bool OnCmdMsg(int id, fw::CCmdUI* ui) override;

  void OnSelectInput();
  void OnGetPsnr();
  void OnPsnrOriginal();

  double zoom() const override { return m_zoom; }
  bool fitted() const { return m_fitted; }
  // Sets the zoom (clamped to the steps' range) keeping the grid point under `anchor` (viewport
  // coordinates) where it is; ends fitting.
  void ZoomAround(double zoom, QPointF anchor);
  // The status bar's text for the viewport point, empty between the panes.
  QString ReadoutAt(QPoint viewportPoint) const;
  // The pane under the viewport point, if any (0 right ... 3 ivr).
  std::optional<int> PaneAt(QPoint viewportPoint) const;
  // What the exports and the copy take from pane `pane`: its image at full resolution, as shown (pane 3
  // in colour unless the colouring is grey).
  QImage PaneImage(int pane) const;
  // The exports, as their commands and the context menu run them.
  void ExportPane(int pane);
  void ExportDisparity();
  void CopyPane(int pane);
  // The context menu of pane `pane`: its export, the disparities' export and the copy (the last two only
  // for a run), as a right click on the pane shows it.
  std::unique_ptr<QMenu> ContextMenu(int pane);
  // The last window of measures this view opened (论文 → 与真值比较…), while it is open.
  CMeasuresWindow* measuresWindow() const;
  // The 3-D window of the document's latest estimation (app/cloud_window.h), from a pane's context menu;
  // without an estimation, the message that asks for one.
  void ShowPointCloud();
  // The span of pane 3's colouring for this document (app/colour_range_dlg.h), from the context menu.
  void ChooseColourRange();
  CCloudWindow* cloudWindow() const;
  CSynthesisWindow* synthesisWindow() const;

  // The original intermediate image of this window: written only by OnPsnrOriginal's pick, all zero
  // until then. Each window on a document has its own.
  vora::ImagePlane m_original{};

 protected:
  bool OnPreparePrinting(fw::CPrintInfo* info) override;
  void OnBeginPrinting(fw::CDC* dc, fw::CPrintInfo* info) override;
  void OnEndPrinting(fw::CDC* dc, fw::CPrintInfo* info) override;

  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void ShowPsnr(float psnr);
  void PsnrOfRunOriginal();
  bool ShowsSeedGrid() const;  // the 256 x 256 road at 100 %: the fixed 2 x 2 grid, pixel for pixel
  void UpdateScrollSizes();
  void FollowImageSize();  // the zoom and the scroll range for the document's images, as they are now
  void ShowZoom() const;
  void ShowReadoutAtPointer();
  QPoint GridPoint(QPoint viewportPoint) const { return viewportPoint + GetScrollPosition(); }

  void OnZoomIn();
  void OnZoomOut();
  void OnZoomActual();
  void OnZoomFit();
  void OnUpdateZoomFit(fw::CCmdUI& ui);
  template <int Map>
  void OnColour();
  template <int Map>
  void OnUpdateColour(fw::CCmdUI& ui);
  template <int Pane>
  void OnExportPane() { ExportPane(Pane); }
  void OnExportDisparity() { ExportDisparity(); }
  void OnUpdateNeedsRun(fw::CCmdUI& ui);
  void OnEditCopy();
  void OnCompareTruth();
  void OnViewSynthesis();

  double m_zoom = 1.0;
  bool m_fitted = false;
  QPoint m_pointer{-1, -1};  // the last pointer position over the viewport; (-1, -1): not over it
  QSize m_shownSize{vora::IMAGE_SIDE, vora::IMAGE_SIDE};  // the images' size at the last update
  QPointer<QDialog> m_measures;
  QPointer<QDialog> m_cloud;
  QPointer<QDialog> m_synthesis;
  vora::GreyImage m_runOriginal;  // the original intermediate image of a run, picked in this window
};
