// SPDX-License-Identifier: Apache-2.0
#include "app/framework/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "app/framework/application.h"
#include "app/framework/child_frame.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/recent_files.h"
#include "app/framework/resources.h"
#include "app/framework/toolbar.h"

namespace fw {
namespace {

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// "&1 /home/me/a.raw": the mnemonic numbers the first nine; a "&" in the path is shown as it is.
QString RecentFileLabel(int index, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  const QString number = index < 9 ? QStringLiteral("&%1").arg(index + 1)
                                   : index == 9 ? QStringLiteral("1&0") : QString::number(index + 1);
  return number + QLatin1Char(' ') + shown;
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.append(url.toLocalFile());
  }
  return files;
}

// Lets a disabled menu item become the current one under the pointer, so that its prompt shows in the
// status bar as a disabled button's does; choosing it still does nothing.
class DisabledItemsActiveStyle : public QProxyStyle {
 public:
  // The application's own style underneath, so the menus look like everything else.
  DisabledItemsActiveStyle() : QProxyStyle(QApplication::style()->name()) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

VORA_MESSAGE_MAP(CMDIFrameWnd, CCmdTarget,
                 OnCommand<&CMDIFrameWnd::OnWindowNew>(ID_WINDOW_NEW),
                 OnCommand<&CMDIFrameWnd::OnWindowCascade>(ID_WINDOW_CASCADE),
                 OnCommand<&CMDIFrameWnd::OnWindowTile>(ID_WINDOW_TILE_HORZ),
                 OnCommand<&CMDIFrameWnd::OnWindowArrange>(ID_WINDOW_ARRANGE),
                 OnCommand<&CMDIFrameWnd::OnViewToolbar, &CMDIFrameWnd::OnUpdateViewToolbar>(ID_VIEW_TOOLBAR),
                 OnCommand<&CMDIFrameWnd::OnViewStatusBar, &CMDIFrameWnd::OnUpdateViewStatusBar>(
                     ID_VIEW_STATUS_BAR),
                 OnCommand<&CMDIFrameWnd::OnAppExit>(ID_APP_EXIT))

CMDIFrameWnd::CMDIFrameWnd() : m_mdi(new QMdiArea(this)), m_menuStyle(new DisabledItemsActiveStyle) {
  m_menuStyle->setParent(this);
  setCentralWidget(m_mdi);
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { OnActiveChildChanged(); });
}

CMDIFrameWnd::~CMDIFrameWnd() {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  // The child frames go while this is still a whole frame; m_mdi null tells every handler to stop.
  QMdiArea* area = std::exchange(m_mdi, nullptr);
  disconnect(area, nullptr, this, nullptr);
  delete area;
}

bool CMDIFrameWnd::LoadFrame(int resourceId, unsigned style) {
  m_resourceId = resourceId;
  m_style = style;
  CREATESTRUCT cs;
  cs.style = style;
  if (!PreCreateWindow(cs)) return false;
  if (cs.cx > 0 && cs.cy > 0) {
    resize(cs.cx, cs.cy);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Qt's own default fits the contents' hints, too small for child frames of a fixed size; take most of
    // the screen, as a desktop's default placement of a main window does.
    resize(screen->availableSize() * 9 / 10);
  }
  if (cs.x >= 0 && cs.y >= 0) move(cs.x, cs.y);

  if (const IconResource* icon = FindIcon(resourceId)) {
    QIcon shown;
    if (!icon->largeXpm.empty()) shown.addPixmap(QPixmap(icon->largeXpm.data()));
    if (!icon->smallXpm.empty()) shown.addPixmap(QPixmap(icon->smallXpm.data()));
    setWindowIcon(shown);
  }
  ShowMenu(resourceId);
  if (const AcceleratorResource* keys = FindAccelerators(resourceId)) {
    for (const Accelerator& key : keys->entries) {
      // Within this window, child frames included; dialogs are windows of their own and keep their keys.
      auto* shortcut = new QShortcut(QKeySequence(Text(key.keys)), this);
      shortcut->setContext(Qt::WindowShortcut);
      const int command = key.command;
      connect(shortcut, &QShortcut::activated, this, [this, command] { SendCommand(command); });
    }
  }
  if (OnCreate(cs) == -1) return false;
  UpdateCaption();
  UpdateCommandUI();
  return true;
}

bool CMDIFrameWnd::PreCreateWindow(CREATESTRUCT&) { return true; }

int CMDIFrameWnd::OnCreate(const CREATESTRUCT&) { return 0; }

// Qt's main window docks on every side already; the toolbar's own allowed areas decide.
void CMDIFrameWnd::EnableDocking(unsigned) {}

void CMDIFrameWnd::DockControlBar(CToolBar* bar) {
  if (bar == nullptr || bar->widget() == nullptr) return;
  const Qt::ToolBarArea area = toolBarArea(bar->widget());
  addToolBar(area == Qt::NoToolBarArea ? Qt::TopToolBarArea : area, bar->widget());
}

void CMDIFrameWnd::DragAcceptFiles(bool accept) { setAcceptDrops(accept); }

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  if (m_mdi == nullptr) return nullptr;
  // currentSubWindow, not activeSubWindow: the active child stays active while another application has
  // the focus. A dying frame is no longer a CMDIChildWnd, so the cast drops it.
  auto* child = dynamic_cast<CMDIChildWnd*>(m_mdi->currentSubWindow());
  return child != nullptr && !child->isHidden() ? child : nullptr;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child, const CREATESTRUCT& cs) {
  if (child == nullptr || m_mdi == nullptr) return;
  if (m_mdi->subWindowList().isEmpty()) m_cascade = 0;  // an empty workspace starts at the top left
  m_mdi->addSubWindow(child);
  if (cs.cx > 0 && cs.cy > 0) child->resize(cs.cx, cs.cy);  // the outer size, title bar and borders included
  child->move(cs.x >= 0 && cs.y >= 0 ? QPoint(cs.x, cs.y) : NextCascadePosition(*child));
  // A title changes with the document's name, and with it what the document's commands may do.
  connect(child, &QWidget::windowTitleChanged, this, [this] {
    UpdateCaption();
    UpdateCommandUI();
  });
  connect(child, &QMdiSubWindow::windowStateChanged, this, [this] { UpdateCaption(); });
  // Closing the last child may not activate another; look again once it has gone.
  connect(child, &QObject::destroyed, this, [this] {
    QTimer::singleShot(0, this, [this] { OnActiveChildChanged(); });
  });
}

