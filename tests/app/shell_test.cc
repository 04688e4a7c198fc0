// SPDX-License-Identifier: Apache-2.0
// The main frame and the child frames as the user meets them: the menu bar without and with a document,
// which items and buttons are disabled, where a command is handled, the keys, the toolbar, the status
// bar's prompts and panes, and the size of a document window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/childfrm.h"
#include "app/framework/resources.h"
#include "app/resources.h"
#include "tests/app/shell_harness.h"

namespace {

using fw::MenuItem;
using fw::ScriptedPrompts;
using namespace vora_shell_testing;

class FrameTest : public ShellTest {
 protected:
  QStringList PopupTitles() {
    QStringList titles;
    for (QAction* popup : frame().menuBar()->actions()) titles.append(popup->text());
    return titles;
  }

  // The menu bar as shown, against the resource it was built from: every popup, item and separator.
  void ExpectMenuBarShows(int menuId) {
    EXPECT_EQ(frame().shownMenu(), menuId);
    const fw::MenuResource& menu = *fw::FindMenu(menuId);
    const QList<QAction*> popups = frame().menuBar()->actions();
    ASSERT_EQ(popups.size(), qsizetype(menu.popups.size()));
    for (std::size_t p = 0; p < menu.popups.size(); ++p) {
      const MenuItem& popup = menu.popups[p];
      EXPECT_EQ(popups[qsizetype(p)]->text(), Utf8(popup.text));
      const QList<QAction*> items = popups[qsizetype(p)]->menu()->actions();
      ASSERT_EQ(items.size(), qsizetype(popup.children.size())) << popup.text;
      for (std::size_t i = 0; i < popup.children.size(); ++i) {
        const MenuItem& item = popup.children[i];
        QAction* shown = items[qsizetype(i)];
        EXPECT_EQ(shown->isSeparator(), item.kind == MenuItem::kSeparator) << popup.text << " item " << i;
        if (item.kind != MenuItem::kCommand) continue;
        EXPECT_EQ(shown->text(), Utf8(item.text));
        EXPECT_EQ(shown, frame().action(item.id)) << item.text << ": not the command's one action";
      }
    }
  }

  bool Enabled(int id) {
    frame().UpdateCommandUI();
    QAction* action = frame().action(id);
    EXPECT_NE(action, nullptr) << id;
    return action != nullptr && action->isEnabled();
  }

