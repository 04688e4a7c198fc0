// SPDX-License-Identifier: Apache-2.0
#include "app/framework/file_dialog.h"

#include "app/framework/prompts.h"
#include "app/framework/resources.h"

namespace fw {

// Wraps one file choice by the prompt service: the constructor keeps the mode, filter and parent,
// and DoModal sends them on and stores the answer.
CFileDialog::CFileDialog(bool openMode, QString filter, QWidget* parent)
    : m_open(openMode), m_filter(std::move(filter)), m_parent(parent) {}

int CFileDialog::DoModal() {
  FileDialogRequest request;
  request.open = m_open;
  request.filter = m_filter;
  request.overwritePrompt = true;
  const std::optional<QString> chosen = Prompts().ChooseFile(m_parent, request);
  // Cancelling leaves m_path unchanged.
  if (!chosen) return IDCANCEL;
  m_path = *chosen;
  return IDOK;
}

}  // namespace fw
