// SPDX-License-Identifier: Apache-2.0
#include "app/framework/scripted_prompts.h"

#include <QDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/framework/dialog.h"
#include "app/framework/resources.h"

namespace fw {
namespace {

// Answers prompts from a queue of steps instead of a user, and logs each prompt in m_shown. The
// static builders make steps, Expect queues them, and each service call takes the front one
// through Next, which checks its kind. A missing or unsuitable step does not throw: it is noted in
// m_mismatches and the prompt ends as if cancelled, so the mismatches have to be examined
// afterwards. A dialog may use several steps, the other prompts at most one.
QString NameOf(ScriptedPrompts::Kind kind) {
  switch (kind) {
    case ScriptedPrompts::Kind::kMessageBox: return QStringLiteral("message box");
    case ScriptedPrompts::Kind::kFile: return QStringLiteral("file dialog");
    case ScriptedPrompts::Kind::kDialog: return QStringLiteral("dialog");
    case ScriptedPrompts::Kind::kPrinter: return QStringLiteral("print dialog");
    case ScriptedPrompts::Kind::kPreview: return QStringLiteral("print preview");
  }
  return {};
}

// The way out of a dialog that the script does not answer: Cancel, and if the dialog refuses even that,
// ended regardless, so that the caller never waits on it.
void Cancel(CDialog& dialog) {
  if (!dialog.PressButton(IDCANCEL)) dialog.EndDialog(IDCANCEL);
}

}  // namespace

ScriptedPrompts::Step ScriptedPrompts::MessageBox(QString expectText, int answer) {
  Step step{};
  step.kind = Kind::kMessageBox;
  step.expectText = std::move(expectText);
  step.answer = answer;
  return step;
}

// Without a path the step plays a cancelled dialog: ChooseFile returns file as it stands and
// applies filter only when there is a path.
ScriptedPrompts::Step ScriptedPrompts::File(std::optional<QString> path, QString filter) {
  Step step{};
  step.kind = Kind::kFile;
  step.answer = path ? IDOK : IDCANCEL;
  step.file = std::move(path);
  step.filter = std::move(filter);
  return step;
}

ScriptedPrompts::Step ScriptedPrompts::Dialog(std::map<int, QString> texts, int button) {
  Step step{};
  step.kind = Kind::kDialog;
  step.texts = std::move(texts);
  step.answer = button;
  return step;
}

ScriptedPrompts::Step ScriptedPrompts::Printer(bool confirm, QString pdfPath) {
  Step step{};
  step.kind = Kind::kPrinter;
  step.answer = confirm ? IDOK : IDCANCEL;
  step.pdfPath = std::move(pdfPath);
  return step;
}

ScriptedPrompts::Step ScriptedPrompts::Preview(QString pdfPath) {
  Step step{};
  step.kind = Kind::kPreview;
  step.pdfPath = std::move(pdfPath);
  return step;
}

ScriptedPrompts::Step ScriptedPrompts::Act(std::function<void(QDialog&)> act) {
  Step step{};
  // Shares its kind with the steps from Dialog, so Next cannot tell the two apart. RunDialog needs
  // act and reports a step without one.
  step.kind = Kind::kDialog;
  step.act = std::move(act);
  return step;
}

ScriptedPrompts& ScriptedPrompts::Expect(Step step) {
  m_steps.push_back(std::move(step));
  return *this;
}

std::optional<ScriptedPrompts::Step> ScriptedPrompts::Next(Kind kind, const QString& what) {
  if (m_steps.empty()) {
    m_mismatches.push_back(QStringLiteral("no step left for %1 \"%2\"").arg(NameOf(kind), what));
    return std::nullopt;
  }
  // A step of the wrong kind stays in the queue. With a file step in front, an unexpected message
  // box is answered IDCANCEL and the next file dialog still gets its step.
  if (m_steps.front().kind != kind) {
    m_mismatches.push_back(
        QStringLiteral("step expects %1 \"%2\", shown %3 \"%4\"")
            .arg(NameOf(m_steps.front().kind), m_steps.front().expectText, NameOf(kind), what));
    return std::nullopt;
  }
  Step step = std::move(m_steps.front());
  m_steps.pop_front();
  return step;
}

int ScriptedPrompts::MessageBox(QWidget*, const QString& text, const QString& caption, unsigned) {
  // Logged before a step is sought, so prompts the script fails to answer appear in m_shown too.
  m_shown.push_back({Kind::kMessageBox, text, caption});
  const std::optional<Step> step = Next(Kind::kMessageBox, text);
  if (!step) return IDCANCEL;
  // An empty expectText accepts any text; otherwise the whole text must match. Unlike a step of
  // the wrong kind, one with the wrong text has already left the queue.
  if (!step->expectText.isEmpty() && step->expectText != text) {
    m_mismatches.push_back(
        QStringLiteral("message box: expected \"%1\", shown \"%2\"").arg(step->expectText, text));
    return IDCANCEL;
  }
  return step->answer;
}

std::optional<QString> ScriptedPrompts::ChooseFile(QWidget*, const FileDialogRequest& request) {
  m_shown.push_back({Kind::kFile, request.title, {}});
  const std::optional<Step> step = Next(Kind::kFile, request.title);
  if (!step) return std::nullopt;
  if (step->file && !step->filter.isEmpty() && request.chosenFilter != nullptr) *request.chosenFilter = step->filter;
  return step->file;
}

int ScriptedPrompts::RunModal(CDialog& dialog) {
  const QString caption = dialog.widget() ? dialog.widget()->windowTitle() : QString();
  m_shown.push_back({Kind::kDialog, caption, {}});
  // Each pass takes one step or ends the dialog, so the loop cannot outlast the script.
  while (!dialog.ended()) {
    const std::optional<Step> step = Next(Kind::kDialog, caption);
    if (!step) {
      Cancel(dialog);
      break;
    }
    // A missing control does not stop the typing: the remaining texts are still set and each
    // missing id gets its own mismatch. The dialog is then cancelled without pressing the step's
    // button.
    bool typed = true;
    for (const auto& [id, text] : step->texts) {
      if (!dialog.GetDlgItem(id)) {
        m_mismatches.push_back(QStringLiteral("dialog \"%1\" has no control %2").arg(caption).arg(id));
        typed = false;
        continue;
      }
      dialog.SetDlgItemText(id, text);
    }
    if (!typed) {
      Cancel(dialog);
      break;
    }
    // The press need not end the dialog. If it stays open, for instance because it refused a
    // value, the next step answers the same dialog.
    dialog.PressButton(step->answer);
  }
  return dialog.result();
}

int ScriptedPrompts::RunDialog(QDialog& dialog) {
  const QString caption = dialog.windowTitle();
  m_shown.push_back({Kind::kDialog, caption, {}});
  // The dialog is never run with exec(), so its end is observed through the finished signal. The
  // value stays empty until then, which keeps 0 (Rejected) distinct from not ended.
  std::optional<int> ended;
  const QMetaObject::Connection watch =
      QObject::connect(&dialog, &QDialog::finished, [&ended](int result) { ended = result; });
  // Each pass takes one step or ends the dialog, so the loop cannot outlast the script.
  while (!ended) {
    const std::optional<Step> step = Next(Kind::kDialog, caption);
    if (!step || !step->act) {
      if (step) m_mismatches.push_back(QStringLiteral("dialog \"%1\" needs an Act step").arg(caption));
      dialog.reject();
      break;
    }
    // An act that leaves the dialog open is followed by the next step.
    step->act(dialog);
  }
  // The lambda writes to a local variable while the dialog belongs to the caller, so the
  // connection must go before this function returns.
  QObject::disconnect(watch);
  return ended && *ended == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool ScriptedPrompts::ChoosePrinter(QWidget*, QPrinter& printer, bool setupOnly) {
  const QString title = QString::fromUtf8(setupOnly ? kPrintSetupTitle : kPrintTitle);
  m_shown.push_back({Kind::kPrinter, title, {}});
  const std::optional<Step> step = Next(Kind::kPrinter, title);
  if (!step) return false;
  // Sends the printing that follows to a PDF file; an empty path leaves the printer's output as
  // the caller set it.
  if (!step->pdfPath.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(step->pdfPath);
  }
  return step->answer == IDOK;
}

void ScriptedPrompts::ShowPrintPreview(QWidget*, QPrinter& printer,
                                       const std::function<void(QPrinter*)>& paint) {
  const QString title = QString::fromUtf8(kPrintPreviewTitle);
  m_shown.push_back({Kind::kPreview, title, {}});
  const std::optional<Step> step = Next(Kind::kPreview, title);
  if (!step) return;
  // The preview's pages go to a PDF file so that the paint routine meets a real printer device.
  QTemporaryDir scratch;
  // The scratch folder is deleted with its contents on return, so the pages remain only if the
  // step names a path.
  const QString path =
      step->pdfPath.isEmpty() ? scratch.filePath(QStringLiteral("preview.pdf")) : step->pdfPath;
  // The printer is the caller's, so its settings are noted here and put back after painting.
  const QPrinter::OutputFormat format = printer.outputFormat();
  const QString fileName = printer.outputFileName();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  paint(&printer);
  printer.setOutputFormat(format);
  if (format == QPrinter::PdfFormat) printer.setOutputFileName(fileName);
}

}  // namespace fw
