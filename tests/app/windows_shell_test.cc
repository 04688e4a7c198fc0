// SPDX-License-Identifier: Apache-2.0
// The real-data road's windows in the running shell: the commands' state right after a run, the zoom
// from a fitted window and across pair sizes, the readout after a scroll.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSignalSpy>
#include <QToolButton>
#include <QStatusBar>
#include <QTest>
#include <random>

#include "app/framework/scripted_prompts.h"
#include "app/grid_geometry.h"
#include "app/mainfrm.h"
#include "app/pairdlg.h"
#include "app/resources.h"
#include "app/stereo_worker.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imageio/write_image.h"
#include "tests/app/shell_harness.h"

namespace {

using namespace vora_shell_testing;

// Drives the shell through its commands, menus and keys, then checks what the frame, the views and
// the documents show. RandomPair supplies the input: its seed is fixed, so equal sizes give equal
// pixels on each call, with the right image taking the first draws and the left the ones after.
// WindowsShellTest::Run carries such a pair through a document's worker to the end before a test
// reads zoom or readout. Tests about the moment a result arrives, progress or cancelling drive the
// worker themselves. WindowMenuTest builds on the same fixture for window listing, shortcuts and
// cascading.
PairChoice RandomPair(int rows, int columns, int blockSize = 8, int range = 16) {
  PairChoice choice;
  choice.right = vora::GreyImage(rows, columns);
  choice.left = vora::GreyImage(rows, columns);
  std::mt19937 random(7);
  for (auto& v : choice.right.values) v = std::uint8_t(random() >> 24);
  for (auto& v : choice.left.values) v = std::uint8_t(random() >> 24);
  choice.blockSize = blockSize;
  choice.range = range;
  return choice;
}

class WindowsShellTest : public ShellTest {
 protected:
  // Looks up the view of whichever window is active at the time of the call, so a document must be
  // open first, and the reference stays with that view even if another window is activated later.
  CVoraView& ActiveView() {
    auto* view = dynamic_cast<CVoraView*>(frame().MDIGetActive()->GetActiveView());
    EXPECT_NE(view, nullptr);
    return *view;
  }
  // As 打开立体图像对… starts it: the main frame shows its progress.
  void Run(CVoraDoc& document, PairChoice choice) {
    // Tracking comes before the start, so that no signal of the run is emitted before the frame
    // listens.
    frame().Track(document.worker());
    document.StartStereo(std::move(choice));
    document.worker().Wait();
    Settle();
  }
};

TEST_F(WindowsShellTest, CopyIsEnabledAsSoonAsARunArrives) {
  CVoraDoc& document = NewDocument();
  EXPECT_FALSE(frame().action(fw::ID_EDIT_COPY)->isEnabled());
  // Started and awaited directly rather than through Run(), so that no Settle() comes between the
  // result and the checks below.
  document.StartStereo(RandomPair(30, 40));
  document.worker().Wait();
  // No menu opened, no window switched: the button follows the document at once.
  EXPECT_TRUE(frame().action(fw::ID_EDIT_COPY)->isEnabled());
  EXPECT_TRUE(frame().action(ID_EXPORT_DISPARITY)->isEnabled());
}

TEST_F(WindowsShellTest, ZoomingInFromAFitGoesToTheNextStepThatShows) {
  CVoraDoc& document = NewDocument();
  Run(document, RandomPair(600, 900, 16, 32));
  CVoraView& view = ActiveView();
  ASSERT_TRUE(view.fitted());
  const double fit = view.zoom();
  // The pair must be too large for the window at full size; otherwise the zoom would not start
  // from a fit below 1.
  ASSERT_LT(fit, 1.0);
  const QString before = frame().zoomPane()->text();
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_IN));
  EXPECT_GT(view.zoom(), fit);
  // The pane's text has to change as well as the number: a step too close to the fit to alter the
  // displayed text would look like a command that did nothing.
  EXPECT_NE(frame().zoomPane()->text(), before);
  EXPECT_DOUBLE_EQ(view.zoom(), grid::ZoomIn(fit));
  // Back to the fit, so that zooming out starts from the same value and its text can be compared
  // with the same `before`.
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_FIT));
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_OUT));
  EXPECT_LT(view.zoom(), fit);
  EXPECT_NE(frame().zoomPane()->text(), before);
}

