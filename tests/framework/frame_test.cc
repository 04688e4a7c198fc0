// SPDX-License-Identifier: Apache-2.0
#include "app/framework/frame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "tests/framework/core_fixture.h"

namespace fw::coretest {
namespace {

using FrameTest = CoreFixture;

// Drives a live main frame through commands, key presses, hovers, drops and window closing, and
// checks what the user would then see. A test brings the frame into a state, often with
// NewDocument(), acts on it, then reads the result from the Calls() log, the document count, or
// the frame's actions, menus and bars. Menu items and toolbar buttons share the QAction that
// frame->action(id) returns, so a state found there holds for both. After a child window is
// closed, ProcessEvents() has to run before the results are read.
QMenu* MenuNamed(QMenuBar* bar, const QString& title) {
  for (QAction* action : bar->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

// A separator becomes "-", so one list comparison covers order, grouping and wording. The texts
// keep their "&" marks and the tab before a shortcut. The menu must not be null, as it is
// dereferenced at once.
QStringList ItemTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

// The table gives the expected handler for the same command in both states. kSharedCmd shows the
// order best: with no document the main frame runs it, and with one the view gets there first, so
// the main frame is not asked to run it as well.
TEST_F(FrameTest, CommandsGoViewDocumentChildMainApplicationAndTheFirstHandlerRuns) {
  struct Case {
    int id;
    const char* withoutDocument;  // who runs it with no document window; empty: nobody (disabled)
    const char* withDocument;
  };
  const Case cases[] = {
      {kViewCmd, "", "view"},     {kDocCmd, "", "document"}, {kChildCmd, "", "child"},
      {kMainCmd, "main", "main"}, {kAppCmd, "app", "app"},   {kNobodyCmd, "", ""},
      {kSharedCmd, "main", "view"},  // declared by all five: the first in the chain wins
  };
  // False has to come first: the document made in the second pass stays open, so the state without
  // one could not be tested after it.
  for (bool withDocument : {false, true}) {
    if (withDocument) {
      ASSERT_NE(NewDocument(), nullptr);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.id << (withDocument ? " with" : " without") << " a document");
      const std::string who = withDocument ? c.withDocument : c.withoutDocument;
      // The log is compared as a whole below, so entries from the previous command must go.
      Calls().clear();
      // SendCommand reports whether a handler ran. For kDocCmd without a document, who is empty,
      // so the call must return false and leave the log empty; with a document the log must hold
      // the single entry "document:" plus the id.
      EXPECT_EQ(frame->SendCommand(c.id), !who.empty());
      EXPECT_EQ(Calls(), who.empty() ? std::vector<std::string>{}
                                     : std::vector<std::string>{who + ":" + std::to_string(c.id)});
      ASSERT_NE(frame->action(c.id), nullptr);
      EXPECT_EQ(frame->action(c.id)->isEnabled(), !who.empty());  // one computation for menu and toolbar
    }
  }
}

TEST_F(FrameTest, UnhandledCommandsAreDisabledInMenuAndToolbarAlikeAndFollowTheActiveChild) {
  QToolBar* bar = frame->toolBar.widget();
  // Looks at the widget that the toolbar made for the action, not at the action itself, so the
  // checks show that the state reaches the button.
  auto button = [&](int id) { return bar->widgetForAction(frame->action(id)); };
  ASSERT_NE(button(ID_EDIT_UNDO), nullptr);
  EXPECT_FALSE(frame->action(ID_EDIT_UNDO)->isEnabled());
  EXPECT_FALSE(button(ID_EDIT_UNDO)->isEnabled());
  EXPECT_FALSE(button(ID_FILE_SAVE)->isEnabled());  // a document command with no document
  EXPECT_TRUE(button(ID_FILE_NEW)->isEnabled());

  // A document gives save a handler but undo still has none. Enabling thus depends on finding a
  // handler, not merely on a document being open.
  ASSERT_NE(NewDocument(), nullptr);
  EXPECT_TRUE(button(ID_FILE_SAVE)->isEnabled());
  EXPECT_FALSE(button(ID_EDIT_UNDO)->isEnabled());

  frame->MDIGetActive()->close();
  // The active child has changed by closing, and the pending events must run before the count and
  // the button reflect it.
  ProcessEvents();
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_FALSE(button(ID_FILE_SAVE)->isEnabled());
}

TEST_F(FrameTest, BarTogglesShowTheirStateAsACheckAndRecomputeBeforeAMenuOpens) {
  QAction* toggle = frame->action(ID_VIEW_TOOLBAR);
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isCheckable());
  EXPECT_TRUE(toggle->isChecked());
  // The counterpart: a command without an on/off state must not get a check mark.
  EXPECT_FALSE(frame->action(ID_FILE_NEW)->isCheckable());

  // The command hides the bar and unchecks its action in one go; no menu has to open for the check
  // to be right.
  ASSERT_TRUE(frame->SendCommand(ID_VIEW_TOOLBAR));
  EXPECT_TRUE(frame->toolBar.widget()->isHidden());
  EXPECT_FALSE(toggle->isChecked());
  ASSERT_TRUE(frame->SendCommand(ID_VIEW_STATUS_BAR));
  EXPECT_TRUE(frame->statusBar.widget()->isHidden());
  EXPECT_FALSE(frame->action(ID_VIEW_STATUS_BAR)->isChecked());

  // Changed behind the framework's back: the menu shows the truth as soon as it opens.
  frame->toolBar.widget()->show();
  // The lookup compares the full title, including the "&V" mark.
  QMenu* view = MenuNamed(frame->menuBar(), QStringLiteral("视图(&V)"));
  ASSERT_NE(view, nullptr);
  // Emitting the signal makes the menu recompute its items without popping up a real one, which
  // could block the test. The toggle was last unchecked by the command, and show() on the bar did
  // not go through that command, so this step is what must bring the check back.
  emit view->aboutToShow();
  EXPECT_TRUE(toggle->isChecked());
}

TEST_F(FrameTest, MenuBarAndCaptionFollowWhetherADocumentIsActive) {
  // MenuTitles() joins the titles with "|". The edit and window menus are absent here and appear
  // with the first document.
  const QString frameMenu = QStringLiteral("文件(&F)|视图(&V)|测试");
  EXPECT_EQ(MenuTitles(), frameMenu);
  EXPECT_EQ(frame->shownMenu(), IDR_TESTFRAME);
  EXPECT_EQ(frame->windowTitle(), QString::fromUtf8(kFrameCaption));

  ASSERT_NE(NewDocument(), nullptr);
  EXPECT_EQ(MenuTitles(), QStringLiteral("文件(&F)|编辑(&E)|视图(&V)|窗口(&W)|测试"));
  EXPECT_EQ(frame->shownMenu(), IDR_TESTTYPE);
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("测试框架 - Test1"));
  // The menu is looked up after the document is created, because the bar now shows the document's
  // menus and its file menu has more items than the frame's. The recent files placeholder is still
  // a plain item, as no file has been opened.
  EXPECT_EQ(ItemTexts(MenuNamed(frame->menuBar(), QStringLiteral("文件(&F)"))),
            (QStringList{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "关闭(&C)", "保存(&S)\tCtrl+S", "另存为(&A)...",
                         "-", "最近文件", "-", "退出(&X)"}));

