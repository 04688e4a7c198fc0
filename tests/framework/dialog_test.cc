// SPDX-License-Identifier: Apache-2.0
#include "app/framework/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <climits>
#include <functional>

#include "app/framework/scripted_prompts.h"
#include "tests/framework/test_dialog_resources.h"

namespace fw {
namespace {

using test::IDC_ALPHA;
using test::IDC_BLOCK_SIZE;
using test::IDC_NAME;
using test::IDC_TITLE;
using test::InspectingPrompts;
using test::ScopedTestResources;
using test::TestDialog;

// Exercises template-driven modal dialogs: the conversion of dialog units to pixels, the widgets
// that DoModal builds, the exchange of text between edit boxes and fields, and the ways a dialog
// can end. A dialog test installs the test resources, then calls RunWith, whose prompts run a
// callback that plays the user while the widgets exist. The callback usually hands back
// d.result(), which the test then compares with what DoModal returns. Once DoModal is over the
// widgets are gone, so later checks look at the dialog's fields and at the messages the prompts
// recorded.
const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// Gives null when the id finds no control or one that is not a line edit. The callers use the
// result without a check, so pass only ids of edit boxes.
QLineEdit* Edit(CDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)); }

TEST(DialogBaseUnitsTest, FollowTheFontMetrics) {
  // Two faces at two sizes, so that base units computed without regard to the font would fail the
  // comparisons after the loop.
  const QFont small(QStringLiteral("DejaVu Sans"), 10);
  const QFont large(QStringLiteral("DejaVu Serif"), 16);
  for (const QFont& font : {small, large}) {
    SCOPED_TRACE(font.toString().toStdString());
    const QFontMetrics metrics(font);
    // The average is checked in whole numbers: x is the nearest pixel when 52 x lies within 26,
    // half of 52, of the total advance. With a total of 400 the average is 7.69, x is 8, and 416 -
    // 400 = 16 passes.
    const DialogBaseUnits units = DialogBaseUnitsOf(font);
    EXPECT_EQ(units.y, metrics.height());
    // The average advance of the 52 letters, rounded to the nearest pixel.
    EXPECT_LE(std::abs(units.x * 52 - metrics.horizontalAdvance(kLetters)), 26);
  }
  EXPECT_GT(DialogBaseUnitsOf(large).x, DialogBaseUnitsOf(small).x);
  EXPECT_GT(DialogBaseUnitsOf(large).y, DialogBaseUnitsOf(small).y);
}

// A horizontal dialog unit is a quarter of units.x and a vertical one an eighth of units.y. The
// first row gives 187 * 6 / 4 = 280.5 and 183 * 13 / 8 = 297.375.
TEST(DialogBaseUnitsTest, ConvertWithRoundingToNearest) {
  struct Row {
    DialogBaseUnits units;
    int units_x, pixels_x, units_y, pixels_y;
  };
  const Row rows[] = {
      {{6, 13}, 187, 281, 183, 297},  // 280.5 rounds up; 297.375 down
      {{7, 16}, 1, 2, 1, 2},          // 1.75 -> 2, 2 -> 2
      {{7, 16}, 2, 4, 3, 6},          // 3.5 -> 4, 6 -> 6
      {{8, 16}, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.units.ToPixelsX(row.units_x), row.pixels_x) << row.units_x;
    EXPECT_EQ(row.units.ToPixelsY(row.units_y), row.pixels_y) << row.units_y;
  }
}