  QToolBar& toolBar() { return *frame().toolBar().widget(); }
};

TEST_F(FrameTest, MenuBarWithoutADocument) {
  Settle();
  EXPECT_EQ(PopupTitles(), (QStringList{"文件(&F)", "视图(&V)", "帮助(&H)", "像素操作"}));
  ExpectMenuBarShows(IDR_MAINFRAME);
}

TEST_F(FrameTest, MenuBarWithADocument) {
  NewDocument();
  EXPECT_EQ(PopupTitles(), (QStringList{"文件(&F)", "编辑(&E)", "视图(&V)", "窗口(&W)", "帮助(&H)", "论文"}));
  ExpectMenuBarShows(IDR_VoraTYPE);
  // The window menu's "关闭(&C)" cascades; it closes nothing.
  EXPECT_EQ(frame().action(fw::ID_WINDOW_CASCADE)->text(), "关闭(&C)");

  CloseAllDocuments();
  ExpectMenuBarShows(IDR_MAINFRAME);
}

TEST_F(FrameTest, CommandsNobodyHandlesAreDisabled) {
  struct Row {
    int id;
    bool withoutDocument;
    bool withDocument;
  };
  const Row rows[] = {
      {ID_SUM_CONST, false, false},          {fw::ID_EDIT_UNDO, false, false},
      {fw::ID_EDIT_CUT, false, false},       {fw::ID_EDIT_COPY, false, false},
      {fw::ID_EDIT_PASTE, false, false},     {fw::ID_FILE_MRU_FILE1, false, false},
      {fw::ID_FILE_SAVE, false, true},       {fw::ID_FILE_PRINT, false, true},
      {fw::ID_FILE_NEW, true, true},         {fw::ID_FILE_OPEN, true, true},
      {fw::ID_FILE_PRINT_SETUP, true, true}, {fw::ID_APP_ABOUT, true, true},
      {fw::ID_APP_EXIT, true, true},         {fw::ID_VIEW_TOOLBAR, true, true},
      {ID_SELECT_INPUT, false, true},
  };
  for (const Row& row : rows) EXPECT_EQ(Enabled(row.id), row.withoutDocument) << "no document: " << row.id;
  NewDocument();
  for (const Row& row : rows) EXPECT_EQ(Enabled(row.id), row.withDocument) << "document: " << row.id;
}

TEST_F(FrameTest, ToolbarButtonsFollowTheirCommands) {
  QList<QAction*> shown = toolBar().actions();
  const auto buttons = fw::FindToolbar(IDR_MAINFRAME)->buttons;
  ASSERT_EQ(shown.size(), qsizetype(buttons.size()));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(shown[qsizetype(i)]->isSeparator(), buttons[i] == fw::ID_SEPARATOR) << i;
    if (buttons[i] != fw::ID_SEPARATOR) {
      EXPECT_EQ(shown[qsizetype(i)], frame().action(buttons[i])) << i;
    }
  }
  EXPECT_EQ(frame().toolBarArea(&toolBar()), Qt::TopToolBarArea);
  EXPECT_TRUE(toolBar().isMovable());
  EXPECT_TRUE(toolBar().isFloatable());
  EXPECT_EQ(toolBar().allowedAreas(), Qt::AllToolBarAreas);
  EXPECT_EQ(toolBar().iconSize(), QSize(16, 15));

  struct Row {
    int id;
    bool withoutDocument;
    bool withDocument;
  };
  const Row rows[] = {
      {fw::ID_FILE_NEW, true, true},   {fw::ID_FILE_OPEN, true, true},   {fw::ID_FILE_SAVE, false, true},
      {fw::ID_EDIT_CUT, false, false}, {fw::ID_EDIT_COPY, false, false}, {fw::ID_EDIT_PASTE, false, false},
      {fw::ID_FILE_PRINT, false, true}, {fw::ID_APP_ABOUT, true, true},
  };
  auto button = [&](int id) { return toolBar().widgetForAction(frame().action(id)); };
  frame().UpdateCommandUI();
  for (const Row& row : rows) EXPECT_EQ(button(row.id)->isEnabled(), row.withoutDocument) << row.id;
  NewDocument();
  for (const Row& row : rows) EXPECT_EQ(button(row.id)->isEnabled(), row.withDocument) << row.id;
}