  frame->MDIGetActive()->close();
  ProcessEvents();
  EXPECT_EQ(MenuTitles(), frameMenu);
  EXPECT_EQ(frame->windowTitle(), QString::fromUtf8(kFrameCaption));
}

TEST_F(FrameTest, KeysRunHandledCommandsOnceAndUnhandledOnesNotAtAll) {
  // Qt delivers shortcuts to the active window, so the key clicks would do nothing before
  // activation is complete.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

  QTest::keyClick(frame, Qt::Key_T, Qt::ControlModifier);
  // Comparing the whole log catches a shortcut that fires twice as well as one that does not fire.
  EXPECT_EQ(Calls(), std::vector<std::string>{"main:40004"});

  Calls().clear();
  // These three keys belong to commands without a handler here. They must neither log a call nor
  // create a document as a side effect.
  QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);  // undo: nobody handles it
  QTest::keyClick(frame, Qt::Key_Backspace, Qt::AltModifier);
  QTest::keyClick(frame, Qt::Key_F6);  // next pane: nobody handles it here either
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(documentCount(), 0u);

  // New runs in the framework, not in a logging test handler, so its effect is counted in
  // documents. Exactly one shows that the key ran it once.
  QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_TRUE(script.done());
}

TEST_F(FrameTest, StatusBarShowsAPromptWhileOneIsAskedForAndTheIdleTextOtherwise) {
  QStatusBar* bar = frame->statusBar.widget();
  // The idle text lives in a label of its own, apart from QStatusBar's temporary message, which is
  // why the two are checked separately.
  QLabel* message = frame->statusBar.messagePane();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QString::fromUtf8(kIdleText));
  EXPECT_TRUE(bar->currentMessage().isEmpty());

  // QAction sends a status tip event to the given widget, so the prompt takes the same route
  // through the frame as in real use. While a temporary message shows, QStatusBar hides its
  // ordinary widgets, and the idle pane with them.
  frame->action(ID_FILE_OPEN)->showStatusText(frame);  // what hovering the menu item does
  EXPECT_EQ(bar->currentMessage(), QString::fromUtf8(kOpenPrompt));
  EXPECT_TRUE(message->isHidden());

  // An empty tip clears the temporary message, and that makes the idle pane visible again.
  QStatusTipEvent none{QString()};  // the pointer has left the item
  QCoreApplication::sendEvent(frame, &none);
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_FALSE(message->isHidden());

  // Hovering a toolbar button: the whole prompt is its status text and its tooltip.
  QWidget* button = frame->toolBar.widget()->widgetForAction(frame->action(ID_EDIT_UNDO));
  // The enter event is sent straight to the button, so the result does not depend on where the
  // real pointer is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(button, &enter);
  EXPECT_EQ(bar->currentMessage(), QString::fromUtf8(kUndoPrompt));
  EXPECT_EQ(button->toolTip(), QString::fromUtf8(kUndoPrompt));
}