// Qt's own placement puts a child where it overlaps the others least, which for large children is the
// bottom right with the title bar out of view. Instead each child goes one title bar further down and
// right than the last, and back to the top left when its title bar would not lie in the workspace there:
// the whole bar, or for a child wider than the workspace its left end (the icon and the caption's start).
QPoint CMDIFrameWnd::NextCascadePosition(const QMdiSubWindow& child) {
  QStyleOptionTitleBar option;
  option.initFrom(&child);
  const int step = child.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &child);
  const QRect workspace = m_mdi->viewport()->rect();
  const int width = child.width() <= workspace.width() ? child.width() : step;
  const auto fits = [&](int index) {
    return workspace.contains(QRect(QPoint(index * step, index * step), QSize(width, step)));
  };
  if (m_cascade > 0 && !fits(m_cascade)) m_cascade = 0;
  const int index = m_cascade++;
  return {index * step, index * step};
}

bool CMDIFrameWnd::SendCommand(int id) {
  CCmdUI ui(id);
  if (!OnCmdMsg(id, &ui) || !ui.enabled() || m_grayed.contains(id)) return false;
  OnCmdMsg(id, nullptr);
  UpdateCommandUI();
  return true;
}

bool CMDIFrameWnd::OnCmdMsg(int id, CCmdUI* ui) {
  if (CMDIChildWnd* child = MDIGetActive(); child != nullptr && child->OnCmdMsg(id, ui)) return true;
  if (DispatchOwn(id, ui)) return true;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, ui);
}

