// SPDX-License-Identifier: Apache-2.0
// What the user reads and presses, letter for letter, written out here rather than taken from the tables
// the program reads, so that a wrong character or key in those tables fails: the prompts and messages of
// the analysis commands, the length warning of an opened file, the About box and the parameter dialog;
// both menus item by item; the accelerator keys; the toolbar. A new menu item, key or button is a new
// row here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <filesystem>
#include <string>
#include <vector>

#include "app/framework/dialog.h"
#include "app/framework/resources.h"
#include "app/resources.h"
#include "tests/app/shell_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_shell_testing;

// "box|text|caption", "dialog|caption", "file": what the user saw, in order.
std::vector<std::string> Seen(const std::vector<ScriptedPrompts::Shown>& shown) {
  // The order of entries follows the order of prompts, so one comparison with a list of strings
  // checks wording, count and sequence together. A file prompt gives the bare word "file": its
  // caption and filter are not compared.
  std::vector<std::string> out;
  for (const ScriptedPrompts::Shown& prompt : shown) {
    switch (prompt.kind) {
      case ScriptedPrompts::Kind::kMessageBox:
        out.push_back("box|" + prompt.text.toStdString() + "|" + prompt.caption.toStdString());
        break;
      case ScriptedPrompts::Kind::kDialog: out.push_back("dialog|" + prompt.text.toStdString()); break;
      case ScriptedPrompts::Kind::kFile: out.push_back("file"); break;
      // A kind without a format of its own still leaves an entry. A prompt the test did not
      // foresee therefore makes the lists differ instead of going unnoticed.
      default: out.push_back("other|" + prompt.text.toStdString()); break;
    }
  }
  return out;
}

// Also keeps the texts a dialog shows when it opens: its labels and buttons, in template order.
class ReadingPrompts : public ScriptedPrompts {
 public:
  // The texts are read before the base class plays the scripted answer, because that answer may
  // fill in controls or end the dialog. What is kept is the dialog as it opened.
  int RunModal(fw::CDialog& dialog) override {
    std::vector<std::string> texts;
    // Only direct children are taken, so widgets that a compound control builds inside itself do
    // not appear. Qt keeps children in the order they were added, and the expected lists depend on
    // that order.
    for (QWidget* control : dialog.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Labels with no text are skipped, while a button is recorded even when its text is empty.
      // Check boxes and radio buttons derive from QAbstractButton too, so their texts count as
      // buttons.
      if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !label->text().isEmpty())
        texts.push_back(label->text().toStdString());
      if (auto* button = qobject_cast<QAbstractButton*>(control)) texts.push_back(button->text().toStdString());
    }
    m_dialogTexts.push_back(texts);
    return ScriptedPrompts::RunModal(dialog);
  }
  // One entry for each dialog run through this object, in the order they were opened.
  std::vector<std::vector<std::string>> m_dialogTexts;
};

class TextsTest : public ShellTest {
 protected:
  // Runs command on the active document with script's answers; what the user saw.
  std::vector<std::string> Run(int command, ScriptedPrompts& script) {
    // The prompts are installed for this call only. Pass a fresh script each time: the result is
    // everything the script has shown, so a reused one would bring back the prompts of earlier
    // commands.
    fw::ScopedPrompts installed(script);
    frame().SendCommand(command);
    Settle();
    // Answers left over mean that an expected prompt never came. The command number in the failure
    // tells which call it was, as many rows go through here.
    EXPECT_TRUE(script.done()) << command;
    return Seen(script.shown());
  }

  static QString SampleFile(const char* name) {
    return QString::fromStdString((std::filesystem::path(VORA_SOURCE_DIR) / "data" / name).string());
  }
};

// The result files land in the folder the program runs in: a folder of this test's own.
class WorkingIn {
 public:
  // The initializer list saves the old folder before the body changes it. The working folder
  // belongs to the whole process, so while this object lives, relative paths used elsewhere in the
  // program resolve here too.
  explicit WorkingIn(const QString& folder) : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder.toStdString());
  }
  // Runs on an early return from a failed ASSERT as well. As a local of the test body, the object
  // goes before the fixture's members, so the process has left the temporary folder by the time
  // that folder is removed.
  ~WorkingIn() { std::filesystem::current_path(m_previous); }

 private:
  std::filesystem::path m_previous;
};