// Without a readable lock state the panes still exist and keep their texts, but stay disabled, the
// same look as a lock that is off.
TEST_F(FrameTest, StatusBarHasTheLockPanesGreyedWhereTheLockStateCannotBeRead) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "the display has lock state";
  const std::pair<int, const char*> panes[] = {
      {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"}, {ID_INDICATOR_SCRL, "SCRL"}};
  for (const auto& [id, text] : panes) {
    QLabel* pane = frame->statusBar.pane(id);
    ASSERT_NE(pane, nullptr) << id;
    EXPECT_EQ(pane->text(), QString::fromUtf8(text));
    EXPECT_FALSE(pane->isEnabled());  // offscreen has no keyboard lights
  }
  // A separator id names no indicator, so the lookup gives null. The message pane is reached
  // through messagePane() instead.
  EXPECT_EQ(frame->statusBar.pane(ID_SEPARATOR), nullptr);
}

// Runs only on an X display with xdotool at hand (xvfb-run with QT_QPA_PLATFORM=xcb).
TEST_F(FrameTest, LockPanesFollowTheRealLockStateOnX11) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
  QLabel* caps = frame->statusBar.pane(ID_INDICATOR_CAPS);
  frame->statusBar.RefreshIndicators();
  // The lock may be on or off when the test starts, so the checks compare with this value and not
  // with a fixed one.
  const bool before = caps->isEnabled();
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Caps_Lock")}), 0);
  frame->statusBar.RefreshIndicators();
  EXPECT_NE(caps->isEnabled(), before);
  // The second key press tests the way back and also leaves the display's Caps Lock as it was
  // found.
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Caps_Lock")}), 0);
  frame->statusBar.RefreshIndicators();
  EXPECT_EQ(caps->isEnabled(), before);
}

