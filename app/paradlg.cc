// SPDX-License-Identifier: Apache-2.0
#include "app/paradlg.h"

#include <QLineEdit>
#include <QWidget>

#include "app/framework/application.h"
#include "app/framework/prompts.h"
#include "app/messages.h"
#include "app/resources.h"
#include "imaging/block_search.h"

CParaDlg::CParaDlg(QWidget* parent) : fw::CDialog(IDD_PARA, parent) {}

CParaDlg::~CParaDlg() = default;

void CParaDlg::DoDataExchange(fw::CDataExchange* pDX) {
  fw::CDialog::DoDataExchange(pDX);
  fw::DDX_Text(pDX, IDC_ALPHA, m_alpha);
  fw::DDX_Text(pDX, IDC_BLOCK_SIZE, m_blockSize);
  fw::DDX_Text(pDX, IDC_SEARCH_RANGE, m_searchRange);
  fw::DDX_Text(pDX, IDC_EXT_RANGE, m_extRange);
}

void CParaDlg::OnOK() {
  if (!UpdateData(true)) return;  // the exchange has told the user which box holds no number
  // The estimation cannot take every integer (0 is the box's own initial value); refusing here keeps the
  // user in the dialog with the typed values instead of ending the command without a result.
  if (!vora::IsAdmissibleBlockSize(m_blockSize)) {
    const QString text = msg::BadBlockSizeText(
        m_blockSize, QString::fromStdString(vora::AdmissibleBlockSizesText()));
    fw::AfxMessageBox(text, fw::MB_OK | fw::MB_ICONWARNING);
    if (auto* box = qobject_cast<QLineEdit*>(GetDlgItem(IDC_BLOCK_SIZE))) {
      box->setFocus();
      box->selectAll();
    }
    return;
  }
  EndDialog(fw::IDOK);
}
