// SPDX-License-Identifier: Apache-2.0
// CParaDlg: the parameters of an estimation run (dialog IDD_PARA). Every box opens with 0, because the
// select-input command makes a new dialog for each run and nothing is remembered between runs.
//
// Only m_blockSize is used by the program; the other three are exchanged with their boxes and read by
// nobody (the estimation always searches SEARCH_RANGE and extends BORDER_WIDTH, the numbers the labels
// show). OK ends the dialog with IDOK only when every box holds a number of its field's type and the
// block size is one the estimation admits (vora::IsAdmissibleBlockSize); a block size it cannot take is
// refused with a message that lists the admissible sizes, and the block-size box takes the focus with its
// text selected, so the user can type the correction at once.
#pragma once

#include "app/framework/dialog.h"

class QWidget;

class CParaDlg : public fw::CDialog {
 public:
  explicit CParaDlg(QWidget* parent = nullptr);
  ~CParaDlg() override;

  float m_alpha = 0.0f;
  int m_blockSize = 0;
  int m_searchRange = 0;
  int m_extRange = 0;

 protected:
  // Boxes and fields in the order alpha, block size, search range, extension range.
  void DoDataExchange(fw::CDataExchange* pDX) override;
  void OnOK() override;
};