TEST_F(TextsTest, TheAnalysisCommandsSayExactlyThis) {
  WorkingIn folder(m_dir.path());
  NewDocument();
  // Spliced into the message expected for block size 21, which falls in the gap between 20 and 22.
  const std::string admissible =
      "1-20, 22, 24, 26, 27, 29, 30, 32-34, 37, 38, 43-45, 52-54, 64-68, 86-90, 128-136, 256-272";
  struct Row {
    const char* name;
    int command;
    std::vector<ScriptedPrompts::Step> answers;
    std::vector<std::string> seen;
  };
  // The rows run in order on one document and in one folder, so they can't be shuffled: the PSNR
  // rows need the estimation of the first row, and the third picks result.raw, which compared with
  // itself has no error and gives inf. In the two refused block sizes, the second Dialog answer
  // goes to the dialog still open after the message, which is why three answers leave only two
  // entries in seen.
  const Row rows[] = {
      {"select input, both picked",
       32775,
       {ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, "16"}}, fw::IDOK), ScriptedPrompts::MessageBox(),
        ScriptedPrompts::File(SampleFile("right.raw")), ScriptedPrompts::MessageBox(),
        ScriptedPrompts::MessageBox(), ScriptedPrompts::File(SampleFile("left.raw"))},
       {"dialog|中间图像合成小程序", "box|请选择右侧的图像!|Vora", "file", "box|mmmmmmmmmmmm!|Vora",
        "box|现在选择左图!|Vora", "file"}},
      {"PSNR of the sample pair at block 16",
       32776,
       {ScriptedPrompts::MessageBox()},
       {"box|psnr은 : 32.56778 DB 입니다.|PSNR값"}},
      {"PSNR against the original, the reconstruction itself picked",
       32777,
       {ScriptedPrompts::MessageBox(), ScriptedPrompts::File(m_dir.filePath("result.raw")),
        ScriptedPrompts::MessageBox()},
       {"box|원래의 중간 이미지를 골라 주세요|Vora", "file", "box|psnr은 : inf DB 입니다.|PSNR값"}},
      {"a block size the estimation cannot take",
       32775,
       {ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, "21"}}, fw::IDOK), ScriptedPrompts::MessageBox(),
        ScriptedPrompts::Dialog({}, fw::IDCANCEL)},
       {"dialog|中间图像合成小程序", "box|块大小 21 无法使用。可用的块大小为：" + admissible + "。|Vora"}},
      {"a block size that is no number",
       32775,
       {ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, "x"}}, fw::IDOK), ScriptedPrompts::MessageBox(),
        ScriptedPrompts::Dialog({}, fw::IDCANCEL)},
       {"dialog|中间图像合成小程序", "box|请输入一个整数。|Vora"}},
      {"an original that cannot be opened",
       32777,
       {ScriptedPrompts::MessageBox(), ScriptedPrompts::File(m_dir.filePath("missing.raw")),
        ScriptedPrompts::MessageBox(), ScriptedPrompts::MessageBox()},
       {"box|원래의 중간 이미지를 골라 주세요|Vora", "file",
        "box|无法打开图像文件“" + m_dir.filePath("missing.raw").toStdString() + "”：文件不存在。|Vora",
        "box|psnr은 : inf DB 입니다.|PSNR값"}},
  };
  for (const Row& row : rows) {
    ScriptedPrompts script;
    // Steps are consumed in the order they are queued, so the answers of a row must stand in the
    // order in which the command asks.
    for (const ScriptedPrompts::Step& step : row.answers) script.Expect(step);
    EXPECT_EQ(Run(row.command, script), row.seen) << row.name;
  }
}

TEST_F(TextsTest, AFileOfAnotherLengthIsNamedAsNot256By256) {
  // 256 * 256 is 65536, so these are one byte short and one byte over. Both neighbours are needed
  // to show that the check is for the exact length and not for a minimum or a maximum.
  for (qint64 size : {65535, 65537}) {
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::MessageBox());
    {
      fw::ScopedPrompts installed(script);
      // The result is not null: a wrong length brings a warning, yet the file still opens as a
      // document.
      EXPECT_NE(theApp.OpenDocumentFile(MakeFile(QStringLiteral("%1.raw").arg(size), size)), nullptr);
    }
    EXPECT_EQ(Seen(script.shown()), std::vector<std::string>{"box|图像不是256*256!!|Vora"}) << size;
  }
}