TEST(DialogFontTest, TemplateFaceWhenPresentElseTheDefaultFace) {
  // A copy, so the changes to the face and size below stay out of the table that the other tests
  // read.
  DialogResource dialog = test::kTestDialogs[0];
  EXPECT_EQ(DialogFontOf(dialog).family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(DialogFontOf(dialog).pointSize(), 10);
  // No usable face name: the family falls back to the application's font, while the point size
  // still comes from the template.
  dialog.fontFace = "??";
  dialog.pointSize = 9;
  EXPECT_EQ(DialogFontOf(dialog).family(), QApplication::font().family());
  EXPECT_EQ(DialogFontOf(dialog).pointSize(), 9);
}

// DoModal with prompts in force.
int RunWith(CDialog& dialog, InspectingPrompts& prompts) {
  // The prompts stay installed until DoModal has returned. The caller owns them and can read the
  // recorded messages afterwards.
  ScopedPrompts installed(prompts);
  return dialog.DoModal();
}

// The checks of the built test template, made while it runs.
void ExpectBuiltTemplate(CDialog& d) {
  QDialog* widget = d.widget();
  const DialogResource& resource = test::kTestDialogs[0];
  // Worked out again from the template's font, so the expected pixels do not depend on the units
  // the dialog itself reports.
  const DialogBaseUnits units = DialogBaseUnitsOf(DialogFontOf(resource));
  EXPECT_EQ(d.baseUnits().x, units.x);
  EXPECT_EQ(widget->windowTitle(), QString::fromUtf8(test::kTestDialogCaption));
  EXPECT_EQ(widget->size(), QSize(units.ToPixelsX(187), units.ToPixelsY(183)));
  EXPECT_EQ(widget->minimumSize(), widget->maximumSize());  // not resizable

  for (const DialogControl& control : resource.controls) {
    // Icons keep their own size and are checked further down. IDC_STATIC does not identify one
    // particular control, so a lookup by it could return another control's rectangle.
    if (control.kind == ControlKind::kIcon || control.id == IDC_STATIC) continue;
    SCOPED_TRACE(control.id);
    // Both edges are converted and the size is what lies between them, which can differ from
    // converting the width. With a base of 7, x = 2 and width = 1, the edges are 3.5 -> 4 and 5.25
    // -> 5, so the control is 1 pixel wide, though a width of 1 alone would give 2. The - 1 is
    // there because the second corner of a QRect is inclusive.
    const QRect expected(QPoint(units.ToPixelsX(control.x), units.ToPixelsY(control.y)),
                         QPoint(units.ToPixelsX(control.x + control.width) - 1,
                                units.ToPixelsY(control.y + control.height) - 1));
    ASSERT_NE(d.GetDlgItem(control.id), nullptr);
    EXPECT_EQ(d.GetDlgItem(control.id)->geometry(), expected);
    EXPECT_EQ(d.GetDlgItem(control.id)->property("controlId").toInt(), control.id);
  }

  auto* ok = qobject_cast<QPushButton*>(d.GetDlgItem(IDOK));
  auto* cancel = qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL));
  // A failed ASSERT leaves only this helper. The callback that called it still goes on to press
  // Cancel, so the dialog ends either way.
  ASSERT_TRUE(ok && cancel);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(cancel->isDefault());
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(Edit(d, IDC_ALPHA)->hasFrame());
  EXPECT_FALSE(Edit(d, IDC_NAME)->hasFrame());

  // IDC_STATIC finds the first static text; the title block is centred, sunken, and its Latin text
  // keeps its reading direction.
  auto* alpha = qobject_cast<QLabel*>(d.GetDlgItem(IDC_STATIC));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->text(), QStringLiteral("alpha"));
  EXPECT_TRUE(alpha->alignment() & Qt::AlignHCenter);
  auto* title = qobject_cast<QLabel*>(d.GetDlgItem(IDC_TITLE));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(title->frameShadow(), QFrame::Sunken);
  EXPECT_GT(title->frameWidth(), 0);
  EXPECT_EQ(title->layoutDirection(), Qt::LeftToRight);

  // The icon keeps its own 32 x 32 size at the template position.
  QLabel* icon = nullptr;
  // The icon is found by its pixmap and not by an id. If several labels had one, the last would be
  // taken.
  for (QLabel* label : widget->findChildren<QLabel*>())
    if (!label->pixmap().isNull()) icon = label;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->geometry(), QRect(units.ToPixelsX(11), units.ToPixelsY(80), 32, 32));
  EXPECT_EQ(icon->pixmap().toImage().pixel(5, 5), qRgb(255, 0, 0));

  // Tab order: the template order of the controls that take the focus; the first has it.
  std::vector<QWidget*> order;
  // Qt's focus chain is a ring, so the walk stops when it is back at the OK button. The loop tests
  // at its end because walk and first start out equal.
  QWidget* first = d.GetDlgItem(IDOK);
  QWidget* walk = first;
  do {
    // Labels drop out because they take no Tab focus, and the parent check drops widgets nested
    // inside a control.
    if ((walk->focusPolicy() & Qt::TabFocus) && walk->parentWidget() == widget) order.push_back(walk);
    walk = walk->nextInFocusChain();
  } while (walk != first);
  const std::vector<QWidget*> expected{d.GetDlgItem(IDOK), d.GetDlgItem(IDCANCEL), d.GetDlgItem(IDC_ALPHA),
                                       d.GetDlgItem(IDC_BLOCK_SIZE), d.GetDlgItem(IDC_NAME)};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(widget->focusWidget(), d.GetDlgItem(IDOK));
}

