// SPDX-License-Identifier: Apache-2.0
#include "app/mainfrm.h"

#include <QLabel>
#include <QAction>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "app/framework/resources.h"
#include "app/framework/view.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/stereo_worker.h"

namespace {

// The status bar's panes: the stretching message pane, then the lock-key indicators.
const int indicators[] = {
    fw::ID_SEPARATOR,
    fw::ID_INDICATOR_CAPS,
    fw::ID_INDICATOR_NUM,
    fw::ID_INDICATOR_SCRL,
};

// The delay after which a run still going shows its progress: shorter runs finish without a flicker.
constexpr int kProgressDelayMs = 100;

// A failed bar is a fault of the build, not of the user: tell the developer only.
void Trace([[maybe_unused]] const char* text) {
#ifndef NDEBUG
  qDebug("%s", text);
#endif
}

}  // namespace

VORA_MESSAGE_MAP(CMainFrame, fw::CMDIFrameWnd,
                 fw::OnCommand<&CMainFrame::OnWindowCascade, &CMainFrame::OnUpdateNeedsChild>(fw::ID_WINDOW_CASCADE),
                 fw::OnCommand<&CMainFrame::OnCloseActive, &CMainFrame::OnUpdateNeedsChild>(ID_WINDOW_CLOSE_ACTIVE))

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

bool CMainFrame::PreCreateWindow(fw::CREATESTRUCT& cs) { return fw::CMDIFrameWnd::PreCreateWindow(cs); }

int CMainFrame::OnCreate(const fw::CREATESTRUCT& cs) {
  if (fw::CMDIFrameWnd::OnCreate(cs) == -1) return -1;

  // The toolbar's child id is that of the "工具栏(&T)" command, so the standard toggle finds it.
  if (!m_wndToolBar.CreateEx(this, fw::TBSTYLE_FLAT,
                             fw::CBRS_TOP | fw::CBRS_GRIPPER | fw::CBRS_TOOLTIPS | fw::CBRS_FLYBY |
                                 fw::CBRS_SIZE_DYNAMIC,
                             fw::ID_VIEW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
    Trace("Failed to create toolbar\n");
    return -1;
  }

  if (!m_wndStatusBar.Create(this, fw::CBRS_BOTTOM, fw::ID_VIEW_STATUS_BAR)) {
    Trace("Failed to create status bar\n");
    return -1;
  }
  // The progress and the zoom stand left of the indicators, which SetIndicators adds after them.
  QStatusBar* bar = m_wndStatusBar.widget();
  // The share of block rows done; busy until the first row is.
  m_progressText = new QLabel(msg::Text(msg::kEstimating), bar);
  m_progressText->hide();
  bar->addPermanentWidget(m_progressText);
  m_progress = new QProgressBar(bar);
  m_progress->setRange(0, 0);
  m_progress->setMaximumWidth(120);
  m_progress->hide();
  bar->addPermanentWidget(m_progress);
  m_cancel = new QToolButton(bar);
  m_cancel->setText(msg::Text(msg::kCancelRun));
  m_cancel->setToolTip(msg::Text(msg::kCancelRunTip));
  m_cancel->hide();
  connect(m_cancel, &QToolButton::clicked, this, [this] {
    // Cancel changes the set: take the workers first.
    std::vector<StereoWorker*> workers;
    for (const auto& [worker, share] : m_busy) workers.push_back(worker);
    for (StereoWorker* worker : workers) worker->Cancel();
  });
  bar->addPermanentWidget(m_cancel);
  m_zoomPane = new QLabel(bar);
  m_zoomPane->setAlignment(Qt::AlignCenter);
  m_zoomPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_zoomPane->setMinimumWidth(m_zoomPane->fontMetrics().horizontalAdvance(msg::Text(msg::kZoomPane).arg(800)) + 8);
  bar->addPermanentWidget(m_zoomPane);
  if (!m_wndStatusBar.SetIndicators(indicators, static_cast<int>(std::size(indicators)))) {
    Trace("Failed to create status bar\n");
    return -1;
  }
  m_progressDelay = new QTimer(this);
  m_progressDelay->setSingleShot(true);
  m_progressDelay->setInterval(kProgressDelayMs);
  connect(m_progressDelay, &QTimer::timeout, this, [this] { UpdateProgress(); });
  connect(mdiArea(), &QMdiArea::subWindowActivated, this, [this] {
    ShowActiveZoom();
    FollowWindowMenu();
    TakeCloseKeys();
  });
  BindWindowKeys();

  m_wndToolBar.EnableDocking(fw::CBRS_ALIGN_ANY);
  EnableDocking(fw::CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  return 0;
}

void CMainFrame::ShowZoom(std::optional<double> zoom) {
  if (m_zoomPane == nullptr) return;
  m_zoomPane->setText(zoom ? msg::Text(msg::kZoomPane).arg(std::lround(*zoom * 100)) : QString());
}

void CMainFrame::ShowReadout(const QString& text) {
  if (QStatusBar* bar = m_wndStatusBar.widget()) {
    if (text.isEmpty())
      bar->clearMessage();
    else
      bar->showMessage(text);
  }
}

void CMainFrame::Track(StereoWorker& worker) {
  if (worker.property("vora-tracked").toBool()) return;
  worker.setProperty("vora-tracked", true);
  StereoWorker* key = &worker;
  connect(&worker, &StereoWorker::busyChanged, this, [this, key](bool busy) {
    if (busy)
      m_busy[key] = {};
    else
      m_busy.erase(key);
    if (busy)
      m_progressDelay->start();
    else
      UpdateProgress();
  });
  connect(&worker, &StereoWorker::progress, this, [this, key](qint64 done, qint64 total) {
    if (!m_busy.contains(key)) return;
    m_busy[key] = {done, total};
    UpdateProgress();
  });
  connect(&worker, &QObject::destroyed, this, [this, key] {
    m_busy.erase(key);
    UpdateProgress();
  });
  if (worker.busy()) {
    m_busy[key] = {};
    m_progressDelay->start();
  }
}

void CMainFrame::ShowActiveZoom() {
  fw::CMDIChildWnd* child = MDIGetActive();
  auto* view = child != nullptr ? dynamic_cast<const ZoomedView*>(child->GetActiveView()) : nullptr;
  ShowZoom(view != nullptr ? std::optional<double>(view->zoom()) : std::nullopt);
}

void CMainFrame::UpdateProgress() {
  if (m_progress == nullptr) return;
  const bool show = !m_busy.empty() && !m_progressDelay->isActive();
  // Several runs at once read as one: their rows together.
  qint64 done = 0, total = 0;
  for (const auto& [worker, share] : m_busy) {
    done += share.done;
    total += share.total;
  }
  if (total > 0) {
    // In thousandths, so that a range of any size fits the bar's int.
    m_progress->setRange(0, 1000);
    m_progress->setValue(int(done * 1000 / total));
  } else {
    m_progress->setRange(0, 0);
  }
  m_progress->setVisible(show);
  m_progressText->setVisible(show);
  m_cancel->setVisible(show);
}

void CMainFrame::BindWindowKeys() {
  // Actions, not shortcuts of the accelerator table: that table stays as declared.
  for (const fw::Accelerator& key : VoraWindowKeys()) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(QString::fromUtf8(key.keys.data(), qsizetype(key.keys.size()))));
    action->setShortcutContext(Qt::WindowShortcut);
    const int command = key.command;
    connect(action, &QAction::triggered, this, [this, command] { SendCommand(command); });
    addAction(action);
  }
}

