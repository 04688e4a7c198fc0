// SPDX-License-Identifier: Apache-2.0
// CVoraDoc: a stereo document. It owns the four planes of its store (right, left, disparity, ivr) for its
// whole life; the planes are public data that the view paints and the analysis commands fill. A document
// of the real-data road holds an estimation run instead (any size, kept until exported). The
// document never opens a dialog itself: its prompts go through the framework's prompt service.
#pragma once

#include <QSize>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "app/framework/document.h"
#include "app/stereo_worker.h"
#include "imageio/result_files.h"
#include "imaging/colour_map.h"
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

  // The real-data road. StartStereo runs an estimation of choice off the user-interface thread; when it
  // is done its run replaces the document's and every view is told (a failure is told to the user and
  // changes nothing). The document then shows the run's images, at their size, instead of the planes
  // above; ForgetRun (the select-input command) goes back to the planes.
  void StartStereo(PairChoice choice);
  void ForgetRun();
  // The latest run, null while the document shows its 256 x 256 planes.
  const StereoRun* run() const { return m_run.get(); }
  // The same run, shared with a window that works on it after the document has moved on.
  std::shared_ptr<const StereoRun> sharedRun() const { return m_run; }
  StereoWorker& worker() { return m_worker; }
  // The size of the images shown, columns x rows: the run's, else 256 x 256.
  QSize ImageSize() const;
  // The 256 x 256 road keeps its run's block disparities too (blocks: the search's matrix), as each pixel
  // its block's disparity, for the comparison with a ground truth.
  void KeepSeedEstimate(const vora::IntMatrix& blocks, int blockSize);
  // The per-pixel disparities of the latest estimation: the run's, else the 256 x 256 road's; null when
  // the document holds none.
  const vora::DisparityImage* Estimate() const;
  // The run's per-pixel disparities coloured by map (over the run's search range), made once per map;
  // for grey, the rendered disparity plane with its pixels without a disparity marked.
  // Precondition: run() is not null.
  const vora::RgbImage& ColouredDisparity(vora::ColourMap map) const;

  // The colouring of pane 3, this document's own: the map (a new document takes the one chosen last,
  // app/colour_choice.h) and the disparities it spans. The span is the run's valid disparities from the
  // 1st to the 99th percentile (vora::ValidColourRange) until the user sets one; a new run takes its own
  // default again. Setting either repaints every view of this document only.
  vora::ColourMap colourMap() const { return m_colourMap; }
  void SetColourMap(vora::ColourMap map);
  vora::ColourRange colourRange() const;
  // Nothing: back to the default above.
  void SetColourRange(std::optional<vora::ColourRange> range);
  bool colourRangeSet() const { return m_colourRange.has_value(); }

 private:
  void TakeRun(std::shared_ptr<const StereoRun> run);

  std::shared_ptr<const StereoRun> m_run;
  vora::DisparityImage m_seedEstimate;
  StereoWorker m_worker;
  mutable std::map<vora::ColourMap, vora::RgbImage> m_colours;
  vora::ColourMap m_colourMap;
  std::optional<vora::ColourRange> m_colourRange;  // set by the user
  vora::ColourRange m_validRange;                  // the run's default
};