// The chain runs view, document, child frame, main frame, application; the first that handles a command
// runs it. Each row is answered by a different link of the chain.
TEST_F(FrameTest, CommandsReachTheirHandler) {
  NewDocument();
  const QString aboutCaption = Utf8(fw::FindDialog(IDD_ABOUTBOX)->caption);
  const QString paraCaption = Utf8(fw::FindDialog(IDD_PARA)->caption);

  // The view: the analysis command opens the parameter dialog (cancelled here).
  m_script.Expect(ScriptedPrompts::Dialog({}, fw::IDCANCEL));
  EXPECT_TRUE(frame().SendCommand(ID_SELECT_INPUT));
  // The application: the About box.
  m_script.Expect(ScriptedPrompts::Dialog({}, fw::IDOK));
  EXPECT_TRUE(frame().SendCommand(fw::ID_APP_ABOUT));
  // The document: save as asks for a name (cancelled).
  m_script.Expect(ScriptedPrompts::File(std::nullopt));
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_SAVE_AS));
  EXPECT_TRUE(m_script.done());
  ASSERT_EQ(m_script.shown().size(), 3u);
  EXPECT_EQ(m_script.shown()[0].text, paraCaption);
  EXPECT_EQ(m_script.shown()[1].text, aboutCaption);
  EXPECT_EQ(m_script.shown()[2].kind, ScriptedPrompts::Kind::kFile);

  // The main frame: the toolbar toggle, checked while the bar shows.
  EXPECT_TRUE(frame().SendCommand(fw::ID_VIEW_TOOLBAR));
  EXPECT_TRUE(toolBar().isHidden());
  EXPECT_FALSE(frame().action(fw::ID_VIEW_TOOLBAR)->isChecked());
  EXPECT_TRUE(frame().SendCommand(fw::ID_VIEW_TOOLBAR));
  EXPECT_FALSE(toolBar().isHidden());
  EXPECT_TRUE(frame().action(fw::ID_VIEW_TOOLBAR)->isChecked());

  // Nobody: nothing runs and nothing is shown.
  for (int id : {ID_SUM_CONST, ID_SUM_IMAGES, ID_MORPH_EROSION, fw::ID_EDIT_UNDO, fw::ID_NEXT_PANE})
    EXPECT_FALSE(frame().SendCommand(id)) << id;
  EXPECT_EQ(m_script.shown().size(), 3u);
}

TEST_F(FrameTest, AnalysisCommandsNeedADocument) {
  for (int id : {ID_SELECT_INPUT, ID_GET_PSNR, ID_PSNR_ORIGINAL}) EXPECT_FALSE(frame().SendCommand(id)) << id;
  EXPECT_TRUE(m_script.shown().empty());
}

TEST_F(FrameTest, KeysSendTheirCommands) {
  // Every key of the table is bound once on the main frame.
  std::multiset<QString> bound;
  for (QShortcut* shortcut : frame().findChildren<QShortcut*>())
    bound.insert(shortcut->key().toString(QKeySequence::PortableText));
  for (const fw::Accelerator& key : fw::FindAccelerators(IDR_MAINFRAME)->entries)
    EXPECT_EQ(bound.count(Utf8(key.keys)), 1u) << key.keys;

  frame().show();
  frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  struct Row {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int documentsAfter;
  };
  const Row rows[] = {
      {Qt::Key_N, Qt::ControlModifier, 1},        // new document
      {Qt::Key_Z, Qt::ControlModifier, 1},        // undo: nobody handles it
      {Qt::Key_Backspace, Qt::AltModifier, 1},    // undo again
      {Qt::Key_X, Qt::ControlModifier, 1},        // cut
      {Qt::Key_Insert, Qt::ShiftModifier, 1},     // paste
      {Qt::Key_N, Qt::ControlModifier, 2},
  };
  for (const Row& row : rows) {
    QTest::keyClick(&frame(), row.key, row.modifiers);
    Settle();
    EXPECT_EQ(OpenDocuments().size(), std::size_t(row.documentsAfter)) << row.key;
  }
  EXPECT_TRUE(m_script.shown().empty());
}