void CMainFrame::TakeCloseKeys() {
  // Each document window's own menu binds Ctrl+F4 to its close; with two windows open the key is
  // ambiguous and does nothing. The frame's one action closes the active window instead.
  const QKeySequence close(QKeyCombination(Qt::CTRL, Qt::Key_F4));
  for (QMdiSubWindow* window : mdiArea()->subWindowList()) {
    QMenu* menu = window->systemMenu();
    if (menu == nullptr) continue;
    for (QAction* item : menu->actions()) {
      QList<QKeySequence> keys = item->shortcuts();
      if (keys.removeAll(close) > 0) item->setShortcuts(keys);
    }
  }
}

void CMainFrame::FollowWindowMenu() {
  // The menu bar is rebuilt as the active window changes; each 窗口 menu, found by its cascade item, gets
  // its list when it opens.
  QAction* cascade = action(fw::ID_WINDOW_CASCADE);
  if (cascade == nullptr) return;
  for (QObject* object : cascade->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(object);
    if (menu == nullptr || menu->property("vora-window-list").toBool()) continue;
    menu->setProperty("vora-window-list", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowList(menu); });
  }
}

QList<QAction*> CMainFrame::WindowListActions() const { return m_windowList; }

void CMainFrame::FillWindowList(QMenu* menu) {
  for (QAction* entry : std::as_const(m_windowList)) {
    if (QWidget* owner = qobject_cast<QWidget*>(entry->parent()); owner != nullptr) owner->removeAction(entry);
    entry->deleteLater();  // a click on it may still be on its way
  }
  m_windowList.clear();
  const QList<QMdiSubWindow*> windows = mdiArea()->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = MDIGetActive();
  int number = 0;
  for (QMdiSubWindow* window : windows) {
    if (window->isHidden()) continue;
    ++number;
    const QString title = window->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString text = number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title) : title;
    if (m_windowList.isEmpty()) m_windowList << menu->addSeparator();
    QAction* entry = menu->addAction(text);
    entry->setCheckable(true);
    entry->setChecked(window == active);
    QPointer<QMdiSubWindow> target(window);
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target) mdiArea()->setActiveSubWindow(target);
    });
    m_windowList << entry;
  }
}

void CMainFrame::OnUpdateNeedsChild(fw::CCmdUI& ui) {
  ui.Enable(MDIGetActive() != nullptr);
  FollowWindowMenu();  // every update follows a rebuilt menu bar, and precedes the menu's opening
}

void CMainFrame::OnCloseActive() {
  if (fw::CMDIChildWnd* child = MDIGetActive()) child->close();
}

void CMainFrame::OnWindowCascade() { CascadeWindows(); }

void CMainFrame::CascadeWindows() {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : mdiArea()->subWindowList(QMdiArea::StackingOrder))
    if (!window->isHidden() && !window->isMinimized()) windows << window;
  if (windows.isEmpty()) return;
  const QRect area = mdiArea()->viewport()->rect();
  QStyleOptionTitleBar option;
  option.initFrom(windows.front());
  const int step = windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, windows.front());
  const int count = int(windows.size());
  const QSize size(std::max(area.width() * 2 / 3, area.width() - (count - 1) * step),
                   std::max(area.height() * 2 / 3, area.height() - (count - 1) * step));
  // The steps start again at the top left once a window would leave the workspace.
  const int fitting = std::max(1, 1 + std::min(area.width() - size.width(), area.height() - size.height()) / std::max(1, step));
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow* window = windows[qsizetype(i)];
    if (window->isMaximized()) window->showNormal();
    const int place = i % fitting;
    window->setGeometry(QRect(QPoint(place * step, place * step), size));
    window->raise();  // stacking order: the active window ends on top
  }
  if (QMdiSubWindow* active = mdiArea()->activeSubWindow()) active->raise();
}
