// SPDX-License-Identifier: Apache-2.0
// The parameter dialog on its own: what its boxes show when it opens, what OK accepts and what it
// refuses, and where the focus goes after a refusal.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/framework/dialog.h"
#include "app/framework/scripted_prompts.h"
#include "app/messages.h"
#include "app/paradlg.h"
#include "app/resources.h"
#include "imaging/block_search.h"
#include "tests/app/view_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;

// Hands the open dialog to the test, which types and presses as a user would; message boxes shown
// meanwhile are recorded and answered OK. A dialog the test leaves open is cancelled.
class DrivenPrompts : public ScriptedPrompts {
 public:
  explicit DrivenPrompts(std::function<void(fw::CDialog&)> drive) : m_drive(std::move(drive)) {}

  int RunModal(fw::CDialog& dialog) override {
    dialog.widget()->show();  // as a modal run shows it, so that the focus can move
    m_drive(dialog);
    if (!dialog.ended()) dialog.PressButton(fw::IDCANCEL);
    return dialog.result();
  }
  int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override {
    m_boxes.push_back(text);
    return fw::IDOK;
  }
  const std::vector<QString>& boxes() const { return m_boxes; }

 private:
  std::function<void(fw::CDialog&)> m_drive;
  std::vector<QString> m_boxes;
};

constexpr int kBoxes[] = {IDC_ALPHA, IDC_BLOCK_SIZE, IDC_SEARCH_RANGE, IDC_EXT_RANGE};

// Valid entries in every box, with the given ones in place of them.
void Type(fw::CDialog& dialog, const std::map<int, QString>& texts) {
  std::map<int, QString> all = {
      {IDC_ALPHA, "0.25"}, {IDC_BLOCK_SIZE, "16"}, {IDC_SEARCH_RANGE, "32"}, {IDC_EXT_RANGE, "48"}};
  for (const auto& [id, text] : texts) all[id] = text;
  for (const auto& [id, text] : all) dialog.SetDlgItemText(id, text);
}

int FocusedBox(fw::CDialog& dialog) {
  QWidget* focused = dialog.widget()->focusWidget();
  return focused ? focused->property("controlId").toInt() : 0;
}

class ParaDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { UseVoraResources(); }
};

TEST_F(ParaDlgTest, OpensWithZeroInEveryBoxAndFieldsFromTheBoxesAfterOk) {
  for (int run = 0; run < 2; ++run) {
    std::vector<QString> opened;
    DrivenPrompts prompts([&](fw::CDialog& dialog) {
      for (int id : kBoxes) opened.push_back(dialog.GetDlgItemText(id));
      Type(dialog,
           {{IDC_ALPHA, " 1.5 "}, {IDC_BLOCK_SIZE, "8"}, {IDC_SEARCH_RANGE, "-3"}, {IDC_EXT_RANGE, "+12"}});
      EXPECT_TRUE(dialog.PressButton(fw::IDOK));
    });
    fw::ScopedPrompts installed(prompts);
    CParaDlg dialog;
    ASSERT_EQ(dialog.DoModal(), fw::IDOK);
    EXPECT_EQ(opened, std::vector<QString>(4, QStringLiteral("0"))) << "run " << run;
    EXPECT_EQ(dialog.m_alpha, 1.5f);
    EXPECT_EQ(dialog.m_blockSize, 8);
    EXPECT_EQ(dialog.m_searchRange, -3);
    EXPECT_EQ(dialog.m_extRange, 12);
    EXPECT_TRUE(prompts.boxes().empty());
  }
}

TEST_F(ParaDlgTest, CancelEndsWithCancelAndKeepsTheFields) {
  DrivenPrompts prompts([](fw::CDialog& dialog) {
    Type(dialog, {{IDC_BLOCK_SIZE, "16"}});
    EXPECT_TRUE(dialog.PressButton(fw::IDCANCEL));
  });
  fw::ScopedPrompts installed(prompts);
  CParaDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::IDCANCEL);
  EXPECT_EQ(dialog.m_blockSize, 0);
}

// A box that holds no number of its field's type: the dialog stays open with that box focused. The
// boxes are read in the order alpha, block size, search range, extension range, so with several bad
// boxes the first of them is the one refused.
struct BadEntry {
  const char* name;
  std::map<int, QString> texts;
  int refusedBox;
};

void PrintTo(const BadEntry& row, std::ostream* out) { *out << row.name; }

class BadEntryTest : public ParaDlgTest, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(BadEntryTest, KeepsTheDialogOpenAndFocusesTheBox) {
  const BadEntry& entry = GetParam();
  bool stayedOpen = false;
  int focused = 0;
  DrivenPrompts prompts([&](fw::CDialog& dialog) {
    Type(dialog, entry.texts);
    stayedOpen = !dialog.PressButton(fw::IDOK);
    focused = FocusedBox(dialog);
  });
  fw::ScopedPrompts installed(prompts);
  CParaDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(focused, entry.refusedBox);
  ASSERT_EQ(prompts.boxes().size(), 1u);
  // The number refusal is the framework's; it is not the block-size message.
  EXPECT_FALSE(prompts.boxes()[0].contains(QString::fromStdString(vora::AdmissibleBlockSizesText())));
}

