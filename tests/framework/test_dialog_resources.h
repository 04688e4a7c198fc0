// SPDX-License-Identifier: Apache-2.0
// A small resource set for the dialog, prompt and view tests: one dialog template with a float, an int
// and a text box, OK and Cancel, static texts and an icon; and the dialog class that exchanges them.
// Install it for a test with ScopedTestResources.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "app/framework/dialog.h"
#include "app/framework/prompts.h"
#include "app/framework/resources.h"

namespace fw::test {

inline constexpr int kTestDialogId = 130;
inline constexpr int kMissingDialogId = 131;
inline constexpr int kTestIconId = 128;
inline constexpr int IDC_ALPHA = 1000;
inline constexpr int IDC_BLOCK_SIZE = 1001;
inline constexpr int IDC_NAME = 1002;
inline constexpr int IDC_TITLE = 1003;
inline constexpr char kTestAppTitle[] = "Vora测试";
inline constexpr char kTestDialogCaption[] = "中间图像合成小程序";

inline constexpr char kIconRow[] = "................................";
inline const char* const kTestIconXpm[] = {
    "32 32 1 1", ". c #FF0000", kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow,
    kIconRow,    kIconRow,      kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow,
    kIconRow,    kIconRow,      kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow,
    kIconRow,    kIconRow,      kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow, kIconRow};

inline const IconResource kTestIcons[] = {{kTestIconId, kTestIconXpm, {}}};

inline const DialogControl kTestControls[] = {
    {ControlKind::kDefPushButton, IDOK, "OK", 72, 162, 50, 14, kTabStop},
    {ControlKind::kPushButton, IDCANCEL, "Cancel", 123, 162, 50, 14, kTabStop},
    {ControlKind::kEdit, IDC_ALPHA, "", 89, 7, 68, 13, kBorder | kTabStop | kAutoHScroll},
    {ControlKind::kEdit, IDC_BLOCK_SIZE, "", 90, 29, 67, 15, kBorder | kTabStop | kAutoHScroll},
    {ControlKind::kStatic, IDC_STATIC, "alpha", 20, 13, 49, 13, kCenter | kGroup},
    {ControlKind::kEdit, IDC_NAME, "", 90, 54, 68, 13, kTabStop},
    {ControlKind::kIcon, IDC_STATIC, "128", 11, 80, 20, 20},
    {ControlKind::kStatic, IDC_TITLE, "Disparity Estimation and Intermediate View Reconstruction ", 16, 111,
     156, 22, kCenter | kGroup | kStaticEdge | kClientEdge | kRtlReading},
};

inline const DialogResource kTestDialogs[] = {
    {kTestDialogId, kTestDialogCaption, 0, 0, 187, 183, "DejaVu Sans", 10, kTestControls},
};

inline const StringResource kTestStrings[] = {{AFX_IDS_APP_TITLE, kTestAppTitle}};

inline const ResourceSet kTestResources{kTestStrings, {}, {}, {}, kTestIcons, kTestDialogs};
// The same without a string table: no application title.
inline const ResourceSet kUntitledResources{{}, {}, {}, {}, kTestIcons, kTestDialogs};

// Installs a resource set for the life of the object.
class ScopedTestResources {
 public:
  explicit ScopedTestResources(const ResourceSet& resources = kTestResources) : m_previous(&Resources()) {
    SetResources(&resources);
  }
  ~ScopedTestResources() { SetResources(m_previous); }
  ScopedTestResources(const ScopedTestResources&) = delete;
  ScopedTestResources& operator=(const ScopedTestResources&) = delete;

 private:
  const ResourceSet* m_previous;
};

// The dialog of the template: a float, an int and a text field, exchanged in this order.
class TestDialog : public CDialog {
 public:
  explicit TestDialog(int templateId = kTestDialogId) : CDialog(templateId) {}
  float m_alpha = 0.0f;
  int m_blockSize = 0;
  QString m_name;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ALPHA, m_alpha);
    DDX_Text(pDX, IDC_BLOCK_SIZE, m_blockSize);
    DDX_Text(pDX, IDC_NAME, m_name);
  }
};

// A prompt service that hands the built dialog to a test function instead of running it, and records the
// message boxes shown meanwhile (each answered IDOK).
class InspectingPrompts : public PromptService {
 public:
  explicit InspectingPrompts(std::function<int(CDialog&)> run) : m_run(std::move(run)) {}
  int MessageBox(QWidget*, const QString& text, const QString& caption, unsigned) override {
    messages.emplace_back(text, caption);
    return IDOK;
  }
  std::optional<QString> ChooseFile(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
  int RunModal(CDialog& dialog) override { return m_run(dialog); }
  bool ChoosePrinter(QWidget*, QPrinter&, bool) override { return false; }
  void ShowPrintPreview(QWidget*, QPrinter&, const std::function<void(QPrinter*)>&) override {}

  std::vector<std::pair<QString, QString>> messages;  // text, caption

 private:
  std::function<int(CDialog&)> m_run;
};

}  // namespace fw::test