void CMDIFrameWnd::UpdateCommandUI() {
  if (m_mdi == nullptr) return;
  for (const auto& [id, action] : m_actions) {
    CCmdUI ui(id);
    const bool handled = OnCmdMsg(id, &ui);
    action->setEnabled(handled && ui.enabled() && !m_grayed.contains(id));
    action->setCheckable(ui.checkable());
    if (ui.checkable()) action->setChecked(ui.checked());
  }
}

QAction* CMDIFrameWnd::action(int id) const {
  auto found = m_actions.find(id);
  return found != m_actions.end() ? found->second : nullptr;
}

QAction* CMDIFrameWnd::ActionFor(int id, const QString& text) {
  QAction*& action = m_actions[id];
  if (action == nullptr) {
    action = new QAction(this);
    const QString prompt = Text(LoadString(id));
    // The whole prompt is both tips: the strings hold no separate short form.
    action->setStatusTip(prompt);
    if (!prompt.isEmpty()) action->setToolTip(prompt);
    connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
  }
  if (!text.isEmpty()) action->setText(text);
  return action;
}

void CMDIFrameWnd::ShowMenu(int resourceId) {
  if (resourceId == m_shownMenu && !m_menus.empty()) return;
  m_shownMenu = resourceId;
  BuildMenuBar();
}

void CMDIFrameWnd::UpdateRecentFileMenu() {
  BuildMenuBar();
  UpdateCommandUI();
}

void CMDIFrameWnd::BuildMenuBar() {
  menuBar()->clear();
  // Later, not now: the menu being rebuilt may be the one whose item is running this command.
  for (QMenu* menu : m_menus) menu->deleteLater();
  m_menus.clear();
  m_grayed.clear();
  const MenuResource* resource = FindMenu(m_shownMenu);
  if (resource == nullptr) return;
  for (const MenuItem& popup : resource->popups) {
    QMenu* menu = BuildPopup(popup, this);
    menuBar()->addMenu(menu);
    m_menus.push_back(menu);
  }
}

QMenu* CMDIFrameWnd::BuildPopup(const MenuItem& popup, QWidget* parent) {
  auto* menu = new QMenu(Text(popup.text), parent);
  menu->setStyle(m_menuStyle);
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
  for (const MenuItem& item : popup.children) {
    switch (item.kind) {
      case MenuItem::kSeparator:
        menu->addSeparator();
        break;
      case MenuItem::kPopup:
        menu->addMenu(BuildPopup(item, menu));
        break;
      case MenuItem::kCommand: {
        CWinApp* app = AfxGetApp();
        CRecentFileList* recent = app != nullptr ? app->recentFiles() : nullptr;
        if (item.id == ID_FILE_MRU_FILE1 && recent != nullptr && !recent->entries().isEmpty()) {
          AddRecentFileItems(menu);
          break;
        }
        menu->addAction(ActionFor(item.id, Text(item.text)));
        if (item.grayed) m_grayed.insert(item.id);
        break;
      }
    }
  }
  return menu;
}

void CMDIFrameWnd::AddRecentFileItems(QMenu* menu) {
  const QStringList& entries = AfxGetApp()->recentFiles()->entries();
  const int count = std::min<int>(entries.size(), ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1);
  for (int i = 0; i < count; ++i) menu->addAction(ActionFor(ID_FILE_MRU_FILE1 + i, RecentFileLabel(i, entries[i])));
}

void CMDIFrameWnd::UpdateCaption() {
  if (m_mdi == nullptr) return;
  QString caption = Text(LoadString(m_resourceId));
  if (m_style & FWS_ADDTOTITLE) {
    CMDIChildWnd* child = MDIGetActive();
    CDocument* document = child != nullptr ? child->GetActiveDocument() : nullptr;
    // A maximised child shows its own title in brackets instead ("图像处理 - [a.raw]"), as Qt writes it
    // into the caption; the document's name is not added a second time.
    if (child != nullptr && child->isMaximized() && !child->windowTitle().isEmpty()) {
      const QString bracketed = QLatin1Char('[') + child->windowTitle() + QLatin1Char(']');
      caption = caption.isEmpty() ? bracketed : caption + QStringLiteral(" - ") + bracketed;
    } else if (document != nullptr && !document->GetTitle().isEmpty()) {
      caption = caption.isEmpty() ? document->GetTitle() : caption + QStringLiteral(" - ") + document->GetTitle();
    }
  }
  setWindowTitle(caption);
}

