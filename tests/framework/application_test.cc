// SPDX-License-Identifier: Apache-2.0
#include "app/framework/application.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include "app/framework/recent_files.h"
#include "app/framework/single_instance.h"
#include "tests/framework/core_fixture.h"

namespace fw::coretest {
namespace {

// Drives the application object as a real start would: it parses arguments, runs the resulting
// shell command, opens files, keeps the recent list and passes files between instances. The plain
// TEST cases build their own CWinApp, while the ApplicationTest cases use the fixture's started
// program with its template, main frame and scripted prompts. A prompt has to be queued with
// Expect before the call that raises it, because it is answered during that call, and
// script.done() afterwards shows that no step was left over. Where two instances talk, both take
// the same process-unique name, and the test must keep the event loop turning until the message
// arrives.
TEST(CommandLine, ParsesOneFileHelpAndVersionAndRefusesTheRest) {
  CWinApp app("CommandLineTest");
  struct Case {
    QStringList arguments;
    CCommandLineInfo::Shell shell;
    QString file;
    bool help, version;
    QString error;  // empty: understood
  };
  // The arguments leave out the program name, so the empty list is a plain start. After "--" a
  // leading dash belongs to the file name, and "-v" wins over the file beside it, which is
  // dropped. The refused rows expect FileNothing too, so an error comes with no action to run. An
  // empty argument is an error and not the same as no argument.
  const Case cases[] = {
      {{}, CCommandLineInfo::FileNew, {}, false, false, {}},
      {{"pair.raw"}, CCommandLineInfo::FileOpen, "pair.raw", false, false, {}},
      {{"--", "-odd.raw"}, CCommandLineInfo::FileOpen, "-odd.raw", false, false, {}},
      {{"--help"}, CCommandLineInfo::FileNothing, {}, true, false, {}},
      {{"-h"}, CCommandLineInfo::FileNothing, {}, true, false, {}},
      {{"--version"}, CCommandLineInfo::FileNothing, {}, false, true, {}},
      {{"-v", "x.raw"}, CCommandLineInfo::FileNothing, {}, false, true, {}},
      {{"--bogus"}, CCommandLineInfo::FileNothing, {}, false, false, "未知选项：bogus"},
      {{"a.raw", "b.raw"}, CCommandLineInfo::FileNothing, {}, false, false, "只能指定一个文件，收到了 2 个。"},
      {{""}, CCommandLineInfo::FileNothing, {}, false, false, "文件名为空。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
    app.SetArguments(c.arguments);
    CCommandLineInfo info;
    info.m_strFileName = QStringLiteral("left over");  // parsing starts afresh
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.shell);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_showHelp, c.help);
    EXPECT_EQ(info.m_showVersion, c.version);
    EXPECT_EQ(info.m_error, c.error);
  }
}

// False does not mean failure here: it tells the caller not to go on starting. The application has
// no template and no main frame, so these paths must work without either.
TEST(CommandLine, HelpAndVersionPrintAndEndTheStartWithoutAWindow) {
  CWinApp app("CommandLineTest");
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
  // The printed line starts with the file name of the executable, without its folder, and not with
  // the name given to CWinApp.
  const QString program = QFileInfo(QCoreApplication::arguments().first()).fileName();

  CCommandLineInfo version;
  version.m_showVersion = true;
  version.m_nShellCommand = CCommandLineInfo::FileNothing;
  // Capturing has to begin before the call that prints. Reading the captured text ends the
  // capture, so the next command starts a new one.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(app.ProcessShellCommand(version));
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()), program + QStringLiteral(" 1.0.0.1\n"));

  CCommandLineInfo help;
  help.m_showHelp = true;
  help.m_nShellCommand = CCommandLineInfo::FileNothing;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(app.ProcessShellCommand(help));
  EXPECT_TRUE(QString::fromStdString(testing::internal::GetCapturedStdout()).startsWith(QStringLiteral("用法：")));

  // The shell command keeps its default, which would make a new document, so the error text alone
  // has to stop the start. It goes to stderr, where the help and version texts do not.
  CCommandLineInfo bad;
  bad.m_error = QStringLiteral("未知选项：x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(app.ProcessShellCommand(bad));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("未知选项：x"), std::string::npos);
}

