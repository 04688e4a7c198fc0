// SPDX-License-Identifier: Apache-2.0
// Every prompt the program shows (message boxes, file dialogs, modal dialogs, print dialogs) goes
// through one service. The default service shows real Qt dialogs; a test installs a scripted one
// (scripted_prompts.h) that answers each prompt from a script and records what was shown.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QWidget;
class QPrinter;

namespace fw {

class CDialog;

// Message box styles and results, as the program's calls name them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Window titles of the print dialogs (UTF-8), shown by the real service and recorded by the scripted one.
inline constexpr char kPrintTitle[] = "打印";
inline constexpr char kPrintSetupTitle[] = "打印设置";
inline constexpr char kPrintPreviewTitle[] = "打印预览";

struct FileDialogRequest {
  bool open = true;            // false: a save dialog
  QString title;               // empty: the platform's default title
  QString filter;              // Qt filter text, e.g. "RAW文件 (*.raw)"; empty: all files
  QString initialPath;         // folder or file to start from
  bool overwritePrompt = true; // a save dialog asks before replacing a file
  // Where a filter list offers several: the one to start with, and afterwards the one the user chose.
  QString* chosenFilter = nullptr;
};

class PromptService {
 public:
  virtual ~PromptService() = default;

  // A modal message box; returns IDOK, IDCANCEL, IDYES or IDNO.
  virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) = 0;

  // A file dialog; the chosen absolute path, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request) = 0;

  // Runs a dialog built from its template until it ends; returns its result (IDOK, IDCANCEL, ...).
  // The dialog's widget exists and shows its initial data when this is called.
  virtual int RunModal(CDialog& dialog) = 0;

  // Runs a dialog of the program's own, built with Qt's layouts rather than from a template, until it
  // ends; IDOK when it was accepted, IDCANCEL otherwise. The base, for services that know no such
  // dialog, rejects it at once.
  virtual int RunDialog(QDialog& dialog);

  // The print dialog on printer (printing, or print setup when setupOnly); true when confirmed.
  virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer, bool setupOnly) = 0;

  // Print preview of pages painted by paint on printer, modal until closed.
  virtual void ShowPrintPreview(QWidget* parent, QPrinter& printer,
                                const std::function<void(QPrinter*)>& paint) = 0;
};

// The service in force. Never null: the real Qt service unless a test installed another.
PromptService& Prompts();
// Installs service (not owned) and returns the previous one; null restores the real Qt service.
PromptService* SetPrompts(PromptService* service);

}  // namespace fw