TEST_F(WindowsShellTest, TheFitIsDecidedAgainForAPairOfAnotherSize) {
  CVoraDoc& document = NewDocument();
  Run(document, RandomPair(600, 900, 16, 32));
  CVoraView& view = ActiveView();
  ASSERT_TRUE(view.fitted());
  Run(document, RandomPair(30, 40));
  EXPECT_FALSE(view.fitted());
  // Sizes are width by height, so 30 rows by 40 columns become {40, 30}. The small pair lands on a
  // regular zoom step, not on the exact fit.
  EXPECT_DOUBLE_EQ(view.zoom(), grid::StepAtOrBelow(grid::FitZoom(view.viewport()->size(), {40, 30}, true)));
  // A pair far beyond what the least step shows still fits whole.
  Run(document, RandomPair(40, 6000, 40, 32));
  EXPECT_TRUE(view.fitted());
  EXPECT_LT(view.zoom(), grid::kMinZoom);
  EXPECT_LE(view.GetTotalSize().width(), view.viewport()->width());
}

TEST_F(WindowsShellTest, TheReadoutFollowsAWheelScroll) {
  CVoraDoc& document = NewDocument();
  Run(document, RandomPair(200, 300));
  frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  CVoraView& view = ActiveView();
  view.ZoomAround(8.0, {});
  Settle();
  // A scroll bar clamps its value to the maximum, so with less room than this the setValue(80)
  // below would move fewer than ten rows (80 pixels at zoom 8).
  ASSERT_GT(view.verticalScrollBar()->maximum(), 80);
  const QPoint point(20, 20);
  QTest::mouseMove(view.viewport(), point);
  Settle();
  const QString before = frame().indicatorBar().widget()->currentMessage();
  ASSERT_EQ(before, view.ReadoutAt(point));
  view.verticalScrollBar()->setValue(80);  // ten image rows further down, the pointer still
  // Makes sure the scroll changed the readout under the pointer; without this, a message left over
  // from before could satisfy the next check.
  EXPECT_NE(view.ReadoutAt(point), before);
  EXPECT_EQ(frame().indicatorBar().widget()->currentMessage(), view.ReadoutAt(point));
}

TEST_F(WindowsShellTest, TheProgressShowsTheShareDoneAndACancelButton) {
  StereoWorker worker;
  frame().Track(worker);
  // The signals are emitted by hand and no run is started, so the figures and their timing are the
  // test's own.
  emit worker.busyChanged(true);
  QTest::qWait(160);  // past the delay before it shows
  EXPECT_FALSE(frame().cancelButton()->isHidden());
  EXPECT_EQ(frame().cancelButton()->text(), "取消");
  // A maximum of 0, equal to the minimum, is how QProgressBar shows a busy indicator without a
  // share.
  EXPECT_EQ(frame().progress()->maximum(), 0);  // busy until the first row is told
  emit worker.progress(30, 120);
  EXPECT_EQ(frame().progress()->maximum(), 1000);
  // 30 of 120 is a quarter, and a quarter of the bar's 1000 units is 250.
  EXPECT_EQ(frame().progress()->value(), 250);
  emit worker.busyChanged(false);
  EXPECT_TRUE(frame().cancelButton()->isHidden());
}

