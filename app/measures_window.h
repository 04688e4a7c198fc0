// SPDX-License-Identifier: Apache-2.0
// CMeasuresWindow: the result of 论文 → 与真值比较…, a window of its own beside the document: the measures
// table (one row per measure, one column per set: all, and nonocc when a mask was given, then the same
// sets once the estimate's holes are filled from the background, the dense figures, when it has holes),
// the density under it, the error map with its colour key, and buttons to save the error map (PNG) and to copy the table.
//
// The table shows n as a whole number, the percentages (bad0.5 to invalid, D1) with two decimals and the
// pixel values (avgerr, rms, the quantiles) with three, as vora-cli prints them; a measure without a value
// reads "n/a". The copy is the same table as tab-separated text, a header line first:
//   "measure\tall\tnonocc\nn\t9\t0\nbad0.5\t44.44\tn/a\n..."
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "imaging/evaluate.h"
#include "imaging/image.h"

class QLabel;
class QTableWidget;

class CMeasuresWindow : public QDialog {
 public:
  // The title names the document and the ground truth: "与真值比较 - <document> - <truth file>"
  // ("与真值比较 - <truth file>" without a document title).
  CMeasuresWindow(const vora::Measures& measures, vora::RgbImage errorMap, const QString& truthPath,
                  QWidget* parent = nullptr, const QString& documentTitle = QString());
  ~CMeasuresWindow() override;

  QTableWidget* table() const { return m_table; }
  QLabel* densityLine() const { return m_densityLine; }
  const vora::RgbImage& errorMap() const { return m_errorMap; }
  // The table as the copy gives it.
  QString TableText() const;
  void SaveErrorMap();
  void CopyTable() const;

 private:
  QTableWidget* m_table = nullptr;
  QLabel* m_densityLine = nullptr;
  std::optional<double> m_density;
  vora::RgbImage m_errorMap;
};