TEST(DialogTest, BuildsTheTemplateInDialogUnits) {
  ScopedTestResources resources;
  TestDialog dialog;
  // Runs while the dialog is open. It has to end the dialog itself, here with Cancel, and pass the
  // result on.
  InspectingPrompts prompts([](CDialog& d) {
    ExpectBuiltTemplate(d);
    d.PressButton(IDCANCEL);
    return d.result();
  });
  EXPECT_EQ(RunWith(dialog, prompts), IDCANCEL);
  EXPECT_EQ(dialog.widget(), nullptr);  // gone with DoModal
  EXPECT_EQ(dialog.GetDlgItem(IDOK), nullptr);
}

TEST(DialogTest, MissingTemplateIsReported) {
  ScopedTestResources resources;
  TestDialog dialog(test::kMissingDialogId);
  bool ran = false;
  InspectingPrompts prompts([&](CDialog&) {
    ran = true;
    return IDOK;
  });
  // The callback would answer IDOK, so -1 shows that DoModal gave up before running it.
  EXPECT_EQ(RunWith(dialog, prompts), -1);
  EXPECT_FALSE(ran);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_TRUE(prompts.messages[0].first.contains(QStringLiteral("131")));
  EXPECT_EQ(prompts.messages[0].second, QString::fromUtf8(test::kTestAppTitle));
}

TEST(DataExchangeTest, FieldsShowInTheirBoxesOnOpening) {
  ScopedTestResources resources;
  struct Row {
    float alpha;
    int blockSize;
    QString name;
    QString alphaText, blockText;
  };
  // A float is shown with six significant digits, so 1234567 appears as 1.23457e+06, which stands
  // for 1234570. The int rows show that a sign and the largest value come through whole.
  const Row rows[] = {
      {0.0f, 0, {}, "0", "0"},
      {0.5f, -7, QStringLiteral("右"), "0.5", "-7"},
      {1234567.0f, INT_MAX, QStringLiteral(" a "), "1.23457e+06", "2147483647"},
  };
  for (const Row& row : rows) {
    TestDialog dialog;
    dialog.m_alpha = row.alpha;
    dialog.m_blockSize = row.blockSize;
    dialog.m_name = row.name;
    InspectingPrompts prompts([&](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(IDC_ALPHA), row.alphaText);
      EXPECT_EQ(d.GetDlgItemText(IDC_BLOCK_SIZE), row.blockText);
      EXPECT_EQ(d.GetDlgItemText(IDC_NAME), row.name);
      // Gives Cancel something to discard. Without this edit the unchanged field checked below
      // would prove nothing.
      d.SetDlgItemText(IDC_BLOCK_SIZE, QStringLiteral("99"));
      d.PressButton(IDCANCEL);
      return d.result();
    });
    EXPECT_EQ(RunWith(dialog, prompts), IDCANCEL);
    EXPECT_EQ(dialog.m_blockSize, row.blockSize);  // Cancel reads nothing
  }
}

