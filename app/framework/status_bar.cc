// SPDX-License-Identifier: Apache-2.0
#include "app/framework/status_bar.h"

#include <QLabel>

#include "app/framework/lock_key_watcher.h"
#include "app/framework/main_frame.h"
#include "app/framework/resources.h"

namespace fw {
namespace {

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

bool CStatusBar::Create(CMDIFrameWnd* parent, unsigned style, int childId) {
  Q_UNUSED(style);  // a QMainWindow's status bar is always at the bottom
  if (parent == nullptr) return false;
  m_parent = parent;
  m_bar = new QStatusBar(parent);
  m_bar->setObjectName(QStringLiteral("statusbar-%1").arg(childId));
  parent->setStatusBar(m_bar);
  parent->m_statusBar = m_bar;
  // The message pane is a normal widget: a prompt (a temporary message) hides it, and clearing the
  // prompt shows it again, so the idle text is there whenever no prompt is.
  m_message = new QLabel(Text(LoadString(AFX_IDS_IDLEMESSAGE)), m_bar);
  m_bar->addWidget(m_message, 1);
  m_watcher = new LockKeyWatcher(m_bar);
  return true;
}

bool CStatusBar::SetIndicators(const int* ids, int count) {
  if (m_bar == nullptr || count < 0 || (count > 0 && ids == nullptr)) return false;
  for (int i = 0; i < count; ++i) {
    const int id = ids[i];
    if (id == ID_SEPARATOR) continue;  // the message pane, made with the bar
    auto* label = new QLabel(Text(LoadString(id)), m_bar);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 8);
    m_bar->addPermanentWidget(label);
    m_panes[id] = label;
    m_watcher->SetPane(id, label);
  }
  RefreshIndicators();
  return true;
}

QLabel* CStatusBar::pane(int id) const {
  auto found = m_panes.find(id);
  return found != m_panes.end() ? found->second : nullptr;
}

void CStatusBar::RefreshIndicators() {
  if (m_watcher != nullptr) m_watcher->Refresh();
}

}  // namespace fw
