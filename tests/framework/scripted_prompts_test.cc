// SPDX-License-Identifier: Apache-2.0
#include "app/framework/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/framework/file_dialog.h"
#include "tests/framework/test_dialog_resources.h"

namespace fw {
namespace {

using Kind = ScriptedPrompts::Kind;
using Shown = ScriptedPrompts::Shown;
using test::IDC_BLOCK_SIZE;
using test::ScopedTestResources;
using test::TestDialog;

// Drives ScriptedPrompts, a prompt service that answers from a queue of steps instead of asking a
// user. A test queues the steps with Expect, then calls the script directly or installs it with
// ScopedPrompts, so that dialogs and other callers reach it through Prompts(). Afterwards it reads
// shown() for what was asked, mismatches() for prompts that did not fit, and done() for a script
// used up without a mismatch.
const QString kCaption = QString::fromUtf8(test::kTestDialogCaption);
const QString kAppTitle = QString::fromUtf8(test::kTestAppTitle);

TEST(ScriptedPromptsTest, AnswersFromTheScriptAndRecordsEveryPromptInOrder) {
  ScriptedPrompts script;
  // Steps are used in the order they are queued. The first names the text it expects; the third
  // gives none and so accepts whatever message comes, answering IDNO.
  script.Expect(ScriptedPrompts::MessageBox(QStringLiteral("请选择右侧的图像!")))
      .Expect(ScriptedPrompts::File(QStringLiteral("/data/right.raw")))
      .Expect(ScriptedPrompts::MessageBox({}, IDNO))
      .Expect(ScriptedPrompts::File(std::nullopt))
      .Expect(ScriptedPrompts::Printer(false));
  ScopedPrompts installed(script);

  // A message step that names no answer gives IDOK.
  EXPECT_EQ(Prompts().MessageBox(nullptr, QStringLiteral("请选择右侧的图像!"), QStringLiteral("Vora"), MB_OK),
            IDOK);
  FileDialogRequest request;
  request.title = QStringLiteral("右图");
  EXPECT_EQ(Prompts().ChooseFile(nullptr, request), QStringLiteral("/data/right.raw"));
  EXPECT_EQ(Prompts().MessageBox(nullptr, QStringLiteral("保存吗?"), QStringLiteral("Vora"), MB_YESNO), IDNO);
  // A file step holding nullopt is the user cancelling, which is a scripted answer and not a
  // mismatch.
  EXPECT_EQ(Prompts().ChooseFile(nullptr, {}), std::nullopt);
  QPrinter printer;
  EXPECT_FALSE(Prompts().ChoosePrinter(nullptr, printer, true));

  EXPECT_TRUE(script.done());
  // A file prompt is recorded under the title of its request, so the default request leaves an
  // empty text. The printer prompt gets its title from the service, since ChoosePrinter is passed
  // none.
  const std::vector<Shown> expected{
      {Kind::kMessageBox, QStringLiteral("请选择右侧的图像!"), QStringLiteral("Vora")},
      {Kind::kFile, QStringLiteral("右图"), {}},
      {Kind::kMessageBox, QStringLiteral("保存吗?"), QStringLiteral("Vora")},
      {Kind::kFile, {}, {}},
      {Kind::kPrinter, QStringLiteral("打印设置"), {}},
  };
  EXPECT_EQ(script.shown(), expected);
}

TEST(ScriptedPromptsTest, MismatchesAreAnsweredAsCancelAndRecorded) {
  {
    SCOPED_TRACE("no step left");
    ScriptedPrompts script;
    QPrinter printer;
    EXPECT_EQ(script.MessageBox(nullptr, QStringLiteral("a"), {}, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(script.ChooseFile(nullptr, {}), std::nullopt);
    EXPECT_FALSE(script.ChoosePrinter(nullptr, printer, false));
    EXPECT_EQ(script.mismatches().size(), 3u);
    EXPECT_EQ(script.shown().size(), 3u);
    // No step was ever queued, so none is left over; the mismatches alone keep done() false.
    EXPECT_FALSE(script.done());
  }
  {
    SCOPED_TRACE("a prompt of another kind leaves the step for the next prompt");
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::File(QStringLiteral("/a.raw")));
    // IDCANCEL comes back even for MB_OK, a box without a Cancel button, so the caller sees that
    // the prompt was not answered as scripted.
    EXPECT_EQ(script.MessageBox(nullptr, QStringLiteral("unexpected"), {}, MB_OK), IDCANCEL);
    EXPECT_EQ(script.ChooseFile(nullptr, {}), QStringLiteral("/a.raw"));
    ASSERT_EQ(script.mismatches().size(), 1u);
    EXPECT_TRUE(script.mismatches()[0].contains(QStringLiteral("unexpected")));
    // The only step has been used by now, but the earlier mismatch still counts.
    EXPECT_FALSE(script.done());
  }
  {
    SCOPED_TRACE("another text uses the step up");
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::MessageBox(QStringLiteral("A")))
        .Expect(ScriptedPrompts::MessageBox(QStringLiteral("B")));
    // "X" meets step "A": the kind fits and the text does not, so "A" is spent. "B" then finds its
    // own step; had "A" stayed in the queue, "B" would have been a second mismatch.
    EXPECT_EQ(script.MessageBox(nullptr, QStringLiteral("X"), {}, MB_OK), IDCANCEL);
    EXPECT_EQ(script.MessageBox(nullptr, QStringLiteral("B"), {}, MB_OK), IDOK);
    EXPECT_EQ(script.mismatches().size(), 1u);
  }
}

TEST(ScriptedPromptsTest, DialogRefusalTakesTheMessageStepThenTheNextDialogStep) {
  ScopedTestResources resources;
  ScriptedPrompts script;
  // "abc" is no integer, so OK is refused and the dialog reports it in a message box, which takes
  // the second step. The dialog stays open and takes the third step, where 16 is accepted and
  // DoModal returns.
  script.Expect(ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, QStringLiteral("abc")}}, IDOK))
      .Expect(ScriptedPrompts::MessageBox(QStringLiteral("请输入一个整数。")))
      .Expect(ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, QStringLiteral("16")}}, IDOK));
  ScopedPrompts installed(script);
  TestDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_blockSize, 16);
  EXPECT_TRUE(script.done()) << (script.mismatches().empty() ? "" : script.mismatches()[0].toStdString());
  // The dialog is recorded once although it used two steps, because it was opened once and only
  // asked again for input.
  const std::vector<Shown> expected{
      {Kind::kDialog, kCaption, {}},
      {Kind::kMessageBox, QStringLiteral("请输入一个整数。"), kAppTitle},
  };
  EXPECT_EQ(script.shown(), expected);
}