TEST_F(FrameTest, ToolbarIsDockedFlatMovableAndCutFromTheStrip) {
  QToolBar* bar = frame->toolBar.widget();
  EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
  EXPECT_TRUE(bar->isMovable());
  EXPECT_TRUE(bar->isFloatable());
  EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
  EXPECT_EQ(bar->iconSize(), QSize(16, 15));

  QStringList layout;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator()) {
      layout.append(QStringLiteral("-"));
      continue;
    }
    // The toolbar holds the frame's own action objects, so comparing pointers recovers the id. An
    // action that matches no known button becomes "?" and makes the layout comparison fail.
    const auto id = std::find_if(std::begin(kButtons), std::end(kButtons),
                                 [&](int candidate) { return frame->action(candidate) == action; });
    layout.append(id != std::end(kButtons) ? QString::number(*id) : QStringLiteral("?"));
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->autoRaise());
  }
  // Three groups: new and open, save and undo, then the last button alone, with a separator
  // between them.
  EXPECT_EQ(layout, (QStringList{"57600", "57601", "-", "57603", "57643", "-", "59392"}));

  // Save is the third image of the strip, undo the fourth: each button shows its own cut.
  const struct {
    int id;
    int grey;
  } images[] = {{ID_FILE_NEW, 0x00}, {ID_FILE_SAVE, 0x80}, {ID_EDIT_UNDO, 0xC0}, {ID_VIEW_TOOLBAR, 0xFF}};
  for (const auto& image : images) {
    // The images differ in grey level, so one pixel near the middle of the 16 by 15 cut tells
    // which image was taken. An icon cut from the wrong place would show a neighbour's grey, for
    // example 0x80 where undo needs 0xC0.
    const QImage shown = frame->action(image.id)->icon().pixmap(QSize(16, 15)).toImage();
    ASSERT_FALSE(shown.isNull()) << image.id;
    EXPECT_EQ(qGray(shown.pixel(8, 7)), image.grey) << image.id;
  }
}

// Opening files must replace the placeholder by numbered entries, newest first, in the menu shown
// without a document.
TEST_F(FrameTest, RecentFilesTakeThePlaceholdersPlace) {
  QMenu* file = MenuNamed(frame->menuBar(), QStringLiteral("文件(&F)"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(ItemTexts(file).contains(QStringLiteral("最近文件")));
  EXPECT_FALSE(frame->action(ID_FILE_MRU_FILE1)->isEnabled());  // grayed while the list is empty

  // The "&" in the name is deliberate: menu texts use it to mark a mnemonic, so it has to be
  // doubled to be shown.
  const QString first = Path(QStringLiteral("a&b.raw"));
  const QString second = Path(QStringLiteral("c.raw"));
  ASSERT_TRUE(WriteFile(first, "1"));
  ASSERT_TRUE(WriteFile(second, "2"));
  ASSERT_NE(app->OpenDocumentFile(first), nullptr);
  ASSERT_NE(app->OpenDocumentFile(second), nullptr);
  // With the documents closed the frame's own menus are back, and those are the ones compared
  // below.
  frame->mdiArea()->closeAllSubWindows();
  ProcessEvents();

  // Looked up again, since the menu bar has been switched while documents came and went.
  file = MenuNamed(frame->menuBar(), QStringLiteral("文件(&F)"));
  ASSERT_NE(file, nullptr);
  const QString shownFirst = QDir::toNativeSeparators(first).replace(QLatin1Char('&'), QStringLiteral("&&"));
  // The second file was opened last and so becomes "&1"; "a&b.raw" moves to "&2" and reads
  // "a&&b.raw".
  EXPECT_EQ(ItemTexts(file), (QStringList{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "-",
                                          "&1 " + QDir::toNativeSeparators(second), "&2 " + shownFirst, "-",
                                          "退出(&X)"}));
  EXPECT_TRUE(frame->action(ID_FILE_MRU_FILE1)->isEnabled());
  // The ids of the entries run upwards from ID_FILE_MRU_FILE1, so adding 1 gives the second file.
  EXPECT_EQ(frame->action(ID_FILE_MRU_FILE1 + 1)->statusTip(), QStringLiteral("打开此文档"));
}

TEST_F(FrameTest, AFileDroppedOnTheFrameIsOpened) {
  const QString path = Path(QStringLiteral("dropped.raw"));
  ASSERT_TRUE(WriteFile(path, "x"));
  // A web address is still a URL in the mime data, so the frame has to check that it is a local
  // file and not just that URLs are present.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.raw"))});
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame, &refused);
  EXPECT_FALSE(refused.isAccepted());  // nothing local to open

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(path)});
  // In a real drag the drop follows an accepted enter. The events are sent by hand here, so the
  // test keeps that order itself.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame, &drop);
  ProcessEvents();
  ASSERT_EQ(documentCount(), 1u);
  EXPECT_EQ(docTemplate().documents().front()->GetPathName(), path);
}

