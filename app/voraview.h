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
//   ID_GET_PSNR       PSNR of m_right against m_ivr, shown in a message box "PSNR값"
//   ID_PSNR_ORIGINAL  pick the original intermediate image into m_original, then its PSNR against m_ivr
// Only the view that ran a command is invalidated; other windows on the document show the new planes
// at their next repaint. Failures the user can cause (a file that cannot be opened, a result file that
// cannot be written) are told in a message box; the flow goes on and nothing is left half-written.
#pragma once

#include <array>

#include "app/framework/view.h"
#include "imaging/plane.h"

class CVoraDoc;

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

class CVoraView : public fw::CScrollView {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CVoraView();
  ~CVoraView() override;

  CVoraDoc* GetDocument() const;

  void OnInitialUpdate() override;
  void OnDraw(fw::CDC* dc) override;

  void OnSelectInput();
  void OnGetPsnr();
  void OnPsnrOriginal();

  // The original intermediate image of this window: written only by OnPsnrOriginal's pick, all zero
  // until then. Each window on a document has its own.
  vora::ImagePlane m_original{};

 protected:
  bool OnPreparePrinting(fw::CPrintInfo* info) override;
  void OnBeginPrinting(fw::CDC* dc, fw::CPrintInfo* info) override;
  void OnEndPrinting(fw::CDC* dc, fw::CPrintInfo* info) override;

 private:
  void ShowPsnr(float psnr);
};