TEST_F(FrameTest, StatusBarShowsPromptsAndTheIdleText) {
  const fw::CStatusBar& bar = frame().indicatorBar();
  EXPECT_EQ(bar.messagePane()->text(), "准备工作");
  struct Pane {
    int id;
    const char* text;
  };
  for (const Pane& pane : {Pane{fw::ID_INDICATOR_CAPS, "CAP"}, Pane{fw::ID_INDICATOR_NUM, "NUM"},
                           Pane{fw::ID_INDICATOR_SCRL, "SCRL"}}) {
    ASSERT_NE(bar.pane(pane.id), nullptr) << pane.text;
    EXPECT_EQ(bar.pane(pane.id)->text(), pane.text);
  }
  // Left to right: message, CAP, NUM, SCRL.
  EXPECT_LT(bar.pane(fw::ID_INDICATOR_CAPS)->x(), bar.pane(fw::ID_INDICATOR_NUM)->x());
  EXPECT_LT(bar.pane(fw::ID_INDICATOR_NUM)->x(), bar.pane(fw::ID_INDICATOR_SCRL)->x());

  struct Row {
    int id;
    const char* prompt;
  };
  const Row rows[] = {
      {fw::ID_FILE_OPEN, "打开现有文档n打开"},
      {fw::ID_FILE_NEW, "创建一个新文档nnew文件"},
      {ID_SUM_CONST, "在图像中添加常量"},
      {fw::ID_APP_ABOUT, "显示程序，版本和版权信息ninformation"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(frame().action(row.id)->showStatusText(&frame())) << row.id;
    EXPECT_EQ(bar.widget()->currentMessage(), row.prompt);
    EXPECT_EQ(frame().action(row.id)->toolTip(), row.prompt);
    // Leaving the item clears the prompt and the idle text shows again.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(&frame(), &leave);
    EXPECT_TRUE(bar.widget()->currentMessage().isEmpty());
    EXPECT_EQ(bar.messagePane()->text(), "准备工作");
  }
}

TEST_F(FrameTest, PointerOverAButtonShowsItsPrompt) {
  frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  QWidget* open = toolBar().widgetForAction(frame().action(fw::ID_FILE_OPEN));
  QTest::mouseMove(open);
  Settle();
  EXPECT_EQ(frame().indicatorBar().widget()->currentMessage(), "打开现有文档n打开");
  QTest::mouseMove(frame().mdiArea());
  Settle();
}

TEST_F(FrameTest, DocumentWindowsOpenAtSevenHundredPixels) {
  fw::CREATESTRUCT cs;
  CChildFrame probe;
  EXPECT_TRUE(probe.PreCreateWindow(cs));
  EXPECT_EQ(cs.cx, 700);
  EXPECT_EQ(cs.cy, 700);
  EXPECT_EQ(cs.x, -1);  // the position is the framework's
  EXPECT_EQ(cs.y, -1);

  NewDocument();
  ASSERT_TRUE(frame().SendCommand(fw::ID_WINDOW_NEW));  // a second window on the same document
  Settle();
  const QList<QMdiSubWindow*> windows = frame().mdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  for (QMdiSubWindow* window : windows) {
    EXPECT_NE(dynamic_cast<CChildFrame*>(window), nullptr);
    EXPECT_EQ(window->size(), QSize(700, 700));
  }
  EXPECT_EQ(OpenDocuments().size(), 1u);
}

TEST_F(FrameTest, MainFrameCaptionNamesTheActiveDocument) {
  EXPECT_EQ(frame().windowTitle(), "图像处理");
  fw::CREATESTRUCT cs;
  EXPECT_TRUE(frame().PreCreateWindow(cs));
  EXPECT_EQ(cs.cx, -1);  // nothing changed: the framework's default size
  EXPECT_FALSE(frame().windowIcon().isNull());
  CVoraDoc& document = NewDocument();
  EXPECT_EQ(frame().windowTitle(), "图像处理 - " + document.GetTitle());
}

// The title of a maximised child shows once, in brackets, as a maximised document window reads.
TEST_F(FrameTest, AMaximisedChildNamesItsDocumentOnceInTheCaption) {
  const QString path = MakeFile("short.raw", 65536);
  ASSERT_NE(theApp.OpenDocumentFile(path), nullptr);
  Settle();
  QMdiSubWindow* child = frame().mdiArea()->currentSubWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(frame().windowTitle(), "图像处理 - short.raw");
  child->showMaximized();
  Settle();
  EXPECT_EQ(frame().windowTitle(), "图像处理 - [short.raw]");
  OpenDocuments().front()->SetTitle("renamed.raw");  // as saving under another name does
  Settle();
  EXPECT_EQ(frame().windowTitle(), "图像处理 - [renamed.raw]");
  ASSERT_TRUE(frame().SendCommand(fw::ID_WINDOW_NEW));  // a second window, maximised in its turn
  Settle();
  EXPECT_EQ(frame().windowTitle(), "图像处理 - [renamed.raw:2]");
  frame().mdiArea()->setActiveSubWindow(child);
  Settle();
  EXPECT_EQ(frame().windowTitle(), "图像处理 - [renamed.raw:1]");
  child->showNormal();
  Settle();
  EXPECT_EQ(frame().windowTitle(), "图像处理 - renamed.raw");
}

// Each new window cascades from the top left of the workspace by one title bar, and starts again at the
// top left when the next title bar would leave the workspace: every title bar stays in reach.
TEST_F(FrameTest, NewWindowsCascadeWithTheirTitleBarsInTheWorkspace) {
  frame().show();
  frame().resize(1000, 640);
  Settle();
  const QRect workspace = frame().mdiArea()->viewport()->rect();
  std::vector<QPoint> positions;
  for (int i = 0; i < 40; ++i) {
    NewDocument();
    QMdiSubWindow* child = frame().mdiArea()->currentSubWindow();
    ASSERT_NE(child, nullptr);
    QStyleOptionTitleBar option;
    option.initFrom(child);
    const int titleHeight = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, child);
    const QRect titleBar(child->pos(), QSize(child->width(), titleHeight));
    EXPECT_TRUE(workspace.contains(titleBar.topLeft())) << "window " << i << " at " << child->x() << ", "
                                                        << child->y();
    EXPECT_LE(titleBar.bottom(), workspace.bottom()) << "window " << i;
    positions.push_back(child->pos());
  }
  EXPECT_EQ(positions.front(), QPoint(0, 0));
  const QPoint step = positions[1] - positions[0];
  EXPECT_GT(step.x(), 0);
  EXPECT_EQ(step.x(), step.y());
  int wraps = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (positions[i] == QPoint(0, 0)) {
      ++wraps;
      continue;
    }
    EXPECT_EQ(positions[i] - positions[i - 1], step) << "window " << i;
  }
  EXPECT_GE(wraps, 1);  // 40 title bars do not fit down a workspace 640 pixels high
}