TEST(DataExchangeTest, OkReadsEveryBoxIntoItsField) {
  ScopedTestResources resources;
  struct Row {
    QString alphaText, blockText;
    float alpha;
    int blockSize;
  };
  // Blanks and tabs around a number are ignored, and a leading plus or an exponent is accepted: "
  // -1e3\t" reads as -1000. The int rows reach both ends of the range, and 3.4e38 lies just under
  // the largest float.
  const Row rows[] = {
      {"2.5", " 12 ", 2.5f, 12},
      {" -1e3\t", "+7", -1000.0f, 7},
      {".5", "-2147483648", 0.5f, INT_MIN},
      {"3.4e38", "2147483647", 3.4e38f, INT_MAX},
      {"1e-50", "0", 0.0f, 0},  // below the float's range: rounds to zero
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.alphaText.toStdString() + " / " + row.blockText.toStdString());
    TestDialog dialog;
    InspectingPrompts prompts([&](CDialog& d) {
      d.SetDlgItemText(IDC_ALPHA, row.alphaText);
      d.SetDlgItemText(IDC_BLOCK_SIZE, row.blockText);
      d.SetDlgItemText(IDC_NAME, QStringLiteral(" 名字 "));
      EXPECT_TRUE(d.PressButton(IDOK));
      return d.result();
    });
    EXPECT_EQ(RunWith(dialog, prompts), IDOK);
    EXPECT_TRUE(prompts.messages.empty());
    // Exact comparison is right here: the text and the literal in the row must round to the same
    // float.
    EXPECT_EQ(dialog.m_alpha, row.alpha);
    EXPECT_EQ(dialog.m_blockSize, row.blockSize);
    EXPECT_EQ(dialog.m_name, QStringLiteral(" 名字 "));  // text is taken as it is
  }
}

TEST(DataExchangeTest, RefusesTextThatIsNoNumberOfTheFieldsType) {
  ScopedTestResources resources;
  const QString integer = QStringLiteral("请输入一个整数。");
  const QString number = QStringLiteral("请输入一个数字。");
  struct Row {
    const char* reason;
    int box;
    QString text;
    QString message;
  };
  // Each row spoils one box. 1e39 fits a double but is above the float limit of about 3.4e38, so
  // parsing as a double is not enough to accept it. In the same way 2147483648 is refused though
  // it is a well-formed integer.
  const Row rows[] = {
      {"empty int box", IDC_BLOCK_SIZE, "", integer},
      {"letters", IDC_BLOCK_SIZE, "abc", integer},
      {"a fraction is no integer", IDC_BLOCK_SIZE, "1.5", integer},
      {"beyond 32 bits", IDC_BLOCK_SIZE, "99999999999", integer},
      {"one past the largest int", IDC_BLOCK_SIZE, "2147483648", integer},
      {"hexadecimal", IDC_BLOCK_SIZE, "0x10", integer},
      {"blank inside the number", IDC_BLOCK_SIZE, "1 2", integer},
      {"sign alone", IDC_BLOCK_SIZE, "-", integer},
      {"full-width digits", IDC_BLOCK_SIZE, QStringLiteral("１２"), integer},
      {"empty float box", IDC_ALPHA, "", number},
      {"letters in a float box", IDC_ALPHA, "abc", number},
      {"beyond a double", IDC_ALPHA, "1e999", number},
      {"beyond a float", IDC_ALPHA, "1e39", number},
      {"infinity is no decimal number", IDC_ALPHA, "inf", number},
      {"two decimal points", IDC_ALPHA, "1.2.3", number},
      {"exponent without digits", IDC_ALPHA, "1e", number},
      {"two signs", IDC_ALPHA, "+-1", number},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    TestDialog dialog;
    // The starting values 1.5 and 3 differ from the valid entries 2.5 and 12, so the checks below
    // can tell a field that was read from one left alone.
    dialog.m_alpha = 1.5f;
    dialog.m_blockSize = 3;
    InspectingPrompts prompts([&](CDialog& d) {
      d.SetDlgItemText(IDC_ALPHA, QStringLiteral("2.5"));
      d.SetDlgItemText(IDC_BLOCK_SIZE, QStringLiteral("12"));
      // Replaces one of the two valid texts, which leaves exactly one box to refuse.
      d.SetDlgItemText(row.box, row.text);
      EXPECT_FALSE(d.PressButton(IDOK));
      EXPECT_FALSE(d.ended());
      // The refused box has the focus with its text selected, ready to be typed over.
      EXPECT_EQ(d.widget()->focusWidget(), d.GetDlgItem(row.box));
      EXPECT_EQ(Edit(d, row.box)->selectedText(), row.text);
      // Boxes are read in exchange order (alpha, then block size) up to the refused one.
      if (row.box == IDC_BLOCK_SIZE) {
        // A refusal does not undo earlier reads: alpha already holds the new 2.5, while block size
        // keeps its 3.
        EXPECT_EQ(dialog.m_alpha, 2.5f);
        EXPECT_EQ(dialog.m_blockSize, 3);
      } else {
        // Alpha comes first in the exchange, so its refusal stops the reading before block size,
        // whose valid 12 is never taken.
        EXPECT_EQ(dialog.m_alpha, 1.5f);
        EXPECT_EQ(dialog.m_blockSize, 3);
      }
      // Corrected, the same dialog ends with OK.
      d.SetDlgItemText(row.box, QStringLiteral("4"));
      EXPECT_TRUE(d.PressButton(IDOK));
      return d.result();
    });
    EXPECT_EQ(RunWith(dialog, prompts), IDOK);
    // One message in all: the refused OK shows it and the accepted one adds none.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].first, row.message);
    EXPECT_EQ(prompts.messages[0].second, QString::fromUtf8(test::kTestAppTitle));
  }
}

