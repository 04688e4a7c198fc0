// SPDX-License-Identifier: Apache-2.0
// The resource data itself: the string table, what the menus, keys and toolbar refer to, the dialog
// templates and the artwork. The frames that read the data are tested in shell_test.cc.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QPixmap>
#include <QStringList>
#include <set>
#include <string>

#include "app/framework/doc_template.h"
#include "app/framework/resources.h"
#include "app/resources.h"

namespace {

using fw::MenuItem;

// Puts the program's resources in place before each test, then reads them in two ways: straight
// from the tables that VoraResources() returns, and through the lookups in fw that take an id.
// Expected values stand as literals beside each check, so an edit to the resource data has to be
// matched here. Small helpers flatten the nested menus and read the picture headers, and the tests
// combine them to compare tables with one another, such as commands against prompts. No frame is
// opened, and the tests share only the installed resources, so their order does not matter.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::SetResources(&VoraResources()); }
};

// The length is passed along because a string_view need not end in a null character.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Every command item of a menu, popups flattened.
void CollectCommands(std::span<const MenuItem> items, std::vector<const MenuItem*>& out) {
  // Depth first, so the commands come out in menu order. The results are appended to what out
  // already holds, and they point into the resource's own items rather than to copies. Separators
  // and the popups themselves are left out.
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kPopup) CollectCommands(item.children, out);
    if (item.kind == MenuItem::kCommand) out.push_back(&item);
  }
}

// The colours an XPM declares (its second header number).
int XpmColours(std::span<const char* const> xpm) {
  int width = 0, height = 0, colours = 0, chars = 0;
  // The header reads width, height, colours, characters per pixel: "32 32 17 1" gives 17. All four
  // numbers must parse for the colour count to be returned.
  return std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &chars) == 4 ? colours : -1;
}

// The 72 of the 256 x 256 road and the 16 prompts of the real-data road's commands.
TEST_F(ResourcesTest, StringTableHoldsEightyEightStringsInIdOrder) {
  const auto strings = VoraResources().strings;
  EXPECT_EQ(strings.size(), 88u);
  // Strictly less, so a repeated id fails as well as one out of order.
  for (std::size_t i = 1; i < strings.size(); ++i)
    EXPECT_LT(strings[i - 1].id, strings[i].id) << "at " << strings[i].id;
}

TEST_F(ResourcesTest, KeyStringsHaveTheirExactTexts) {
  struct Row {
    int id;
    const char* text;
  };
  // Texts are compared whole, oddities included: "document nnew" is expected just as it stands,
  // and tidying it in the table fails here until the row follows.
  const Row rows[] = {
      {IDR_MAINFRAME, "图像处理"},
      {IDR_VoraTYPE, "\nVora\nVora\nRAW文件 (*.raw)\n.raw\nVora.Document\nVora Document"},
      {ID_SUM_CONST, "在图像中添加常量"},
      {ID_VIEW_SYNTHESIS, "合成两台相机之间任意位置的中间视图，并与原始视图比较（PSNR、SSIM）"},
      {ID_MORPH_EROSION, "使用形态学阻止比较侵蚀"},
      {fw::AFX_IDS_APP_TITLE, "Vora"},
      {fw::AFX_IDS_IDLEMESSAGE, "准备工作"},
      {fw::ID_FILE_OPEN, "打开现有文档n打开"},
      {fw::ID_WINDOW_NEW, "打开当前打开的document nnew窗口的另一个窗口"},
      {fw::ID_APP_EXIT, "提示将文档保存到退出application nexit"},
      {fw::ID_INDICATOR_CAPS, "CAP"},
      {fw::ID_INDICATOR_NUM, "NUM"},
      {fw::ID_INDICATOR_SCRL, "SCRL"},
      {61445, "关闭打印预览模式n取消预览"},
  };
  for (const Row& row : rows) EXPECT_EQ(fw::LoadString(row.id), row.text) << "string " << row.id;
}