TEST(Application, NameComesFromTheTitleStringUnlessGivenAndNamesTheSettings) {
  const StringResource strings[] = {{AFX_IDS_APP_TITLE, "Vora"}};
  const ResourceSet resources{strings, {}, {}, {}, {}, {}};
  // The set is local to this test, so the last line takes it out again; otherwise later tests
  // would hold a pointer to a dead object.
  SetResources(&resources);
  {
    // The inner scope ends this application's life before the next one is built, which lets the
    // test see that AfxGetApp() falls back to null.
    CWinApp unnamed;
    EXPECT_EQ(AfxGetApp(), &unnamed);
    EXPECT_EQ(unnamed.appName(), QStringLiteral("Vora"));
    // Organization and application name together decide where a default QSettings stores its
    // values, so both are checked.
    unnamed.SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vora"));
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  CWinApp named("Other");
  EXPECT_EQ(named.appName(), QStringLiteral("Other"));
  SetResources(nullptr);
}

using ApplicationTest = CoreFixture;

TEST_F(ApplicationTest, ShellCommandMakesANewDocumentOrOpensTheFile) {
  // Left at its defaults, the command asks for a new document. "Test1" is the name in the
  // template's string followed by the number of the first document.
  CCommandLineInfo none;
  ASSERT_TRUE(app->ProcessShellCommand(none));
  ASSERT_EQ(documentCount(), 1u);
  EXPECT_EQ(docTemplate().documents().front()->GetTitle(), QStringLiteral("Test1"));

  const QString path = Path(QStringLiteral("given.raw"));
  // One byte is enough, since TestDoc notes just the length when it loads.
  ASSERT_TRUE(WriteFile(path, "x"));
  CCommandLineInfo open;
  open.m_nShellCommand = CCommandLineInfo::FileOpen;
  open.m_strFileName = path;
  ASSERT_TRUE(app->ProcessShellCommand(open));
  EXPECT_EQ(documentCount(), 2u);
  EXPECT_TRUE(script.done());
}

TEST_F(ApplicationTest, ShellCommandWithAFileThatCannotBeOpenedTellsTheUserAndFails) {
  // This file is never written, which is what makes the open fail.
  const QString path = Path(QStringLiteral("gone.raw"));
  script.Expect(ScriptedPrompts::MessageBox(
      QStringLiteral("无法打开“%1”：文件不存在。").arg(QDir::toNativeSeparators(path))));
  CCommandLineInfo open;
  open.m_nShellCommand = CCommandLineInfo::FileOpen;
  open.m_strFileName = path;
  EXPECT_FALSE(app->ProcessShellCommand(open));
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_TRUE(script.done());
  ASSERT_EQ(script.shown().size(), 1u);
  // The application's own name is the process-unique one, so this also shows that the box does not
  // take its title from there.
  EXPECT_EQ(script.shown()[0].caption, QString::fromUtf8(kAppTitle));  // titled with the title string
}

TEST_F(ApplicationTest, AFileAlreadyOpenIsActivatedNotOpenedTwice) {
  const QString path = Path(QStringLiteral("once.raw"));
  ASSERT_TRUE(WriteFile(path, "x"));
  CDocument* doc = app->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  CMDIChildWnd* its = frame->MDIGetActive();
  // The second document takes the activation away, as the next check confirms. Without it the
  // final check would pass even if opening the file again activated nothing.
  ASSERT_NE(NewDocument(), nullptr);
  ASSERT_NE(frame->MDIGetActive(), its);

  // A bare file name now resolves to the path opened before. The fixture's TearDown restores the
  // working directory.
  QDir::setCurrent(dir.path());
  EXPECT_EQ(app->OpenDocumentFile(QStringLiteral("once.raw")), doc);  // the same file by another name
  EXPECT_EQ(documentCount(), 2u);
  EXPECT_EQ(frame->MDIGetActive(), its);
}

TEST_F(ApplicationTest, OpenCommandAsksForAFileOfTheTemplatesTypeAndKeepsItInTheRecentList) {
  FileRequestPrompts files;
  // For this test these prompts stand in for the fixture's script. They are declared after the
  // object they refer to, so they are destroyed before it.
  ScopedPrompts installed(files);
  const QString path = Path(QStringLiteral("chosen.raw"));
  ASSERT_TRUE(WriteFile(path, "x"));
  files.Expect(ScriptedPrompts::File(path));
  ASSERT_TRUE(frame->SendCommand(ID_FILE_OPEN));
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_TRUE(files.requests[0].open);
  // The filter is the fourth part of the IDR_TESTTYPE string.
  EXPECT_EQ(files.requests[0].filter, QStringLiteral("RAW文件 (*.raw)"));
  ASSERT_EQ(documentCount(), 1u);

  CRecentFileList stored(4);  // persisted: another list reads it back
  stored.ReadList();
  EXPECT_EQ(stored.entries(), QStringList{path});

  files.Expect(ScriptedPrompts::File(std::nullopt));  // cancelled: nothing happens
  ASSERT_TRUE(frame->SendCommand(ID_FILE_OPEN));
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_TRUE(files.done());
}

TEST_F(ApplicationTest, RecentEntriesOpenTheirFileAndOneThatNoLongerOpensLeavesTheList) {
  const QString kept = Path(QStringLiteral("kept.raw"));
  const QString gone = Path(QStringLiteral("gone.raw"));
  ASSERT_TRUE(WriteFile(kept, "1"));
  ASSERT_TRUE(WriteFile(gone, "2"));
  ASSERT_NE(app->OpenDocumentFile(kept), nullptr);
  ASSERT_NE(app->OpenDocumentFile(gone), nullptr);
  // With its document still open, a recent entry would merely activate it and the missing file
  // would go unnoticed. Closed windows may be deleted later, so the events are processed before
  // going on.
  frame->mdiArea()->closeAllSubWindows();
  ProcessEvents();
  // The newest file comes first: gone was opened last and therefore sits behind ID_FILE_MRU_FILE1.
  ASSERT_EQ(app->recentFiles()->entries(), (QStringList{gone, kept}));
  ASSERT_TRUE(QFile::remove(gone));

  script.Expect(ScriptedPrompts::MessageBox(
      QStringLiteral("无法打开“%1”：文件不存在。").arg(QDir::toNativeSeparators(gone))));
  // The command counts as handled although the file does not open, so the result is true and the
  // failure shows in the box and in the shortened list.
  ASSERT_TRUE(frame->SendCommand(ID_FILE_MRU_FILE1));
  EXPECT_EQ(app->recentFiles()->entries(), QStringList{kept});
  EXPECT_FALSE(frame->action(ID_FILE_MRU_FILE1 + 1)->isEnabled());  // no second entry any more
  CRecentFileList stored(4);
  stored.ReadList();
  EXPECT_EQ(stored.entries(), QStringList{kept});

  // The same id now stands for kept, which moved up from second to first place.
  ASSERT_TRUE(frame->SendCommand(ID_FILE_MRU_FILE1));
  ASSERT_EQ(documentCount(), 1u);
  EXPECT_EQ(docTemplate().documents().front()->GetPathName(), kept);
  EXPECT_TRUE(script.done());
}

TEST_F(ApplicationTest, PrintSetupShowsThePrintDialogInSetupMode) {
  // The argument true stands for setup mode, as opposed to the dialog shown before printing.
  script.Expect(ScriptedPrompts::Printer(true));
  ASSERT_TRUE(frame->SendCommand(ID_FILE_PRINT_SETUP));
  ASSERT_EQ(script.shown().size(), 1u);
  EXPECT_EQ(script.shown()[0].kind, ScriptedPrompts::Kind::kPrinter);
  EXPECT_EQ(script.shown()[0].text, QString::fromUtf8(kPrintSetupTitle));
  // The addresses are compared because choices made in setup reach a later print job through this
  // one object.
  EXPECT_EQ(&app->printer(), &app->printer());  // one printer for the whole application
  EXPECT_TRUE(script.done());
}

TEST_F(ApplicationTest, RecentListCapacityFollowsTheStandardSettings) {
  struct Case {
    int asked;
    int capacity;  // 0: no list
  };
  // The fixture has already loaded a list of 4, so asking for 0 must drop an existing list, and
  // the next case must build one again. 40 is cut to the limit of 16.
  for (const Case& c : {Case{4, 4}, Case{0, 0}, Case{40, 16}}) {
    SCOPED_TRACE(c.asked);
    app->LoadStdProfileSettings(c.asked);
    if (c.capacity == 0) {
      EXPECT_EQ(app->recentFiles(), nullptr);
    } else {
      ASSERT_NE(app->recentFiles(), nullptr);
      EXPECT_EQ(app->recentFiles()->capacity(), c.capacity);
    }
  }
}

TEST_F(ApplicationTest, ASecondStartHandsItsFileToTheRunningInstance) {
  const QString path = Path(QStringLiteral("handed.raw"));
  ASSERT_TRUE(WriteFile(path, "x"));
  // Without arguments there is nothing to hand over, so the call below just has to take the
  // listening role.
  app->SetArguments({});
  ASSERT_TRUE(app->EnableShellOpen());  // the first start serves

  // The fixture built the application under this same name, which is how the two find each other.
  // Listen() fails because the name is already being served.
  SingleInstance second(ProcessUniqueName());
  EXPECT_FALSE(second.Listen());
  ASSERT_TRUE(second.Send(path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return documentCount() == std::size_t{1}; }));
  EXPECT_EQ(docTemplate().documents().front()->GetPathName(), path);

  ASSERT_TRUE(second.Send(QStringLiteral("relative.raw")));  // not ours to resolve: ignored
  ASSERT_TRUE(second.Send(QString()));                       // only asks to be shown
  // An ignored message leaves nothing to wait for, so a short fixed time gives a wrong open the
  // chance to show.
  QTest::qWait(50);
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_TRUE(script.done());
}

