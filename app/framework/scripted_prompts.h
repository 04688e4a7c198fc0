// SPDX-License-Identifier: Apache-2.0
// A prompt service that answers from a script, for tests: each prompt the program shows takes the next
// step of the script, and every prompt shown is recorded in order.
//
//   ScriptedPrompts script;
//   script.Expect(ScriptedPrompts::MessageBox("请选择右侧的图像!"))
//         .Expect(ScriptedPrompts::File("/data/right.raw"))
//         .Expect(ScriptedPrompts::Dialog({{1001, "16"}}, IDOK));
//   ScopedPrompts installed(script);
//   ... run the command ...
//   EXPECT_TRUE(script.done());
//   EXPECT_EQ(script.shown(), expected);  // kinds and texts in order
//
// A prompt with no step left, or of another kind than its step, is recorded as a mismatch and answered
// as a cancel (IDCANCEL, no file, printer refused), so a test never hangs on a real dialog. A mismatch of
// kind leaves the step in place for the next prompt; a message box whose text differs from its step's
// expectText uses the step up and is answered IDCANCEL. No real dialog is ever shown.
//
// Modal dialogs: RunModal records the dialog once (its caption), then takes kDialog steps: each sets its
// texts with SetDlgItemText and presses its button with PressButton. A prompt that the dialog shows
// while the button is handled (the refusal of a box that holds no number) takes the next step itself,
// a kMessageBox, before RunModal goes on. When the dialog has not ended (it refused the input), RunModal
// takes the next kDialog step, and so on; when none is left, the dialog is cancelled. The script of a
// refused entry corrected on the second try therefore reads:
//   .Expect(Dialog({{1001, "abc"}}, IDOK))
//   .Expect(MessageBox("请输入一个整数。"))
//   .Expect(Dialog({{1001, "16"}}, IDOK))
//
// Dialogs built with Qt's layouts (RunDialog) are recorded as kDialog too, by their window title, and take
// kDialog steps made with Act: each runs its action on the dialog (typing into its boxes, pressing its
// buttons, as a user would) until the dialog has ended; when no step is left, it is rejected.
//   .Expect(ScriptedPrompts::Act([](QDialog& d) { ...; d.accept(); }))
//
// Printing: a kPrinter step with a pdfPath turns the printer into a PDF writer of that file, as the print
// dialog's print-to-file choice does. A kPreview step runs the paint routine once on the printer, into
// pdfPath or, without one, into a temporary PDF file removed afterwards.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/framework/prompts.h"

class QDialog;

namespace fw {

class ScriptedPrompts : public PromptService {
 public:
  enum class Kind { kMessageBox, kFile, kDialog, kPrinter, kPreview };

  struct Step {
    Kind kind;
    QString expectText;              // kMessageBox: the text expected (empty: any)
    int answer = 1;                  // kMessageBox, kDialog, kPrinter: the button (IDOK...)
    std::optional<QString> file;     // kFile: the chosen path, nothing: cancel
    QString filter;                  // kFile: the filter chosen, where the dialog offers several
    std::map<int, QString> texts;    // kDialog: box texts typed before pressing answer
    QString pdfPath;                 // kPrinter, kPreview: print into this PDF file (empty: as is)
    std::function<void(QDialog&)> act;  // kDialog for RunDialog: what the user does in the dialog
  };

  struct Shown {
    Kind kind;
    QString text;     // message text, or the dialog caption, or the file dialog's title, or the
                      // print dialog's title ("打印", "打印设置", "打印预览")
    QString caption;  // message box caption
    bool operator==(const Shown&) const = default;
  };

  static Step MessageBox(QString expectText = {}, int answer = 1);
  static Step File(std::optional<QString> path, QString filter = {});
  static Step Dialog(std::map<int, QString> texts, int button);
  static Step Printer(bool confirm, QString pdfPath = {});
  static Step Preview(QString pdfPath = {});
  static Step Act(std::function<void(QDialog&)> act);

  ScriptedPrompts& Expect(Step step);

  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) override;
  std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request) override;
  int RunModal(CDialog& dialog) override;
  int RunDialog(QDialog& dialog) override;
  bool ChoosePrinter(QWidget* parent, QPrinter& printer, bool setupOnly) override;
  void ShowPrintPreview(QWidget* parent, QPrinter& printer,
                        const std::function<void(QPrinter*)>& paint) override;

  const std::vector<Shown>& shown() const { return m_shown; }
  const std::vector<QString>& mismatches() const { return m_mismatches; }
  bool done() const { return m_steps.empty() && m_mismatches.empty(); }

 private:
  std::optional<Step> Next(Kind kind, const QString& what);

  std::deque<Step> m_steps;
  std::vector<Shown> m_shown;
  std::vector<QString> m_mismatches;
};

// Installs a service for the life of this object.
class ScopedPrompts {
 public:
  explicit ScopedPrompts(PromptService& service) : m_previous(SetPrompts(&service)) {}
  ~ScopedPrompts() { SetPrompts(m_previous); }
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

 private:
  PromptService* m_previous;
};

}  // namespace fw
