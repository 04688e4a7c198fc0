// SPDX-License-Identifier: Apache-2.0
// The application: what its start leaves, its settings, the command line of the real program, a second
// start handing its file over, a command-line file that cannot be opened, and the About box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "app/framework/application.h"
#include "app/framework/dialog.h"
#include "app/resources.h"
#include "imaging/search_kernels.h"
#include "tests/app/shell_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_shell_testing;

class AppTest : public ShellTest {};

struct ProgramRun {
  int exitCode = -1;
  QString out, err;
};

// The real program, offscreen, with `variables` added to the environment; it shares this test's
// temporary folder and so its single-instance socket.
ProgramRun RunProgram(const QStringList& arguments, const QStringList& variables = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& variable : variables) environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_CONFIG_HOME", QDir::temp().filePath("program-settings"));  // not the user's
  process.setProcessEnvironment(environment);
  process.start(VORA_APP_PATH, arguments);
  ProgramRun run;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "vora " << arguments.join(' ').toStdString() << " did not end";
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST_F(AppTest, StartShowsTheMainFrameWithOneNewDocument) {
  const StartState& start = Start();
  EXPECT_TRUE(start.initialised);
  EXPECT_TRUE(start.mainFrameShown);
  EXPECT_EQ(start.documentTitles, QStringList{"Vora1"});
  EXPECT_EQ(start.childFrames, 1);
  EXPECT_TRUE(start.prompts.empty());

  EXPECT_EQ(theApp.appName(), "Vora");
  EXPECT_EQ(QCoreApplication::organizationName(), "Local AppWizard-Generated Applications");
  EXPECT_EQ(theApp.recentFiles()->capacity(), 4);
  EXPECT_EQ(theApp.docTemplates().size(), 1u);
  EXPECT_EQ(theApp.docTemplates().front()->resourceId(), IDR_VoraTYPE);
  EXPECT_TRUE(frame().acceptDrops());
}

TEST_F(AppTest, CommandLineOfTheProgram) {
  struct Row {
    QStringList arguments;
    int exitCode;
    const char* out;  // what standard output starts with
    const char* err;  // what standard error holds somewhere
  };
  const Row rows[] = {
      {{"--version"}, 0,
       "vora 1.0.0.1\nCopyright (C) 2026 the Vora developers\n"
       "Licensed under the Apache License, Version 2.0: http://www.apache.org/licenses/LICENSE-2.0\n",
       ""},
      {{"-v"}, 0, "vora 1.0.0.1\n", ""},
      {{"--help"}, 0, "用法：vora", ""},
      {{"--bogus"}, 2, "", "未知选项：bogus"},  // usage errors: status 2, as vora-cli's
      {{"a.raw", "b.raw"}, 2, "", "只能指定一个文件"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.join(' ').toStdString());
    const ProgramRun run = RunProgram(row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode);
    const QString out = QString::fromUtf8(row.out);
    EXPECT_TRUE(out.isEmpty() || run.out.startsWith(out)) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(row.err)) << run.err.toStdString();
  }
  EXPECT_TRUE(OpenDocuments().empty());  // none of them reached this running instance
}

TEST_F(AppTest, AForcedKernelThisProcessorLacksIsOneWarningOnStandardError) {
  const ProgramRun run = RunProgram({"--version"}, {"VORA_SEARCH_KERNEL=sse9"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.startsWith("vora 1.0.0.1\n")) << run.out.toStdString();
  EXPECT_EQ(run.err.toStdString(), std::string("vora: warning: VORA_SEARCH_KERNEL=sse9 is not a kernel this "
                                               "processor runs; using ") +
                                       vora::detail::SupportedKernels().back().name + "\n");
}

// The running shell (this test binary) owns the single-instance socket; the program started second
// hands its file over and ends at once with status 0, and the file opens here.
TEST_F(AppTest, SecondStartHandsItsFileToTheRunningInstance) {
  const QString path = MakeFile("handed.raw", vora::PLANE_BYTES);
  const ProgramRun run = RunProgram({path});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([] { return OpenDocuments().size() == 1; }, 10000));
  ASSERT_EQ(OpenDocuments().size(), 1u);
  EXPECT_EQ(OpenDocuments().front()->GetPathName(), QFileInfo(path).absoluteFilePath());
  EXPECT_TRUE(m_script.shown().empty());
}

// A file named on the command line that cannot be opened is reported, and the start fails (the program
// then ends with status 1 and no window).
TEST_F(AppTest, CommandLineFileThatCannotBeOpenedFailsTheStart) {
  const QString missing = m_dir.filePath("missing.raw");
  fw::CCommandLineInfo info;
  info.m_nShellCommand = fw::CCommandLineInfo::FileOpen;
  info.m_strFileName = missing;
  m_script.Expect(ScriptedPrompts::MessageBox());
  EXPECT_FALSE(theApp.ProcessShellCommand(info));
  EXPECT_TRUE(m_script.done());
  ASSERT_EQ(m_script.shown().size(), 1u);
  EXPECT_TRUE(m_script.shown().front().text.contains(QFileInfo(missing).absoluteFilePath()))
      << m_script.shown().front().text.toStdString();
  EXPECT_TRUE(OpenDocuments().empty());
}

// Runs the About box as a modal run would and ends it the way the test says.
class AboutPrompts : public ScriptedPrompts {
 public:
  explicit AboutPrompts(std::function<void(fw::CDialog&)> end) : m_end(std::move(end)) {}
  int RunModal(fw::CDialog& dialog) override {
    ++m_runs;
    m_caption = dialog.widget()->windowTitle();
    m_okText = dialog.GetDlgItemText(fw::IDOK);
    m_end(dialog);
    return dialog.ended() ? dialog.result() : -1;
  }
  int m_runs = 0;
  QString m_caption, m_okText;

 private:
  std::function<void(fw::CDialog&)> m_end;
};

TEST_F(AppTest, AboutBoxIsModalAndClosedByItsButtonOrTheCloseBox) {
  NewDocument();
  struct Row {
    const char* name;
    std::function<void(fw::CDialog&)> end;
  };
  const Row rows[] = {
      {"确认", [](fw::CDialog& dialog) { dialog.PressButton(fw::IDOK); }},
      {"close box", [](fw::CDialog& dialog) { dialog.widget()->close(); }},
      {"Escape", [](fw::CDialog& dialog) { QTest::keyClick(dialog.widget(), Qt::Key_Escape); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AboutPrompts prompts(row.end);
    fw::ScopedPrompts installed(prompts);
    EXPECT_TRUE(frame().SendCommand(fw::ID_APP_ABOUT));
    EXPECT_EQ(prompts.m_runs, 1);  // through the modal run, to its end
    EXPECT_EQ(prompts.m_caption, "Vora ??");
    EXPECT_EQ(prompts.m_okText, "确认");
    EXPECT_EQ(OpenDocuments().size(), 1u);  // nothing else changes
  }
}

}  // namespace