TEST_F(ApplicationTest, FilesHandedOverTogetherThatCannotBeOpenedAreNamedInOneBox) {
  const QString valid = Path(QStringLiteral("valid.raw"));
  ASSERT_TRUE(WriteFile(valid, "x"));
  app->SetArguments({});
  ASSERT_TRUE(app->EnableShellOpen());
  SingleInstance second(ProcessUniqueName());

  // 25 missing files, one of them handed over three times, and one that opens among them.
  QStringList missing;
  for (int i = 0; i < 25; ++i) missing.append(Path(QStringLiteral("missing-%1.raw").arg(i)));
  QStringList sent = missing;
  // The file that opens sits among the failures, so a failure before it must not stop it, and its
  // success must not split the report into two boxes.
  sent.insert(10, valid);
  // With these repeats 28 paths are sent: 25 missing, 1 valid and 2 duplicates. The duplicates
  // must not raise the count in the heading above 25.
  sent.append({missing[3], missing[3]});
  QString expected = QStringLiteral("无法打开以下 25 个文件：");
  // The box names the first 20 files in the order they were sent, and the closing line counts the
  // remaining 25 - 20 = 5.
  for (int i = 0; i < 20; ++i) expected += QStringLiteral("\n“%1”：文件不存在。").arg(QDir::toNativeSeparators(missing[i]));
  expected += QStringLiteral("\n……另有 5 个文件。");
  script.Expect(ScriptedPrompts::MessageBox(expected));
  for (const QString& path : sent) ASSERT_TRUE(second.Send(path));
  // QTest's QTRY macros only log a failure in a gtest test; this one fails it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !script.shown().empty(); }, 5000));
  QTest::qWait(300);  // no second box follows
  EXPECT_EQ(script.shown().size(), 1u);
  EXPECT_TRUE(script.done()) << script.shown().front().text.toStdString();
  ASSERT_EQ(documentCount(), 1u);
  EXPECT_EQ(docTemplate().documents().front()->GetPathName(), valid);

  // A single failure keeps the box of its own.
  const QString gone = Path(QStringLiteral("gone.raw"));
  script.Expect(ScriptedPrompts::MessageBox(
      QStringLiteral("无法打开“%1”：文件不存在。").arg(QDir::toNativeSeparators(gone))));
  ASSERT_TRUE(second.Send(gone));
  // shown() keeps the earlier box as well, so the second entry is the one for this file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.shown().size() == 2; }, 5000));
  EXPECT_TRUE(script.done());
}

