// SPDX-License-Identifier: Apache-2.0
// What the shell tests share: theApp started as the program starts it, once for the whole test binary
// (a process has one application object), every document closed around each test, every prompt answered
// from a script so that no test waits on a real dialog, a folder of files for each test, and an empty
// recent-file list at the start of each test.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/recent_files.h"
#include "app/framework/resources.h"
#include "app/framework/scripted_prompts.h"
#include "app/mainfrm.h"
#include "app/pairdlg.h"
#include "app/vora.h"
#include "app/voradoc.h"
#include "tests/app/dialog_probes.h"

namespace vora_shell_testing {

using vora_app_testing::WaitForProbes;

inline QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Lets queued work run: deferred deletions, single-shot timers, activation changes.
inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

inline std::vector<fw::CDocument*> OpenDocuments() {
  std::vector<fw::CDocument*> open;
  for (const auto& docTemplate : theApp.docTemplates())
    for (const auto& document : docTemplate->documents()) open.push_back(document.get());
  return open;
}

inline void CloseAllDocuments() {
  for (fw::CDocument* document : OpenDocuments()) document->OnCloseDocument();
  Settle();
}

// What the program's start left behind, read before any test changes it.
struct StartState {
  bool initialised = false;
  bool mainFrameShown = false;
  QStringList documentTitles;
  int childFrames = 0;
  std::vector<fw::ScriptedPrompts::Shown> prompts;
};

// Runs theApp.InitInstance() on first use, with no command line, as the program's start does.
inline const StartState& Start() {
  static const StartState state = [] {
    fw::ScriptedPrompts script;  // a start without arguments asks nothing; anything shown is recorded
    fw::ScopedPrompts installed(script);
    StartState start;
    start.initialised = theApp.InitInstance();
    Settle();
    if (theApp.m_pMainWnd != nullptr) {
      start.mainFrameShown = theApp.m_pMainWnd->isVisible();
      start.childFrames = static_cast<int>(theApp.m_pMainWnd->mdiArea()->subWindowList().size());
    }
    for (fw::CDocument* document : OpenDocuments()) start.documentTitles.append(document->GetTitle());
    start.prompts = script.shown();
    return start;
  }();
  return state;
}

// Closes what the tests left open while the QApplication still exists (theApp itself outlives it).
inline void StopShell() {
  if (theApp.m_pMainWnd == nullptr) return;
  CloseAllDocuments();
  delete theApp.m_pMainWnd;  // clears m_pMainWnd
  Settle();
}

// The pair dialog's step: both paths, block size, range and reference (0 right, 1 left) set, then OK,
// which takes effect once the files are read.
inline fw::ScriptedPrompts::Step AcceptPair(QString right, QString left, int blockSize, int range, int reference) {
  return fw::ScriptedPrompts::Act([=](QDialog& dialog) {
    auto& pair = static_cast<CPairDlg&>(dialog);
    pair.SetPaths(right, left);
    pair.blockSizeBox()->setValue(blockSize);
    pair.rangeBox()->setValue(range);
    pair.referenceBox()->setCurrentIndex(reference);
    pair.accept();
    ASSERT_TRUE(WaitForProbes(pair));
  });
}

// The pair dialog's step: it opens filled in with these paths, info line and settings; then cancelled.
inline fw::ScriptedPrompts::Step ExpectPairFilledIn(QString right, QString left, QString info, int blockSize,
                                                    int range, int reference) {
  return fw::ScriptedPrompts::Act([=](QDialog& dialog) {
    auto& pair = static_cast<CPairDlg&>(dialog);
    ASSERT_TRUE(WaitForProbes(pair));
    EXPECT_EQ(pair.pathBox(CPairDlg::kRight)->text(), right);
    EXPECT_EQ(pair.pathBox(CPairDlg::kLeft)->text(), left);
    EXPECT_EQ(pair.infoLine()->text(), info);
    EXPECT_EQ(pair.blockSizeBox()->value(), blockSize);
    EXPECT_EQ(pair.rangeBox()->value(), range);
    EXPECT_EQ(pair.referenceBox()->currentIndex(), reference);
    pair.reject();
  });
}

inline CMainFrame& MainFrame() { return static_cast<CMainFrame&>(*theApp.m_pMainWnd); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start().initialised);
    ASSERT_NE(theApp.m_pMainWnd, nullptr);
    CloseAllDocuments();
    fw::CRecentFileList& recent = *theApp.recentFiles();
    while (!recent.entries().isEmpty()) recent.Remove(0);
    recent.WriteList();
    frame().UpdateRecentFileMenu();
    ASSERT_TRUE(m_dir.isValid());
  }

  void TearDown() override {
    CloseAllDocuments();
    EXPECT_TRUE(m_script.mismatches().empty()) << m_script.mismatches().front().toStdString();
  }

  CMainFrame& frame() { return MainFrame(); }

  // A new untitled document, as the new-document command makes it.
  CVoraDoc& NewDocument() {
    EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_NEW));
    Settle();
    auto* document = dynamic_cast<CVoraDoc*>(OpenDocuments().back());
    EXPECT_NE(document, nullptr);
    return *document;
  }

  // A file of this test's folder holding `size` bytes of `fill`.
  QString MakeFile(const QString& name, qint64 size, char fill = '\x5a') {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray(size, fill)), size);
    return path;
  }

  static QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  fw::ScriptedPrompts m_script;
  fw::ScopedPrompts m_installed{m_script};
  QTemporaryDir m_dir;
};

}  // namespace vora_shell_testing