TEST(DataExchangeTest, RefusalWithoutAnApplicationTitleUsesTheDialogCaption) {
  // These resources carry no application title, so the message box has to take its caption from
  // the dialog.
  ScopedTestResources resources(test::kUntitledResources);
  TestDialog dialog;
  InspectingPrompts prompts([](CDialog& d) {
    d.SetDlgItemText(IDC_BLOCK_SIZE, QStringLiteral("x"));
    // The refused OK leaves the dialog open, and the Cancel after it is what ends it.
    d.PressButton(IDOK);
    d.PressButton(IDCANCEL);
    return d.result();
  });
  EXPECT_EQ(RunWith(dialog, prompts), IDCANCEL);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].second, QString::fromUtf8(test::kTestDialogCaption));
}

TEST(DialogTest, CancelEscapeAndTheCloseBoxEndWithCancelEnterWithOk) {
  ScopedTestResources resources;
  struct Row {
    const char* name;
    std::function<void(CDialog&)> act;
    int result;
  };
  const Row rows[] = {
      {"Cancel button", [](CDialog& d) { qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL))->click(); },
       IDCANCEL},
      {"Escape", [](CDialog& d) { QTest::keyClick(d.widget(), Qt::Key_Escape); }, IDCANCEL},
      {"close box", [](CDialog& d) { d.widget()->close(); }, IDCANCEL},
      {"Enter in a box",
       [](CDialog& d) {
         // A line edit passes Return on to the dialog, which then presses its default button, OK.
         d.GetDlgItem(IDC_BLOCK_SIZE)->setFocus();
         QTest::keyClick(d.GetDlgItem(IDC_BLOCK_SIZE), Qt::Key_Return);
       },
       IDOK},
      {"OK button", [](CDialog& d) { qobject_cast<QPushButton*>(d.GetDlgItem(IDOK))->click(); }, IDOK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestDialog dialog;
    InspectingPrompts prompts([&](CDialog& d) {
      // Shown first, so that isVisible() being false after the action means the ending hid the
      // widget and not that it never appeared.
      d.widget()->show();
      d.SetDlgItemText(IDC_BLOCK_SIZE, QStringLiteral("16"));
      row.act(d);
      EXPECT_TRUE(d.ended());
      EXPECT_FALSE(d.widget()->isVisible());
      return d.result();
    });
    EXPECT_EQ(RunWith(dialog, prompts), row.result);
    // Only the OK paths read the typed 16. The Cancel paths leave the field at its initial 0.
    EXPECT_EQ(dialog.m_blockSize, row.result == IDOK ? 16 : 0);
  }
}

}  // namespace
}  // namespace fw