void CMDIFrameWnd::OnActiveChildChanged() {
  if (m_mdi == nullptr) return;
  int menu = m_resourceId;
  if (CMDIChildWnd* child = MDIGetActive()) {
    CDocument* document = child->GetActiveDocument();
    CDocTemplate* docTemplate = document != nullptr ? document->GetDocTemplate() : nullptr;
    if (docTemplate != nullptr && FindMenu(docTemplate->resourceId()) != nullptr) menu = docTemplate->resourceId();
  }
  ShowMenu(menu);
  UpdateCaption();
  UpdateCommandUI();
}

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* child = MDIGetActive();
  CDocument* document = child != nullptr ? child->GetActiveDocument() : nullptr;
  if (document != nullptr && document->GetDocTemplate() != nullptr)
    document->GetDocTemplate()->CreateNewFrame(*document);
}

void CMDIFrameWnd::OnWindowCascade() { m_mdi->cascadeSubWindows(); }

void CMDIFrameWnd::OnWindowTile() { m_mdi->tileSubWindows(); }

// Qt has no call for this: the minimised child frames are laid in rows along the bottom of the area,
// left to right, a new row above when one is full.
void CMDIFrameWnd::OnWindowArrange() {
  const QRect area = m_mdi->viewport()->rect();
  int x = 0;
  int rowBottom = area.height();
  int rowHeight = 0;
  for (QMdiSubWindow* child : m_mdi->subWindowList()) {
    if (!child->isMinimized() || child->isHidden()) continue;
    const QSize size = child->size();
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      rowBottom -= rowHeight;
      rowHeight = 0;
    }
    child->move(x, rowBottom - size.height());
    x += size.width();
    rowHeight = std::max(rowHeight, size.height());
  }
}

void CMDIFrameWnd::OnViewToolbar() {
  if (m_toolBar != nullptr) m_toolBar->setVisible(m_toolBar->isHidden());
}

void CMDIFrameWnd::OnUpdateViewToolbar(CCmdUI& ui) {
  ui.Enable(m_toolBar != nullptr);
  ui.SetCheck(m_toolBar != nullptr && !m_toolBar->isHidden());
}

void CMDIFrameWnd::OnViewStatusBar() {
  if (m_statusBar != nullptr) m_statusBar->setVisible(m_statusBar->isHidden());
}

void CMDIFrameWnd::OnUpdateViewStatusBar(CCmdUI& ui) {
  ui.Enable(m_statusBar != nullptr);
  ui.SetCheck(m_statusBar != nullptr && !m_statusBar->isHidden());
}

void CMDIFrameWnd::OnAppExit() { close(); }

bool CMDIFrameWnd::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // An empty tip clears the message, which brings the idle text back.
    if (m_statusBar != nullptr) m_statusBar->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
  CWinApp* app = AfxGetApp();
  if (app != nullptr) {
    std::vector<CDocument*> open;
    for (const auto& docTemplate : app->docTemplates())
      for (const auto& document : docTemplate->documents()) open.push_back(document.get());
    for (CDocument* document : open) {
      if (!document->SaveModified()) {
        event->ignore();
        return;
      }
    }
    // Closing one document never closes another, so the pointers gathered above stay good.
    for (CDocument* document : open) document->OnCloseDocument();
  }
  QMainWindow::closeEvent(event);
}

void CMDIFrameWnd::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CMDIFrameWnd::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  activateWindow();
  // Opened after the drop has finished: a message box inside the drop would hold the dragging program.
  QTimer::singleShot(0, this, [files] {
    if (CWinApp* app = AfxGetApp()) app->OnDropFiles(files);
  });
}

}  // namespace fw
