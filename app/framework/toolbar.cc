// SPDX-License-Identifier: Apache-2.0
#include "app/framework/toolbar.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

#include "app/framework/main_frame.h"
#include "app/framework/resources.h"
#include "app/framework/window_styles.h"

namespace fw {
namespace {

// Builds the main frame's toolbar widget and fills it from a toolbar resource. CreateEx has to
// succeed first, because it makes the bar and stores the parent that LoadToolBar asks for actions.
// LoadToolBar then cuts one image strip into icons and puts the frame's actions on the bar, while
// EnableDocking replaces the dock areas CreateEx left open. Until the bar exists, LoadToolBar
// returns false and EnableDocking does nothing.
Qt::ToolBarAreas AreasOf(unsigned alignments) {
  Qt::ToolBarAreas areas;
  if (alignments & 0x1000) areas |= Qt::LeftToolBarArea;
  if (alignments & CBRS_TOP) areas |= Qt::TopToolBarArea;
  if (alignments & 0x4000) areas |= Qt::RightToolBarArea;
  if (alignments & CBRS_BOTTOM) areas |= Qt::BottomToolBarArea;
  return areas;
}

}  // namespace

bool CToolBar::CreateEx(CMDIFrameWnd* parent, unsigned controlStyle, unsigned style, int childId) {
  if (parent == nullptr) return false;
  m_parent = parent;
  m_bar = new QToolBar(QStringLiteral("工具栏"), parent);
  m_bar->setObjectName(QStringLiteral("toolbar-%1").arg(childId));
  m_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Qt's tool buttons in a toolbar are flat (auto-raised) already; TBSTYLE_FLAT asks for just that.
  Q_UNUSED(controlStyle);
  m_bar->setMovable((style & CBRS_GRIPPER) != 0);
  m_bar->setFloatable(true);
  m_bar->setAllowedAreas(Qt::AllToolBarAreas);
  parent->addToolBar((style & CBRS_BOTTOM) ? Qt::BottomToolBarArea : Qt::TopToolBarArea, m_bar);
  parent->m_toolBar = m_bar;
  return true;
}

bool CToolBar::LoadToolBar(int resourceId) {
  const ToolbarResource* resource = FindToolbar(resourceId);
  if (m_bar == nullptr || resource == nullptr || resource->bitmapXpm.empty() || resource->buttonWidth <= 0 ||
      resource->buttonHeight <= 0)
    return false;
  const QPixmap strip(resource->bitmapXpm.data());
  if (strip.isNull()) return false;

  const QSize button(resource->buttonWidth, resource->buttonHeight);
  // Cleared only after the resource and its strip have been checked, so a failed load leaves the
  // previous buttons in place.
  m_bar->clear();
  m_bar->setIconSize(button);
  int image = 0;
  for (int id : resource->buttons) {
    if (id == ID_SEPARATOR) {
      m_bar->addSeparator();
      continue;
    }
    QAction* action = m_parent->ActionFor(id, QString());
    // The strip has no cell for a separator, so image counts real buttons only: with 16-pixel
    // buttons, the second command's cell starts at x = 16 even when a separator stands before it.
    const QRect cell(QPoint(image * button.width(), 0), button);
    ++image;
    if (strip.rect().contains(cell)) action->setIcon(QIcon(strip.copy(cell)));
    action->setIconVisibleInMenu(false);  // the menus read as written, without the button images
    m_bar->addAction(action);
  }
  m_parent->UpdateCommandUI();
  return true;
}

void CToolBar::EnableDocking(unsigned alignments) {
  if (m_bar != nullptr) m_bar->setAllowedAreas(AreasOf(alignments));
}

}  // namespace fw