TEST_F(TextsTest, TheDialogsLabelsAndButtons) {
  NewDocument();
  struct Row {
    int command;
    std::string caption;
    std::vector<std::string> texts;  // labels and buttons, in template order
  };
  // Any change to a dialog's template, even to the order of its controls, has to be repeated here.
  // Spelling and trailing spaces count, as in the last text of the second row.
  const Row rows[] = {
      {57664, "Vora ??", {"Vora  1.0版本", "视差估计与中间视图合成", "确认"}},
      {32775,
       "中间图像合成小程序",
       {"OK", "Cancel", "alpha", "块大小", "SearchRange( 32 )", "image extention range(48)",
        "Disparity Estimation and Intermediate View Reconstruction "}},
  };
  for (const Row& row : rows) {
    ReadingPrompts script;
    // Cancelling without touching a field lets the parameter dialog close without starting an
    // estimation, so this test needs no sample images and no further prompts.
    script.Expect(ScriptedPrompts::Dialog({}, fw::IDCANCEL));
    EXPECT_EQ(Run(row.command, script), std::vector<std::string>{"dialog|" + row.caption});
    // This must stop the test when no dialog came up, since the next line indexes the first entry.
    ASSERT_EQ(script.m_dialogTexts.size(), 1u);
    EXPECT_EQ(script.m_dialogTexts[0], row.texts) << row.caption;
  }
}

// One row per menu entry: its popup ("文件(&F)/导出(&E)" inside a submenu), its text ("-" a separator)
// and its command (kSubmenu for the entry that opens a submenu, whose rows follow it).
constexpr int kSubmenu = -1;
// The command of a separator row is a filler 0 that is not compared. The popup is the full path of
// titles, so an item that moves to another submenu fails even when its text and command stay the
// same.
struct MenuRow {
  const char* popup;
  const char* item;
  int command;
};

// Menu 128, while no document window is active.
const MenuRow kMainMenu[] = {
    {"文件(&F)", "新建(&N)\tCtrl+N", 57600},
    {"文件(&F)", "打开(&O)...\tCtrl+O", 57601},
    {"文件(&F)", "-", 0},
    {"文件(&F)", "打印(&R)...", 57606},
    {"文件(&F)", "-", 0},
    {"文件(&F)", "最近文件", 57616},
    {"文件(&F)", "-", 0},
    {"文件(&F)", "退出(&X)", 57665},
    {"视图(&V)", "工具栏(&T)", 59392},
    {"视图(&V)", "状态栏(&S)", 59393},
    {"帮助(&H)", "关于Vora(&A)...", 57664},
    {"像素操作", "SUM-Const", 32771},
};