// The letter n stands for the prompt format's line break; only the document string has real ones.
TEST_F(ResourcesTest, PromptsHoldNoLineBreak) {
  for (const fw::StringResource& string : VoraResources().strings) {
    // This string's line breaks separate its fields, so it is exempt.
    if (string.id == IDR_VoraTYPE) continue;
    EXPECT_EQ(string.text.find('\n'), std::string_view::npos) << "string " << string.id;
  }
  // Both ends of the id range are included, and every recent-file entry shares one prompt.
  for (int id = fw::ID_FILE_MRU_FILE1; id <= fw::ID_FILE_MRU_LAST; ++id)
    EXPECT_EQ(fw::LoadString(id), "打开此文档") << "string " << id;
  for (int id : {ID_SELECT_INPUT, ID_GET_PSNR, ID_PSNR_ORIGINAL}) EXPECT_TRUE(fw::LoadString(id).empty());
}

TEST_F(ResourcesTest, DocumentStringGivesTheSevenFields) {
  const fw::CDocTemplate docTemplate(IDR_VoraTYPE, {}, {}, {});
  // The string starts with a line break, which makes the first field empty. The loop uses the
  // field's enumerator as the index into this list, so the enumerators must run from 0 in this
  // same order.
  const QStringList expected = {"", "Vora", "Vora", "RAW文件 (*.raw)",
                                ".raw", "Vora.Document", "Vora Document"};
  for (int field = fw::CDocTemplate::windowTitle; field <= fw::CDocTemplate::regFileTypeName; ++field)
    EXPECT_EQ(docTemplate.GetDocString(fw::CDocTemplate::DocStringIndex(field)), expected[field]) << field;
  EXPECT_EQ(docTemplate.FileFilter(), "RAW文件 (*.raw)");
}

// A menu item, key or button whose command has no prompt would leave the status bar blank.
TEST_F(ResourcesTest, EveryOfferedCommandHasAPromptButTheAnalysisCommands) {
  // The exemption works both ways: giving one of these three a prompt fails the test too, until it
  // is removed from this set.
  const std::set<int> unprompted = {ID_SELECT_INPUT, ID_GET_PSNR, ID_PSNR_ORIGINAL};
  // A set, so a command offered by a menu, a key and a button is checked once.
  std::set<int> offered;
  for (const fw::MenuResource& menu : VoraResources().menus) {
    std::vector<const MenuItem*> commands;
    CollectCommands(menu.popups, commands);
    for (const MenuItem* item : commands) offered.insert(item->id);
  }
  for (const fw::Accelerator& key : fw::FindAccelerators(IDR_MAINFRAME)->entries) offered.insert(key.command);
  for (int button : fw::FindToolbar(IDR_MAINFRAME)->buttons)
    if (button != fw::ID_SEPARATOR) offered.insert(button);
  for (int id : offered) {
    if (unprompted.contains(id))
      EXPECT_TRUE(fw::LoadString(id).empty()) << id;
    else
      EXPECT_FALSE(fw::LoadString(id).empty()) << id;
  }
}

TEST_F(ResourcesTest, OnlyTheRecentFilePlaceholderIsGrayed) {
  for (int menuId : {IDR_MAINFRAME, IDR_VoraTYPE}) {
    std::vector<const MenuItem*> commands;
    CollectCommands(fw::FindMenu(menuId)->popups, commands);
    for (const MenuItem* item : commands) {
      // Comparing the two conditions catches both mistakes: another item that is grayed, and a
      // placeholder that is not.
      EXPECT_EQ(item->grayed, item->id == fw::ID_FILE_MRU_FILE1) << menuId << " " << item->id;
      if (item->id == fw::ID_FILE_MRU_FILE1) {
        EXPECT_EQ(item->text, "最近文件");
      }
    }
  }
}

// Keys are written as Qt's portable text; a misspelt one would parse to another key or to none.
TEST_F(ResourcesTest, AcceleratorKeysAreOneCombinationEach) {
  const auto keys = fw::FindAccelerators(IDR_MAINFRAME)->entries;
  EXPECT_EQ(keys.size(), 18u);  // 14, and 4 of the real-data road
  std::set<QString> seen;
  for (const fw::Accelerator& key : keys) {
    const QKeySequence sequence = QKeySequence::fromString(Utf8(key.keys), QKeySequence::PortableText);
    EXPECT_EQ(sequence.count(), 1) << key.keys;
    // Writing the parsed key back must give the same spelling, so "ctrl+n", which Qt reads but
    // writes as "Ctrl+N", fails. With one spelling per key, comparing strings below is enough to
    // find duplicates.
    EXPECT_EQ(sequence.toString(QKeySequence::PortableText), Utf8(key.keys));
    EXPECT_TRUE(seen.insert(Utf8(key.keys)).second) << key.keys << " twice";
  }
}