TEST_F(WindowsShellTest, CancelStopsTheRunAndLeavesTheDocumentAsItWas) {
  CVoraDoc& document = NewDocument();
  Run(document, RandomPair(30, 40));
  // Kept as a pointer: the check after the cancel asks for the very same run object, not for an
  // equal one.
  const StereoRun* before = document.run();
  ASSERT_NE(before, nullptr);
  QSignalSpy progress(&document.worker(), &StereoWorker::progress);
  // Large enough to be still going when the first rows are told, whatever the machine.
  frame().Track(document.worker());
  document.StartStereo(RandomPair(2400, 3000, 2, 1024));
  ASSERT_TRUE(progress.wait(20000));
  // If the run had already ended, the cancel would have nothing to stop and the checks below would
  // prove nothing.
  ASSERT_TRUE(document.worker().busy());
  frame().cancelButton()->click();  // at once: on a fast machine the run lasts a few tenths
  EXPECT_FALSE(document.worker().busy());
  EXPECT_TRUE(frame().progress()->isHidden());
  EXPECT_TRUE(frame().cancelButton()->isHidden());
  // Keeps the event loop turning for a while, so that a result queued despite the cancel would
  // arrive before the document is compared.
  QTest::qWait(300);
  EXPECT_EQ(document.run(), before);  // nothing delivered, nothing changed
  EXPECT_EQ(document.ImageSize(), QSize(40, 30));

  // The figures only ever rise, within the rows of the run.
  qint64 last = 0;
  for (const QList<QVariant>& figures : progress) {
    const qint64 done = figures[0].toLongLong();
    // Equal neighbours are accepted; only a step backwards fails.
    EXPECT_GE(done, last);
    EXPECT_LE(done, figures[1].toLongLong());
    EXPECT_EQ(figures[1].toLongLong(), 1200);  // 2400 rows in blocks of 2
    last = done;
  }
}

TEST_F(WindowsShellTest, TheNextPairDialogOffersTheLastPairAndItsSettings) {
  // The dialog's remembered values outlive a test, so they are cleared here for the first dialog
  // to open empty, and again at the end so that later tests don't inherit them.
  QSettings().remove(QStringLiteral("Pair"));
  const QString right = m_dir.filePath("r.png");
  const QString left = m_dir.filePath("l.png");
  ASSERT_TRUE(vora::imageio::WriteGreyPng(right.toStdString(), RandomPair(30, 40).right));
  ASSERT_TRUE(vora::imageio::WriteGreyPng(left.toStdString(), RandomPair(30, 40).left));
  // Queued before the command is sent, because the script plays its part while SendCommand is
  // still inside the dialog.
  m_script.Expect(fw::ScriptedPrompts::Act([&](QDialog& dialog) {
    auto& pair = static_cast<CPairDlg&>(dialog);
    EXPECT_TRUE(pair.pathBox(CPairDlg::kRight)->text().isEmpty());  // nothing yet to offer
    pair.SetPaths(right, left);
    pair.blockSizeBox()->setValue(5);
    pair.rangeBox()->setValue(12);
    pair.referenceBox()->setCurrentIndex(1);
    pair.accept();
    ASSERT_TRUE(WaitForProbes(pair));
  }));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  // The second dialog must come up with the paths, block size 5, range 12 and reference index 1
  // that the first one was given.
  m_script.Expect(ExpectPairFilledIn(right, left, "右图像：40 × 30，PNG　　左图像：40 × 30，PNG", 5, 12, 1));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  EXPECT_TRUE(m_script.done());
  // Lets the worker of each open document finish before the test ends.
  for (fw::CDocument* document : OpenDocuments()) static_cast<CVoraDoc*>(document)->worker().Wait();
  QSettings().remove(QStringLiteral("Pair"));
}

// 窗口: the list of windows below the menu's items, Ctrl+F4, the cascade.
class WindowMenuTest : public WindowsShellTest {
 protected:
  // Matches the whole title, mnemonic included, so renaming the menu makes this return null.
  QMenu* WindowMenu() {
    for (QAction* popup : frame().menuBar()->actions())
      if (popup->text() == "窗口(&W)") return popup->menu();
    return nullptr;
  }
  void Activate() {
    frame().show();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  }
};

