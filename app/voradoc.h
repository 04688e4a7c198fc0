// CVoraDoc: a stereo document. It owns the four planes of its store (right, left, disparity, ivr) for its
// whole life; the planes are public data that the view paints and the analysis commands fill. The
// document never opens a dialog itself: its prompts go through the framework's prompt service.
#pragma once

#include <filesystem>

#include "app/framework/document.h"
#include "imaging/estimation.h"
#include "imaging/int_matrix.h"
#include "imaging/plane.h"

class CVoraDoc : public fw::CDocument {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CVoraDoc();
  ~CVoraDoc() override;

  bool OnNewDocument() override;
  // Loading checks only the file's length (65536 bytes, compared over 64 bits) and reads no image data;
  // storing writes nothing.
  void Serialize(fw::CArchive& ar) override;

  // Asks for the right and then the left image and reads each picked file into its plane; a cancelled
  // pick keeps the plane, a file that cannot be opened is reported and keeps the plane.
  void SelectInputImages();

  void ExtendBorder(const vora::IntMatrix& source, vora::IntMatrix& padded, int rows, int columns,
                    int border) const;
  double MeanAbsDiff(const vora::IntMatrix& a, const vora::IntMatrix& b, int width, int height) const;
  // The estimation on this document's store; result files go into the current directory.
  vora::EstimationReport EstimateDisparity(const vora::IntMatrix& right, const vora::IntMatrix& left,
                                           vora::IntMatrix& disparity, int rows, int columns, int blockSize,
                                           int border, int range);

  vora::PlaneStore m_store;  // declared first: the planes below are views into it
  vora::PlaneSpan m_right{m_store.right()};
  vora::PlaneSpan m_left{m_store.left()};
  vora::PlaneSpan m_disparity{m_store.disparity()};
  vora::PlaneSpan m_ivr{m_store.ivr()};
};