// Menu 129, while a document window is active.
const MenuRow kDocumentMenu[] = {
    {"文件(&F)", "新建(&N)\tCtrl+N", 57600},
    {"文件(&F)", "打开(&O)...\tCtrl+O", 57601},
    {"文件(&F)", "关闭(&C)", 57602},
    {"文件(&F)", "保存(&S)\tCtrl+S", 57603},
    {"文件(&F)", "另存为(&A)...", 57604},
    {"文件(&F)", "导出(&E)", kSubmenu},
    {"文件(&F)/导出(&E)", "当前窗格为图像(&P)", kSubmenu},
    {"文件(&F)/导出(&E)/当前窗格为图像(&P)", "1. 右图像(&1)…", 32787},
    {"文件(&F)/导出(&E)/当前窗格为图像(&P)", "2. 左图像(&2)…", 32788},
    {"文件(&F)/导出(&E)/当前窗格为图像(&P)", "3. 视差图(&3)…", 32789},
    {"文件(&F)/导出(&E)/当前窗格为图像(&P)", "4. 重建图(&4)…", 32790},
    {"文件(&F)/导出(&E)", "导出视差(&D)…", 32791},
    {"文件(&F)", "-", 0},
    {"文件(&F)", "打印(&P)...\tCtrl+P", 57607},
    {"文件(&F)", "打印预览(&V)", 57609},
    {"文件(&F)", "打印设置(&R)...", 57606},
    {"文件(&F)", "-", 0},
    {"文件(&F)", "最近文件", 57616},
    {"文件(&F)", "-", 0},
    {"文件(&F)", "退出(&X)", 57665},
    {"编辑(&E)", "撤销(&U)\tCtrl+Z", 57643},
    {"编辑(&E)", "-", 0},
    {"编辑(&E)", "剪切(&T)\tCtrl+X", 57635},
    {"编辑(&E)", "复制(&C)\tCtrl+C", 57634},
    {"编辑(&E)", "粘贴(&P)\tCtrl+V", 57637},
    {"视图(&V)", "工具栏(&T)", 59392},
    {"视图(&V)", "状态栏(&S)", 59393},
    {"视图(&V)", "-", 0},
    {"视图(&V)", "放大(&I)\tCtrl+=", 32779},
    {"视图(&V)", "缩小(&O)\tCtrl+-", 32780},
    {"视图(&V)", "实际大小(&A)\tCtrl+0", 32781},
    {"视图(&V)", "适合窗口(&F)", 32782},
    {"视图(&V)", "-", 0},
    {"视图(&V)", "视差配色(&C)", kSubmenu},
    {"视图(&V)/视差配色(&C)", "灰度(&G)", 32783},
    {"视图(&V)/视差配色(&C)", "KITTI(&K)", 32784},
    {"视图(&V)/视差配色(&C)", "Turbo(&T)", 32785},
    {"视图(&V)/视差配色(&C)", "Jet(&J)", 32786},
    {"窗口(&W)", "新建窗口(&N)", 57648},
    {"窗口(&W)", "关闭(&C)", 57650},
    {"窗口(&W)", "平铺(&T)", 57651},
    {"窗口(&W)", "排列(&A)", 57649},
    {"帮助(&H)", "关于Vora(&A)...", 57664},
    {"论文", "选择输入", 32775},
    {"论文", "获得PSNR", 32776},
    {"论文", "PSNR与原始中间视频", 32777},
    {"论文", "-", 0},
    {"论文", "打开立体图像对…\tCtrl+Shift+O", 32778},
    {"论文", "与真值比较…", 32792},
    {"论文", "中间视图…", 32800},
};

// The items of one menu, depth first, row by row against the table: popup, text, and the command's one
// action.
void ExpectMenu(CMainFrame& frame, const QMenu& menu, const std::string& popup, std::span<const MenuRow> rows,
                std::size_t& row) {
  // The row index is shared by reference with the nested calls, so each one goes on where the last
  // stopped. After the row of 导出(&E), for example, the nested call uses up six rows: one submenu,
  // its four items and 导出视差. Only then does the outer loop reach the separator that follows.
  for (QAction* item : menu.actions()) {
    // Guards the index on the next line. A failed ASSERT leaves only this call, not its callers,
    // so the outer loops carry on and report their own surplus items the same way.
    ASSERT_LT(row, rows.size()) << "more items than rows, from " << item->text().toStdString();
    const MenuRow& expected = rows[row++];
    SCOPED_TRACE(std::string(expected.popup) + " " + expected.item);
    EXPECT_EQ(popup, expected.popup);
    if (std::string_view(expected.item) == "-") {
      EXPECT_TRUE(item->isSeparator());
      continue;
    }
    EXPECT_EQ(item->text().toStdString(), expected.item);
    if (expected.command == kSubmenu) {
      // The recursion below dereferences this menu, so a plain item where a submenu belongs has to
      // end the call here.
      ASSERT_NE(item->menu(), nullptr);
      ExpectMenu(frame, *item->menu(), popup + "/" + item->text().toStdString(), rows, row);
      continue;
    }
    // Compares pointers, not texts: the menu must hold the very action the frame keeps for the
    // command. A second action with the same text would not follow the enabled and checked state
    // of the first.
    EXPECT_EQ(item, frame.action(expected.command)) << "not command " << expected.command;
  }
}