TEST_F(ApplicationTest, AStartWhileAnotherRunsHandsOverAnAbsolutePathAndEnds) {
  // The roles are swapped here: the bare instance is the running program and has to listen before
  // the fixture's application asks.
  SingleInstance running(ProcessUniqueName());
  ASSERT_TRUE(running.Listen());
  QStringList received;
  running.SetReceiver([&](const QString& path) { received.append(path); });

  // The relative name must be resolved in the starting process, because the running one may have
  // another working directory. The receiver therefore has to get the full path.
  QDir::setCurrent(dir.path());
  app->SetArguments({QStringLiteral("rel.raw")});
  EXPECT_FALSE(app->EnableShellOpen());
  ASSERT_TRUE(QTest::qWaitFor([&] { return received == QStringList{Path(QStringLiteral("rel.raw"))}; }));

  app->SetArguments({QStringLiteral("--version")});  // a start that only prints is no second instance
  EXPECT_TRUE(app->EnableShellOpen());
}

TEST_F(ApplicationTest, PrintSetupChoicesCarryOverToPrinting) {
  const QString pdf = Path(QStringLiteral("setup.pdf"));
  // The first step chooses a PDF file in print setup. The second confirms the print dialog without
  // naming any output, so the file can exist only if the earlier choice was kept.
  script.Expect(ScriptedPrompts::Printer(true, pdf)).Expect(ScriptedPrompts::Printer(true));
  ASSERT_TRUE(frame->SendCommand(ID_FILE_PRINT_SETUP));
  ASSERT_NE(NewDocument(), nullptr);
  CView* view = frame->MDIGetActive()->GetActiveView();
  ASSERT_NE(view, nullptr);
  view->OnFilePrint();  // the print dialog is confirmed as it stands: the printer print setup chose
  QFile printed(pdf);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  // The view draws nothing, so the page content says nothing; the signature at the start of a PDF
  // file proves that printing reached it.
  EXPECT_TRUE(printed.read(4) == "%PDF");
  EXPECT_TRUE(script.done());
}

TEST_F(ApplicationTest, MainFrameWithoutASizeOfItsOwnTakesMostOfTheScreen) {
  // The fixture's own frame has been resized to 1200 x 1000, so a new one is needed to see the
  // default size.
  TestMainFrame fresh;
  ASSERT_TRUE(fresh.LoadFrame(IDR_TESTFRAME));
  const QSize screen = QGuiApplication::primaryScreen()->availableSize();
  // Nine tenths in each direction of the area free for windows: 1920 x 1080 gives 1728 x 972.
  EXPECT_EQ(fresh.size(), screen * 9 / 10);
}

TEST(QtTexts, SpeakTheLanguageOfTheProgramsTexts) {
  // An empty language installs nothing and returns null.
  EXPECT_EQ(InstallQtTranslation(""), nullptr);
  QTranslator* translator = InstallQtTranslation("zh_CN");
  ASSERT_NE(translator, nullptr) << "Qt's translations (qt6-translations-l10n) are missing";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
  // The translator affects the whole process, so it must be removed before other tests read Qt
  // texts. The source text then comes back.
  QCoreApplication::removeTranslator(translator);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace fw::coretest