// A disabled item shows its prompt under the pointer as a disabled button does: it only cannot be chosen.
TEST_F(FrameTest, PointerOverADisabledItemShowsItsPrompt) {
  frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  struct Row {
    bool withDocument;
    const char* popup;
    int id;
    const char* prompt;
  };
  const Row rows[] = {
      {false, "像素操作", ID_SUM_CONST, "在图像中添加常量"},
      {true, "编辑(&E)", fw::ID_EDIT_UNDO, "撤消上一个操作n撤消"},
      {true, "编辑(&E)", fw::ID_EDIT_PASTE, "粘贴剪贴板的内容nPaste"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prompt);
    if (row.withDocument && OpenDocuments().empty()) NewDocument();
    QMenu* menu = nullptr;
    for (QAction* popup : frame().menuBar()->actions())
      if (popup->text() == row.popup) menu = popup->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(frame().mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* item = frame().action(row.id);
    ASSERT_FALSE(item->isEnabled());
    QTest::mouseMove(menu, menu->actionGeometry(item).center());
    Settle();
    EXPECT_EQ(frame().indicatorBar().widget()->currentMessage(), row.prompt);
    menu->hide();
    Settle();
  }
}

TEST_F(FrameTest, CascadeStaggersTheWindows) {
  NewDocument();
  NewDocument();
  const QList<QMdiSubWindow*> windows = frame().mdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  for (QMdiSubWindow* window : windows) window->move(0, 0);
  ASSERT_TRUE(frame().SendCommand(fw::ID_WINDOW_CASCADE));
  EXPECT_NE(windows[0]->pos(), windows[1]->pos());
  EXPECT_EQ(OpenDocuments().size(), 2u);  // closes nothing
}

}  // namespace
