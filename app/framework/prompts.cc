// SPDX-License-Identifier: Apache-2.0
#include "app/framework/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/framework/dialog.h"
#include "app/framework/resources.h"

namespace fw {
namespace {

// Shows the program's prompts as modal Qt dialogs and turns Qt's answers into IDOK, IDCANCEL,
// IDYES and IDNO. Callers get the service from Prompts(), which uses the installed pointer or,
// while that is null, one Qt-backed static object. SetPrompts swaps the pointer without taking
// ownership, so an installed service must stay alive until it is replaced. The Qt service keeps no
// state of its own: each call blocks in exec() and reads the answer before returning.
QMessageBox::Icon IconOf(unsigned style) {
  // Icon values are not independent bits (0x30 is 0x10 | 0x20), so the masked digit is compared
  // whole. MB_YESNO | MB_ICONWARNING is 0x34, which masks to 0x30 and gives Warning.
  switch (style & 0xF0u) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

class QtPrompts : public PromptService {
 public:
  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) override {
    QMessageBox box(IconOf(style), caption, text, QMessageBox::NoButton, parent);
    // The escape button is the one a close box means: Cancel where there is one, otherwise the only
    // answer that commits to nothing.
    switch (style & 0x0Fu) {
      case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
      case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
      case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
      // MB_OK lands here, as does a button value without a case above, such as 0x2.
      default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
      case QMessageBox::Ok: return IDOK;
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      // Reached for Cancel, and also when the box ended without a clicked button. An MB_OK box has
      // no Cancel to report, so it still answers IDOK.
      default: return (style & 0x0Fu) == MB_OK ? IDOK : IDCANCEL;
    }
  }

  std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request) override {
    QString title = request.title;
    if (title.isEmpty()) title = request.open ? QStringLiteral("打开") : QStringLiteral("另存为");
    QFileDialog dialog(parent, title, request.initialPath, request.filter);
    if (request.open) {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // Qt's option is the negative of the request's flag, hence the inversion: overwritePrompt
      // true clears DontConfirmOverwrite.
      dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    }
    if (request.chosenFilter != nullptr && !request.chosenFilter->isEmpty())
      dialog.selectNameFilter(*request.chosenFilter);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Written only after acceptance, so a cancelled dialog leaves the caller's filter as it was.
    if (request.chosenFilter != nullptr) *request.chosenFilter = dialog.selectedNameFilter();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return QFileInfo(chosen.first()).absoluteFilePath();
  }

  int RunDialog(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

  int RunModal(CDialog& dialog) override {
    QDialog* widget = dialog.widget();
    // A dialog can have ended before it is run; showing it then would ask for an answer already
    // given. Without a widget there is nothing to show, which counts as a cancel.
    if (dialog.ended() || !widget) return dialog.ended() ? dialog.result() : IDCANCEL;
    const int code = widget->exec();
    // A result set through the dialog itself takes precedence over the code from exec().
    if (dialog.ended()) return dialog.result();
    // Rejected is 0 and must be mapped to IDCANCEL; Accepted is 1, the same value as IDOK, and
    // passes through unchanged.
    return code == QDialog::Rejected ? IDCANCEL : code;
  }

  bool ChoosePrinter(QWidget* parent, QPrinter& printer, bool setupOnly) override {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromUtf8(setupOnly ? kPrintSetupTitle : kPrintTitle));
    return dialog.exec() == QDialog::Accepted;
  }

  void ShowPrintPreview(QWidget* parent, QPrinter& printer,
                        const std::function<void(QPrinter*)>& paint) override {
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromUtf8(kPrintPreviewTitle));
    // Qt emits paintRequested again when the preview has to be regenerated, for example after a
    // page setup change, so paint must be repeatable. Capturing it by reference works because
    // exec() returns before the reference ends.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(target); });
    dialog.exec();
  }
};

QtPrompts& RealPrompts() {
  static QtPrompts service;
  return service;
}

PromptService* g_installed = nullptr;

}  // namespace

int PromptService::RunDialog(QDialog& dialog) {
  // No event loop runs here, but reject() still emits the dialog's signals, so code connected to
  // them sees a cancel.
  dialog.reject();
  return IDCANCEL;
}

PromptService& Prompts() { return g_installed ? *g_installed : RealPrompts(); }

PromptService* SetPrompts(PromptService* service) {
  PromptService* previous = &Prompts();
  // The Qt service is stored as null, so passing back the pointer returned by an earlier call
  // restores that state exactly.
  g_installed = service == &RealPrompts() ? nullptr : service;
  return previous;
}

}  // namespace fw