TEST_F(WindowMenuTest, TheMenuListsTheWindowsWithTheActiveOneChecked) {
  NewDocument();
  NewDocument();
  // Opens another window on a document already there, so the list must count windows: three of
  // them for two documents.
  ASSERT_TRUE(frame().SendCommand(fw::ID_WINDOW_NEW));
  Settle();
  QMenu* menu = WindowMenu();
  ASSERT_NE(menu, nullptr);
  // The list is filled in when the menu is about to show; emitting the signal triggers that
  // without opening a popup.
  emit menu->aboutToShow();
  const QList<QAction*> items = menu->actions();
  // The four items as declared, then a separator and the three windows in the order they opened.
  ASSERT_EQ(items.size(), 8);
  EXPECT_EQ(items[1]->text(), "关闭(&C)");
  EXPECT_TRUE(items[4]->isSeparator());
  const QList<QMdiSubWindow*> windows = frame().mdiArea()->subWindowList(QMdiArea::CreationOrder);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[5 + i]->text(), QStringLiteral("&%1 %2").arg(i + 1).arg(windows[i]->windowTitle()));
    // The window opened last is the active one, hence index 2.
    EXPECT_EQ(items[5 + i]->isChecked(), i == 2) << i;
  }
  items[5]->trigger();
  Settle();
  EXPECT_EQ(frame().MDIGetActive(), windows[0]);
  // The menu is read afresh from here on, since rebuilding may have replaced the actions `items`
  // points to.
  emit WindowMenu()->aboutToShow();
  EXPECT_TRUE(WindowMenu()->actions()[5]->isChecked());
  EXPECT_EQ(WindowMenu()->actions().size(), 8);  // rebuilt, not added again
}

TEST_F(WindowMenuTest, CtrlF4ClosesTheActiveWindowAndCtrlPlusZooms) {
  // Key shortcuts only fire in an active window, so the frame is shown and activated before any
  // key is sent.
  Activate();
  NewDocument();
  NewDocument();
  ASSERT_EQ(frame().mdiArea()->subWindowList().size(), 2);
  // This view belongs to the window that the first Ctrl+F4 closes, so it must not be used after
  // that.
  CVoraView& view = ActiveView();
  QTest::keyClick(&frame(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view.zoom(), 1.5);
  // Sent as the keypad's minus, which Qt tells apart from the main key by its modifier.
  QTest::keyClick(&frame(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
  QTest::keyClick(&frame(), Qt::Key_F4, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(frame().mdiArea()->subWindowList().size(), 1);
  // Each document has a single window here, so closing the window closes its document too.
  EXPECT_EQ(OpenDocuments().size(), 1u);
  QTest::keyClick(&frame(), Qt::Key_F4, Qt::ControlModifier);
  Settle();
  EXPECT_TRUE(OpenDocuments().empty());
}

TEST_F(WindowMenuTest, CascadingKeepsTheWindowsLarge) {
  Activate();
  frame().resize(1200, 900);
  Settle();
  for (int i = 0; i < 3; ++i) NewDocument();
  ASSERT_TRUE(frame().SendCommand(fw::ID_WINDOW_CASCADE));
  Settle();
  const QSize area = frame().mdiArea()->viewport()->size();
  // StackingOrder runs from the bottom window to the top one, so windows[0] is the rearmost and
  // belongs in the corner, with the next one set lower.
  QList<QMdiSubWindow*> windows = frame().mdiArea()->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(windows.size(), 3);
  for (QMdiSubWindow* window : windows) {
    EXPECT_GE(window->width(), area.width() * 2 / 3);
    EXPECT_GE(window->height(), area.height() * 2 / 3);
    EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(window->geometry())) << window->geometry().x();
  }
  EXPECT_EQ(windows[0]->pos(), QPoint(0, 0));
  EXPECT_GT(windows[1]->pos().y(), 0);
  EXPECT_EQ(windows.back(), frame().MDIGetActive());  // the active one on top
}

}  // namespace