TEST_F(FrameTest, WindowCommandsArrangeTheChildFrames) {
  ASSERT_NE(NewDocument(), nullptr);
  ASSERT_NE(NewDocument(), nullptr);
  // By default the list is in order of creation, so children[0] is the older document's window.
  const QList<QMdiSubWindow*> children = frame->mdiArea()->subWindowList();
  ASSERT_EQ(children.size(), 2);

  // Tiling must leave no overlap, while cascading must overlap with different corners. Together
  // the checks tell the two layouts apart.
  ASSERT_TRUE(frame->SendCommand(ID_WINDOW_TILE_HORZ));
  EXPECT_FALSE(children[0]->geometry().intersects(children[1]->geometry()));
  ASSERT_TRUE(frame->SendCommand(ID_WINDOW_CASCADE));
  EXPECT_TRUE(children[0]->geometry().intersects(children[1]->geometry()));
  EXPECT_NE(children[0]->pos(), children[1]->pos());

  for (QMdiSubWindow* child : children) {
    // The icons are moved to the same spot away from the bottom edge, so the arrange command has
    // to move them for the checks to hold.
    child->showMinimized();
    child->move(300, 100);
  }
  ASSERT_TRUE(frame->SendCommand(ID_WINDOW_ARRANGE));
  const int bottom = frame->mdiArea()->viewport()->height();
  // QRect::bottom() is top + height - 1, hence the + 1: a rectangle at 0 with height 10 has its
  // bottom at 9 but ends at 10.
  EXPECT_EQ(children[0]->geometry().bottom() + 1, bottom);
  EXPECT_EQ(children[0]->x(), 0);
  EXPECT_EQ(children[1]->geometry().bottom() + 1, bottom);
  // The second icon starts where the first one ends, with no gap.
  EXPECT_EQ(children[1]->x(), children[0]->width());
}

TEST_F(FrameTest, ClosingTheMainFrameClosesTheDocumentsUnlessTheUserCancels) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(NewDocument(), nullptr);
  // Just one of the two documents is modified, so one question is expected for each attempt to
  // close.
  doc->SetModifiedFlag(true);

  // Cancel stops the whole close: the frame stays, and so does the unmodified document.
  script.Expect(ScriptedPrompts::MessageBox(QStringLiteral("是否保存对“Test1”的更改？"), IDCANCEL));
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(documentCount(), 2u);

  // The document is still modified after the cancel, so the same question comes again. No drops
  // the changes and lets the exit command finish.
  script.Expect(ScriptedPrompts::MessageBox(QStringLiteral("是否保存对“Test1”的更改？"), IDNO));
  ASSERT_TRUE(frame->SendCommand(ID_APP_EXIT));
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_FALSE(frame->isVisible());
  EXPECT_TRUE(script.done());
}

}  // namespace
}  // namespace fw::coretest