INSTANTIATE_TEST_SUITE_P(
    ParaDlg, BadEntryTest,
    ::testing::Values(BadEntry{"AlphaWord", {{IDC_ALPHA, "abc"}}, IDC_ALPHA},
                      BadEntry{"AlphaBeyondFloat", {{IDC_ALPHA, "1e39"}}, IDC_ALPHA},
                      BadEntry{"AlphaEmpty", {{IDC_ALPHA, ""}}, IDC_ALPHA},
                      BadEntry{"BlockSizeFraction", {{IDC_BLOCK_SIZE, "16.5"}}, IDC_BLOCK_SIZE},
                      BadEntry{"BlockSizeBeyondInt", {{IDC_BLOCK_SIZE, "2147483648"}}, IDC_BLOCK_SIZE},
                      BadEntry{"BlockSizeTrailingLetters", {{IDC_BLOCK_SIZE, "16px"}}, IDC_BLOCK_SIZE},
                      BadEntry{"SearchRangeWord", {{IDC_SEARCH_RANGE, "x"}}, IDC_SEARCH_RANGE},
                      BadEntry{"ExtRangeFullWidthDigits", {{IDC_EXT_RANGE, "４８"}}, IDC_EXT_RANGE},
                      BadEntry{"FirstBadBoxInOrder",
                               {{IDC_EXT_RANGE, "x"}, {IDC_SEARCH_RANGE, "y"}, {IDC_BLOCK_SIZE, "z"}},
                               IDC_BLOCK_SIZE},
                      // The number check comes first: an inadmissible size with a bad box after it
                      // gets the number refusal of that box.
                      BadEntry{"NumberCheckBeforeBlockSizeCheck",
                               {{IDC_BLOCK_SIZE, "0"}, {IDC_EXT_RANGE, "x"}},
                               IDC_EXT_RANGE}),
    RowName<BadEntry>);

// Block sizes the estimation cannot take are refused in the dialog, whatever the other boxes hold.
struct BlockSizeCase {
  const char* text;
  bool admitted;
};

void PrintTo(const BlockSizeCase& row, std::ostream* out) { *out << row.text; }

class BlockSizeTest : public ParaDlgTest, public ::testing::WithParamInterface<BlockSizeCase> {};

TEST_P(BlockSizeTest, OnlyAdmissibleSizesEndTheDialog) {
  const BlockSizeCase& size = GetParam();
  int focused = 0;
  QString selected;
  DrivenPrompts prompts([&](fw::CDialog& dialog) {
    Type(dialog, {{IDC_BLOCK_SIZE, size.text}});
    dialog.PressButton(fw::IDOK);
    if (dialog.ended()) return;
    focused = FocusedBox(dialog);
    selected = static_cast<QLineEdit*>(dialog.GetDlgItem(IDC_BLOCK_SIZE))->selectedText();
  });
  fw::ScopedPrompts installed(prompts);
  CParaDlg dialog;
  const int result = dialog.DoModal();
  const int value = QString(size.text).toInt();
  if (size.admitted) {
    EXPECT_EQ(result, fw::IDOK);
    EXPECT_EQ(dialog.m_blockSize, value);
    EXPECT_TRUE(prompts.boxes().empty());
  } else {
    EXPECT_EQ(result, fw::IDCANCEL);
    const QString refusal =
        msg::BadBlockSizeText(value, QString::fromStdString(vora::AdmissibleBlockSizesText()));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{refusal});
    EXPECT_EQ(focused, IDC_BLOCK_SIZE);
    EXPECT_EQ(selected, QString(size.text));
  }
}

INSTANTIATE_TEST_SUITE_P(ParaDlg, BlockSizeTest,
                         ::testing::Values(BlockSizeCase{"0", false}, BlockSizeCase{"-8", false},
                                           BlockSizeCase{"21", false}, BlockSizeCase{"50", false},
                                           BlockSizeCase{"273", false}, BlockSizeCase{"1", true},
                                           BlockSizeCase{"3", true}, BlockSizeCase{"16", true},
                                           BlockSizeCase{"64", true}, BlockSizeCase{"272", true}),
                         [](const ::testing::TestParamInfo<BlockSizeCase>& info) {
                           std::string name = info.param.text;
                           if (name[0] == '-') name = "minus" + name.substr(1);
                           return "Size" + name;
                         });

TEST_F(ParaDlgTest, ARefusedBlockSizeCanBeCorrectedInTheSameDialog) {
  DrivenPrompts prompts([](fw::CDialog& dialog) {
    Type(dialog, {{IDC_BLOCK_SIZE, "21"}});
    EXPECT_FALSE(dialog.PressButton(fw::IDOK));
    dialog.SetDlgItemText(IDC_BLOCK_SIZE, "22");
    EXPECT_TRUE(dialog.PressButton(fw::IDOK));
  });
  fw::ScopedPrompts installed(prompts);
  CParaDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::IDOK);
  EXPECT_EQ(dialog.m_blockSize, 22);
  EXPECT_EQ(prompts.boxes().size(), 1u);
}

}  // namespace
