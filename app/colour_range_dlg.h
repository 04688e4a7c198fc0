// SPDX-License-Identifier: Apache-2.0
// CColourRangeDlg: the disparities pane 3's colouring spans, for one document (a pane's context menu →
// 配色范围…): from and to, with two presets: the run's valid disparities from the 1st to the 99th
// percentile (the default, vora::ValidColourRange) and the search range, -(S - 1) to S. OK refuses a
// span whose end is not above its start.
#pragma once

#include <QDialog>
#include <optional>

#include "imaging/colour_map.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

class CColourRangeDlg : public QDialog {
 public:
  // valid: the default span; searchRange: S. `current`: the span shown now, `set`: whether the user
  // chose it (else it is the default).
  CColourRangeDlg(vora::ColourRange current, bool set, vora::ColourRange valid, int searchRange,
                  QWidget* parent = nullptr);

  // After OK: the span chosen, or nothing for the default (which follows each new run).
  std::optional<vora::ColourRange> chosen() const { return m_chosen; }

  QDoubleSpinBox* fromBox() const { return m_from; }
  QDoubleSpinBox* toBox() const { return m_to; }
  QPushButton* validButton() const { return m_valid; }
  QPushButton* searchButton() const { return m_search; }
  QLabel* problemLine() const { return m_problem; }
  QPushButton* okButton() const { return m_ok; }

  void accept() override;

 private:
  vora::ColourRange m_validRange;
  bool m_default;
  std::optional<vora::ColourRange> m_chosen;
  QDoubleSpinBox* m_from = nullptr;
  QDoubleSpinBox* m_to = nullptr;
  QPushButton* m_valid = nullptr;
  QPushButton* m_search = nullptr;
  QLabel* m_problem = nullptr;
  QPushButton* m_ok = nullptr;
};
