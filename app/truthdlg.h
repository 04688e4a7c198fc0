// SPDX-License-Identifier: Apache-2.0
// CTruthDlg: the dialog of 论文 → 与真值比较…, made with Qt's layouts: the ground-truth file (a path box
// with 浏览…), a scale box that appears only for a ground truth of 8-bit grey levels (disparity = grey /
// scale, 0 unknown; it starts blank and must be given, as the file does not say it), an optional mask (Middlebury's 255 / 128 / 0), a line that tells what the picked file
// holds, and a line for refusals.
//
// The ground truth is read when it is picked (浏览…, or a path typed and left) and again at OK if its path
// changed, the mask at every OK (it may have been mended since the last), each on a worker
// (app/file_probes.h): the window keeps answering while a slow file is read, and OK pressed then takes
// effect when the reads end. The dialog may be closed or destroyed while a read runs: its answer is then
// dropped. OK accepts only inputs that the measures take against
// `estimate` (imaging/evaluate.h: the ground truth the estimate's size or 2 or 4 times it, a mask of the
// ground truth's size holding only 255, 128 and 0); otherwise the refusal shows and the dialog stays open.
// After acceptance, truth() and mask() give what was read, the scale applied.
#pragma once

#include <QDialog>
#include <optional>

#include "app/file_probes.h"
#include "app/image_files.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CTruthDlg : public QDialog {
 public:
  // estimate: the document's per-pixel disparities, which must outlive the dialog.
  explicit CTruthDlg(const vora::DisparityImage& estimate, QWidget* parent = nullptr);
  ~CTruthDlg() override;

  void SetTruthPath(const QString& path);
  void SetMaskPath(const QString& path);

  const vora::DisparityImage& truth() const { return m_truth; }
  const vora::GreyImage* mask() const { return m_mask ? &*m_mask : nullptr; }
  QString truthPath() const { return m_truthRead; }

  QLineEdit* truthBox() const { return m_truthPath; }
  QLineEdit* maskBox() const { return m_maskPath; }
  QDoubleSpinBox* scaleBox() const { return m_scale; }
  QLabel* infoLine() const { return m_info; }
  QLabel* problemLine() const { return m_problem; }
  QPushButton* okButton() const { return m_ok; }

  // Whether a read of the ground truth or of the mask is running.
  bool Probing() const { return m_truthProbe != 0 || m_maskProbe != 0; }
  FileProbes& probes() { return m_probes; }

  void accept() override;
  void done(int result) override;

 private:
  struct MaskOutcome {
    std::optional<vora::GreyImage> image;
    QString error;
  };

  void ReadTruth();  // starts reading the truth box's file unless it was read already
  void TruthRead(FileProbes::Ticket ticket, TruthOutcome read);
  void ReadMask();
  void MaskRead(FileProbes::Ticket ticket, MaskOutcome read);
  void ShowTruth();
  void HideProblem();
  QString Problem();

  const vora::DisparityImage& m_estimate;
  QLineEdit* m_truthPath = nullptr;
  QLineEdit* m_maskPath = nullptr;
  QDoubleSpinBox* m_scale = nullptr;
  QLabel* m_scaleLabel = nullptr;
  QLabel* m_info = nullptr;
  QLabel* m_problem = nullptr;
  QPushButton* m_ok = nullptr;
  QString m_truthRead;  // the path last read or being read, whose outcome is below
  TruthOutcome m_read;
  FileProbes::Ticket m_truthProbe = 0;  // the read of m_truthRead while it runs
  QString m_maskRead;  // the mask's path as read for this OK, whose outcome is below
  MaskOutcome m_maskOutcome;
  FileProbes::Ticket m_maskProbe = 0;
  bool m_maskFresh = false;  // read since the last OK
  bool m_acceptPending = false;  // OK pressed while a read ran
  vora::DisparityImage m_truth;
  std::optional<vora::GreyImage> m_mask;
  FileProbes m_probes{this};
};