TEST(ScriptedPromptsTest, DialogWithoutAFittingStepIsCancelled) {
  ScopedTestResources resources;
  struct Row {
    const char* reason;
    std::vector<ScriptedPrompts::Step> steps;
    std::size_t mismatches;
  };
  // In the first row the refusal uses both steps, and the dialog then asks for a third that is not
  // there: one mismatch. In the last row cancelling is what the script says, so nothing is
  // counted.
  const Row rows[] = {
      {"script ends after a refusal",
       {ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, QStringLiteral("abc")}}, IDOK),
        ScriptedPrompts::MessageBox()},
       1},
      {"a message step where the dialog comes", {ScriptedPrompts::MessageBox()}, 1},
      {"a box the dialog does not have", {ScriptedPrompts::Dialog({{4242, QStringLiteral("1")}}, IDOK)}, 1},
      {"the script cancels", {ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, QStringLiteral("8")}}, IDCANCEL)}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    ScriptedPrompts script;
    for (const ScriptedPrompts::Step& step : row.steps) script.Expect(step);
    ScopedPrompts installed(script);
    TestDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // No row gets a value through to the member: even the valid 8 is dropped, because the dialog
    // is left by Cancel.
    EXPECT_EQ(dialog.m_blockSize, 0);
    EXPECT_EQ(script.mismatches().size(), row.mismatches);
  }
}

TEST(ScriptedPromptsTest, FileDialogTakesItsPathFromTheService) {
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::File(QStringLiteral("/data/left.raw")))
      .Expect(ScriptedPrompts::File(std::nullopt));
  ScopedPrompts installed(script);
  CFileDialog chosen(true);
  EXPECT_EQ(chosen.DoModal(), IDOK);
  EXPECT_EQ(chosen.GetPathName(), QStringLiteral("/data/left.raw"));
  CFileDialog cancelled(true);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancelled.GetPathName().isEmpty());
  EXPECT_TRUE(script.done());
}

TEST(ScriptedPromptsTest, PrinterStepCanPrintToAPdfFileAndPreviewPaintsOnAPrinter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::Printer(true, pdf)).Expect(ScriptedPrompts::Preview());
  QPrinter printer;
  // The format of an untouched printer, read before the step below switches this one to PDF. The
  // previewed printer is compared with it to show that a preview leaves the output format alone.
  const QPrinter::OutputFormat format = printer.outputFormat();
  EXPECT_TRUE(script.ChoosePrinter(nullptr, printer, false));
  EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(printer.outputFileName(), pdf);

  QPrinter previewed;
  int paints = 0;
  // The paint function runs before ShowPrintPreview returns, so it may use the locals by reference
  // and the count can be checked right after.
  script.ShowPrintPreview(nullptr, previewed, [&](QPrinter* target) {
    ++paints;
    EXPECT_EQ(target, &previewed);
    QPainter painter;
    EXPECT_TRUE(painter.begin(target));  // a real printer device
    painter.drawPoint(0, 0);
  });
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(previewed.outputFormat(), format);
  EXPECT_TRUE(script.done());
}

}  // namespace
}  // namespace fw
