// SPDX-License-Identifier: Apache-2.0
// The file choice dialog, through the prompt service.
#pragma once

#include <QString>

class QWidget;

namespace fw {

class CFileDialog {
 public:
  // openMode true: an open dialog (the file must exist); false: a save dialog. filter in Qt's form.
  explicit CFileDialog(bool openMode, QString filter = {}, QWidget* parent = nullptr);

  int DoModal();  // IDOK when a file was chosen, IDCANCEL otherwise
  QString GetPathName() const { return m_path; }  // the chosen file's full path after IDOK

 private:
  bool m_open;
  QString m_filter;
  QWidget* m_parent;
  QString m_path;
};

}  // namespace fw