void ExpectMenuBar(CMainFrame& frame, std::span<const MenuRow> rows) {
  // One counter runs through all the popups of the bar, since the table is one flat list in bar
  // order.
  std::size_t row = 0;
  for (QAction* popup : frame.menuBar()->actions()) ExpectMenu(frame, *popup->menu(), popup->text().toStdString(), rows, row);
  // The other half of the length check: ExpectMenu stops at surplus items, but a menu that ends
  // early is noticed only here.
  EXPECT_EQ(row, rows.size()) << "fewer items than rows";
}

// The order matters: the short menu is there only until a document window becomes active, so it
// has to be checked before NewDocument.
TEST_F(TextsTest, BothMenusItemByItem) {
  Settle();
  ExpectMenuBar(frame(), kMainMenu);
  NewDocument();
  ExpectMenuBar(frame(), kDocumentMenu);
}

// The fourteen keys, then the four of the real-data road.
TEST_F(TextsTest, TheKeys) {
  struct Row {
    QKeyCombination key;
    int command;
  };
  const Row rows[] = {
      {Qt::CTRL | Qt::Key_N, 57600},        {Qt::CTRL | Qt::Key_O, 57601},      {Qt::CTRL | Qt::Key_S, 57603},
      {Qt::CTRL | Qt::Key_P, 57607},        {Qt::CTRL | Qt::Key_Z, 57643},      {Qt::CTRL | Qt::Key_X, 57635},
      {Qt::CTRL | Qt::Key_C, 57634},        {Qt::CTRL | Qt::Key_V, 57637},      {Qt::ALT | Qt::Key_Backspace, 57643},
      {Qt::SHIFT | Qt::Key_Delete, 57635},  {Qt::CTRL | Qt::Key_Insert, 57634}, {Qt::SHIFT | Qt::Key_Insert, 57637},
      {QKeyCombination(Qt::Key_F6), 57680}, {Qt::SHIFT | Qt::Key_F6, 57681},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_O, 32778}, {Qt::CTRL | Qt::Key_Equal, 32779}, {Qt::CTRL | Qt::Key_Minus, 32780},
      {Qt::CTRL | Qt::Key_0, 32781},
  };
  const auto table = fw::FindAccelerators(128)->entries;
  // Both sizes are asserted before the loop because it indexes the table and the bound shortcuts
  // with the same i. Commands may repeat, as 57643 does for Ctrl+Z and Alt+Backspace, so rows are
  // matched by position and not by command.
  ASSERT_EQ(table.size(), std::size(rows));
  // The search goes through all descendants of the frame, so a shortcut added to any widget inside
  // it changes the count and fails the test.
  const QList<QShortcut*> bound = frame().findChildren<QShortcut*>();
  ASSERT_EQ(bound.size(), qsizetype(std::size(rows)));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const QKeySequence key(rows[i].key);
    SCOPED_TRACE(key.toString().toStdString());
    // The table's text is parsed before it is compared, so what has to agree is the key it stands
    // for. Portable text keeps the result independent of the platform's own key names.
    EXPECT_EQ(QKeySequence::fromString(Utf8(table[i].keys), QKeySequence::PortableText), key);
    EXPECT_EQ(table[i].command, rows[i].command);
    EXPECT_EQ(bound[qsizetype(i)]->key(), key);  // bound on the main frame in the table's order
  }
}

TEST_F(TextsTest, TheToolbarButtons) {
  const int buttons[] = {57600, 57601, 32778, 57603, 0, 57635, 57634, 57637, 0, 57607, 0, 57664};  // 0: separator
  // Separators are actions as well and take up a place in this list, which is why the table above
  // gives them entries of their own.
  const QList<QAction*> shown = frame().toolBar().widget()->actions();
  ASSERT_EQ(shown.size(), qsizetype(std::size(buttons)));
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    if (buttons[i] == 0)
      EXPECT_TRUE(shown[qsizetype(i)]->isSeparator()) << i;
    else
      EXPECT_EQ(shown[qsizetype(i)], frame().action(buttons[i])) << i << ": not command " << buttons[i];
  }
  EXPECT_EQ(frame().toolBar().widget()->iconSize(), QSize(16, 15));
}

}  // namespace