TEST_F(ResourcesTest, ToolbarStripHasOneImagePerButton) {
  const fw::ToolbarResource& toolbar = *fw::FindToolbar(IDR_MAINFRAME);
  // Separators have no picture in the strip: of the 12 entries 3 are separators, which leaves 9
  // images.
  const int buttons = static_cast<int>(std::count_if(toolbar.buttons.begin(), toolbar.buttons.end(),
                                                     [](int id) { return id != fw::ID_SEPARATOR; }));
  EXPECT_EQ(toolbar.buttons.size(), 12u);
  EXPECT_EQ(buttons, 9);  // 8, and the pair's
  const QPixmap strip(toolbar.bitmapXpm.data());
  // Ties the strip to the resource's own button size; the next check fixes the result, 9 buttons
  // of 16 pixels making 144.
  EXPECT_EQ(strip.size(), QSize(buttons * toolbar.buttonWidth, toolbar.buttonHeight));
  EXPECT_EQ(strip.size(), QSize(144, 15));
  EXPECT_LE(XpmColours(toolbar.bitmapXpm), 17);  // 16 colours and the transparent one
}

TEST_F(ResourcesTest, IconsComeInBothSizesWithSixteenColours) {
  for (int id : {IDR_MAINFRAME, IDR_VoraTYPE}) {
    const fw::IconResource* icon = fw::FindIcon(id);
    // An assertion that ends the test, because the lines below dereference the icon.
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(QPixmap(icon->largeXpm.data()).size(), QSize(32, 32)) << id;
    EXPECT_EQ(QPixmap(icon->smallXpm.data()).size(), QSize(16, 16)) << id;
    EXPECT_LE(XpmColours(icon->largeXpm), 17) << id;
    EXPECT_LE(XpmColours(icon->smallXpm), 17) << id;
  }
}

TEST_F(ResourcesTest, DialogTemplates) {
  struct Row {
    int id;
    const char* caption;
    int width, height;
    std::vector<int> controlIds;  // in template order
  };
  // Captions are literal as well, so the two question marks are expected text.
  const Row rows[] = {
      {IDD_ABOUTBOX, "Vora ??", 235, 161, {fw::IDC_STATIC, fw::IDC_STATIC, fw::IDC_STATIC, fw::IDOK}},
      {IDD_PARA, "中间图像合成小程序", 187, 183,
       {fw::IDOK, fw::IDCANCEL, IDC_ALPHA, IDC_BLOCK_SIZE, fw::IDC_STATIC, fw::IDC_STATIC, IDC_SEARCH_RANGE,
        IDC_EXT_RANGE, fw::IDC_STATIC, fw::IDC_STATIC, fw::IDC_STATIC}},
  };
  for (const Row& row : rows) {
    const fw::DialogResource* dialog = fw::FindDialog(row.id);
    ASSERT_NE(dialog, nullptr) << row.id;
    EXPECT_EQ(dialog->caption, row.caption);
    EXPECT_EQ(dialog->width, row.width);
    EXPECT_EQ(dialog->height, row.height);
    std::vector<int> ids;
    for (const fw::DialogControl& control : dialog->controls) {
      ids.push_back(control.id);
      // A control may touch the right or bottom edge but not cross it. The id is already stored at
      // this point, so the message counts controls from 1.
      EXPECT_LE(control.x + control.width, dialog->width) << row.id << " control " << ids.size();
      EXPECT_LE(control.y + control.height, dialog->height) << row.id << " control " << ids.size();
    }
    // Compares count and order together, so a static control too many or two controls swapped
    // fails even though the static ones share an id.
    EXPECT_EQ(ids, row.controlIds) << row.id;
  }
  // The last control, in line with the id order checked above for this dialog.
  const fw::DialogControl& ok = fw::FindDialog(IDD_ABOUTBOX)->controls.back();
  EXPECT_EQ(ok.kind, fw::ControlKind::kDefPushButton);
  EXPECT_EQ(ok.text, "确认");
  EXPECT_EQ(fw::FindDialog(IDD_ABOUTBOX)->controls.front().text, "128");  // the program's icon
}

}  // namespace
