// SPDX-License-Identifier: Apache-2.0
// A tiny program for the framework's core tests: a resource set (two menus, keys, a toolbar, strings),
// a document, view, child frame, main frame and application that log which handler ran, and the fixture
// that starts them with settings and prompts of their own.
//
// Command ids and who handles them (the routing table the tests check):
//   kViewCmd   view            kDocCmd    document         kChildCmd  child frame
//   kMainCmd   main frame      kAppCmd    application      kNobodyCmd nobody
//   kSharedCmd view, document, child frame, main frame and application: the view wins
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/application.h"
#include "app/framework/archive.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/frame.h"
#include "app/framework/recent_files.h"
#include "app/framework/resources.h"
#include "app/framework/scripted_prompts.h"
#include "app/framework/view.h"

namespace fw::coretest {

// Static tables describe the program's menus, keys, toolbar and texts, and kResources ties them
// together so that SetUp can install them with one call. The numeric ids link the tables:
// IDR_TESTFRAME finds the main frame's caption, menu, keys and toolbar, and IDR_TESTTYPE those of
// the document type. The window and document classes append to the list behind Calls(), and static
// flags let a test make a creation step fail. This state is shared by the whole process, so
// CoreFixture resets it before each test and tears down in a fixed order: frame, pending
// deletions, application, resources.
inline constexpr int IDR_TESTFRAME = 200;
inline constexpr int IDR_TESTTYPE = 201;
inline constexpr int IDR_PLAINTYPE = 202;  // a document string whose filter name shows no pattern
inline constexpr int kViewCmd = 40001;
inline constexpr int kDocCmd = 40002;
inline constexpr int kChildCmd = 40003;
inline constexpr int kMainCmd = 40004;
inline constexpr int kAppCmd = 40005;
inline constexpr int kNobodyCmd = 40006;
inline constexpr int kSharedCmd = 40007;

inline constexpr char kFrameCaption[] = "测试框架";
inline constexpr char kAppTitle[] = "CoreTest";
inline constexpr char kIdleText[] = "准备工作";
inline constexpr char kOpenPrompt[] = "打开现有文档n打开";
inline constexpr char kUndoPrompt[] = "撤消上一个操作n撤消";

// The document strings hold parts separated by newlines, the first of them empty here. For
// IDR_TESTTYPE, new documents are numbered from the name "Test", the fourth part is the filter the
// file dialog shows, and the fifth is the extension. IDR_PLAINTYPE gives its extension without a
// dot.
inline const StringResource kStrings[] = {
    {IDR_TESTFRAME, kFrameCaption},
    {IDR_TESTTYPE, "\nTest\nTest\nRAW文件 (*.raw)\n.raw\nTest.Document\nTest Document"},
    {IDR_PLAINTYPE, "\nPlain\nPlain\nPNG图像\npng\nPlain.Document\nPlain Document"},
    {AFX_IDS_APP_TITLE, kAppTitle},
    {AFX_IDS_IDLEMESSAGE, kIdleText},
    {ID_FILE_NEW, "创建一个新文档nnew文件"},
    {ID_FILE_OPEN, kOpenPrompt},
    {ID_FILE_MRU_FILE1, "打开此文档"},
    {ID_FILE_MRU_FILE1 + 1, "打开此文档"},
    {ID_EDIT_UNDO, kUndoPrompt},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_VIEW_TOOLBAR, "显示/隐藏工具栏nswitch工具栏"},
};

// Both menu bars below include these items, so the routing can be tried with and without an open
// document. The text after a tab names the key, which has to agree with kKeys.
inline const MenuItem kTestItems[] = {
    {MenuItem::kCommand, "视图命令", kViewCmd},      {MenuItem::kCommand, "文档命令", kDocCmd},
    {MenuItem::kCommand, "子框架命令", kChildCmd},   {MenuItem::kCommand, "主框架命令\tCtrl+T", kMainCmd},
    {MenuItem::kCommand, "应用命令", kAppCmd},       {MenuItem::kCommand, "无人处理", kNobodyCmd},
    {MenuItem::kCommand, "共同命令", kSharedCmd},
};
inline const MenuItem kViewItems[] = {
    {MenuItem::kCommand, "工具栏(&T)", ID_VIEW_TOOLBAR},
    {MenuItem::kCommand, "状态栏(&S)", ID_VIEW_STATUS_BAR},
};

inline const MenuItem kFrameFileItems[] = {
    {MenuItem::kCommand, "新建(&N)\tCtrl+N", ID_FILE_NEW},
    {MenuItem::kCommand, "打开(&O)...\tCtrl+O", ID_FILE_OPEN},
    {MenuItem::kSeparator, ""},
    {MenuItem::kCommand, "最近文件", ID_FILE_MRU_FILE1, true},
    {MenuItem::kSeparator, ""},
    {MenuItem::kCommand, "退出(&X)", ID_APP_EXIT},
};
// A popup carries no command of its own, hence id 0, and refers to its items by array. Those
// arrays must therefore be defined above it and live as long as it does.
inline const MenuItem kFramePopups[] = {
    {MenuItem::kPopup, "文件(&F)", 0, false, kFrameFileItems},
    {MenuItem::kPopup, "视图(&V)", 0, false, kViewItems},
    {MenuItem::kPopup, "测试", 0, false, kTestItems},
};

// Unlike the frame's file menu, this one can close and save, which need a document.
inline const MenuItem kDocFileItems[] = {
    {MenuItem::kCommand, "新建(&N)\tCtrl+N", ID_FILE_NEW},
    {MenuItem::kCommand, "打开(&O)...\tCtrl+O", ID_FILE_OPEN},
    {MenuItem::kCommand, "关闭(&C)", ID_FILE_CLOSE},
    {MenuItem::kCommand, "保存(&S)\tCtrl+S", ID_FILE_SAVE},
    {MenuItem::kCommand, "另存为(&A)...", ID_FILE_SAVE_AS},
    {MenuItem::kSeparator, ""},
    {MenuItem::kCommand, "最近文件", ID_FILE_MRU_FILE1, true},
    {MenuItem::kSeparator, ""},
    {MenuItem::kCommand, "退出(&X)", ID_APP_EXIT},
};
inline const MenuItem kEditItems[] = {{MenuItem::kCommand, "撤销(&U)\tCtrl+Z", ID_EDIT_UNDO}};
inline const MenuItem kWindowItems[] = {
    {MenuItem::kCommand, "新建窗口(&N)", ID_WINDOW_NEW},
    {MenuItem::kCommand, "关闭(&C)", ID_WINDOW_CASCADE},
    {MenuItem::kCommand, "平铺(&T)", ID_WINDOW_TILE_HORZ},
    {MenuItem::kCommand, "排列(&A)", ID_WINDOW_ARRANGE},
};
inline const MenuItem kDocPopups[] = {
    {MenuItem::kPopup, "文件(&F)", 0, false, kDocFileItems},
    {MenuItem::kPopup, "编辑(&E)", 0, false, kEditItems},
    {MenuItem::kPopup, "视图(&V)", 0, false, kViewItems},
    {MenuItem::kPopup, "窗口(&W)", 0, false, kWindowItems},
    {MenuItem::kPopup, "测试", 0, false, kTestItems},
};

// IDR_PLAINTYPE has a string but no menu of its own.
inline const MenuResource kMenus[] = {{IDR_TESTFRAME, kFramePopups}, {IDR_TESTTYPE, kDocPopups}};

// Undo has two keys, and F6 belongs to a command that appears in neither menu.
inline const Accelerator kKeys[] = {
    {"Ctrl+N", ID_FILE_NEW},  {"Ctrl+Z", ID_EDIT_UNDO}, {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+T", kMainCmd},     {"F6", ID_NEXT_PANE},
};
inline const AcceleratorResource kAccelerators[] = {{IDR_TESTFRAME, kKeys}};

// Five 16 x 15 images side by side, each a different grey, so a cut in the wrong place shows.
inline constexpr char kStripRow[] =
    "aaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbccccccccccccccccddddddddddddddddeeeeeeeeeeeeeeee";
// The header reads 80 columns, 15 rows, 5 colours and 1 character per pixel. 80 is five images of
// 16, and the row string is repeated 15 times; a change to the image size must change the header,
// the row and the toolbar resource together.
inline const char* const kStripXpm[] = {
    "80 15 5 1", "a c #000000", "b c #404040", "c c #808080", "d c #C0C0C0", "e c #FFFFFF",
    kStripRow,   kStripRow,     kStripRow,     kStripRow,     kStripRow,     kStripRow,
    kStripRow,   kStripRow,     kStripRow,     kStripRow,     kStripRow,     kStripRow,
    kStripRow,   kStripRow,     kStripRow};
// Separators use up no image, so the seven entries share five images. ID_FILE_SAVE is the fourth
// entry but takes the third image, the grey written as c.
inline const int kButtons[] = {ID_FILE_NEW,  ID_FILE_OPEN, ID_SEPARATOR,   ID_FILE_SAVE,
                               ID_EDIT_UNDO, ID_SEPARATOR, ID_VIEW_TOOLBAR};
inline const ToolbarResource kToolbars[] = {{IDR_TESTFRAME, 16, 15, kButtons, kStripXpm}};

inline const ResourceSet kResources{kStrings, kMenus, kAccelerators, kToolbars, {}, {}};

// Which handler ran, in order: "view", "document", "child", "main", "app", with the command id.
inline std::vector<std::string>& Calls() {
  // A static inside an inline function gives one list to every source file that includes this
  // header.
  static std::vector<std::string> calls;
  return calls;
}
// An entry reads like "view:40001".
inline void Log(const char* who, int id) { Calls().push_back(std::string(who) + ":" + std::to_string(id)); }

class TestDoc : public CDocument {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  // The call is logged before the refusal, so a test can tell a refused document from one that was
  // never asked.
  bool OnNewDocument() override {
    Calls().push_back("OnNewDocument");
    return refuseNew ? false : CDocument::OnNewDocument();
  }
  // Saving writes the bytes of stored as they are and skips the write when there are none. Loading
  // keeps just the file's length, so tests can use files with any content.
  void Serialize(CArchive& archive) override {
    if (archive.IsStoring()) {
      if (!stored.isEmpty()) archive.GetFile()->Write(stored.constData(), static_cast<std::uint64_t>(stored.size()));
    } else {
      loadedLength = archive.GetFile()->GetLength();
    }
  }
  void OnDocCmd() { Log("document", kDocCmd); }
  void OnShared() { Log("document", kSharedCmd); }

  // Static because the template creates the document itself, and a test has no object to set the
  // flag on beforehand. It would carry over into the next test, so SetUp clears it.
  static inline bool refuseNew = false;
  QByteArray stored;  // what a save writes
  std::uint64_t loadedLength = 0;
};
// The definition stands in a header, so it is inline to let several test sources include it
// without clashing at link time.
inline VORA_MESSAGE_MAP(TestDoc, CDocument, OnCommand<&TestDoc::OnDocCmd>(kDocCmd),
                        OnCommand<&TestDoc::OnShared>(kSharedCmd))

class TestView : public CView {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  // Printing this view gives blank pages.
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override {
    Calls().push_back("OnInitialUpdate");
    CView::OnInitialUpdate();
  }
  void OnViewCmd() { Log("view", kViewCmd); }
  void OnShared() { Log("view", kSharedCmd); }
};
inline VORA_MESSAGE_MAP(TestView, CView, OnCommand<&TestView::OnViewCmd>(kViewCmd),
                        OnCommand<&TestView::OnShared>(kSharedCmd))

class TestChild : public CMDIChildWnd {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  // Returning false makes the creation of the child frame fail. Otherwise the size is fixed before
  // the base class sees the structure, so a test can count on 700 x 700.
  bool PreCreateWindow(CREATESTRUCT& cs) override {
    if (refuse) return false;
    cs.cx = 700;
    cs.cy = 700;
    return CMDIChildWnd::PreCreateWindow(cs);
  }
  void OnChildCmd() { Log("child", kChildCmd); }
  void OnShared() { Log("child", kSharedCmd); }

  static inline bool refuse = false;
};
inline VORA_MESSAGE_MAP(TestChild, CMDIChildWnd, OnCommand<&TestChild::OnChildCmd>(kChildCmd),
                        OnCommand<&TestChild::OnShared>(kSharedCmd))

class TestMainFrame : public CMDIFrameWnd {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  // The base class has to create the frame before bars can be attached to it. Returning -1
  // abandons the creation, which makes LoadFrame fail and stops SetUp at its assertion.
  int OnCreate(const CREATESTRUCT& cs) override {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    // The leading separator is the pane for message texts, followed by the three key indicators.
    // The count passed to SetIndicators below must match this array.
    static const int indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    // The order inside the condition matters: the bar must exist before its buttons are loaded,
    // and a failed CreateEx skips the loading.
    if (!toolBar.CreateEx(this, TBSTYLE_FLAT, CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY, ID_VIEW_TOOLBAR) ||
        !toolBar.LoadToolBar(IDR_TESTFRAME))
      return -1;
    if (!statusBar.Create(this, CBRS_BOTTOM, ID_VIEW_STATUS_BAR) || !statusBar.SetIndicators(indicators, 4))
      return -1;
    // The bar and the frame must both permit docking before the bar is docked.
    toolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&toolBar);
    return 0;
  }
  void OnMainCmd() { Log("main", kMainCmd); }
  void OnShared() { Log("main", kSharedCmd); }

  // The bars are members, so they live exactly as long as the frame object.
  CStatusBar statusBar;
  CToolBar toolBar;
};
inline VORA_MESSAGE_MAP(TestMainFrame, CMDIFrameWnd, OnCommand<&TestMainFrame::OnMainCmd>(kMainCmd),
                        OnCommand<&TestMainFrame::OnShared>(kSharedCmd))

class TestApp : public CWinApp {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  using CWinApp::CWinApp;
  void OnAppCmd() { Log("app", kAppCmd); }
  void OnShared() { Log("app", kSharedCmd); }
};
inline VORA_MESSAGE_MAP(TestApp, CWinApp, OnCommand<&TestApp::OnAppCmd>(kAppCmd),
                        OnCommand<&TestApp::OnShared>(kSharedCmd))

// Records every file dialog request, then answers as the script says.
class FileRequestPrompts : public ScriptedPrompts {
 public:
  // Recording comes first, so the request is kept whatever the script answers, including a cancel.
  std::optional<QString> ChooseFile(QWidget* parent, const FileDialogRequest& request) override {
    requests.push_back(request);
    return ScriptedPrompts::ChooseFile(parent, request);
  }
  std::vector<FileDialogRequest> requests;
};

// A name of this test process only, so runs side by side never meet in settings or sockets.
inline QString ProcessUniqueName() {
  // Calls within one process give the same name, which lets a test's second SingleInstance reach
  // the fixture's application. Process 4711 gets "vora-core-test-4711".
  return QStringLiteral("vora-core-test-%1").arg(QCoreApplication::applicationPid());
}

// Deferred deletions are sent explicitly because processEvents() does not reliably carry them out
// outside a running event loop. The second pass catches objects that the events in between
// scheduled for deletion.
inline void ProcessEvents() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A file that cannot be opened gives the same empty result as an empty one, so a test that cares
// must check for the file itself.
inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed write returns -1 and a partial one a smaller number, so comparing with the full size
// catches both.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The test program, started: settings cleared, resources installed, the template registered, the main
// frame loaded and shown. Prompts are answered by script; no step given means any prompt is a fault.
class CoreFixture : public ::testing::Test {
 protected:
  // The order counts: the flags and resources come before the application and its windows, which
  // read them as they are built. A failed assertion leaves SetUp early, so members set later may
  // still be null.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    workingDir = QDir::currentPath();
    Calls().clear();
    TestDoc::refuseNew = false;
    TestChild::refuse = false;
    SetResources(&kResources);
    app = std::make_unique<TestApp>(qPrintable(ProcessUniqueName()));
    app->SetRegistryKey(QStringLiteral("Vora Framework Core Tests"));
    // A default QSettings uses the names set by the two lines above, so clearing it earlier could
    // wipe settings that belong to something else. It also comes before the recent list is loaded,
    // which therefore starts empty.
    QSettings().clear();
    app->LoadStdProfileSettings(4);
    app->AddDocTemplate(CMultiDocTemplate::Make<TestDoc, TestChild, TestView>(IDR_TESTTYPE));
    // Owned through a plain pointer and deleted in TearDown.
    frame = new TestMainFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_TESTFRAME));
    app->m_pMainWnd = frame;
    frame->DragAcceptFiles(true);
    frame->UpdateRecentFileMenu();
    // Large enough to hold the 700 x 700 child frames.
    frame->resize(1200, 1000);
    frame->show();
  }

  // The windows go first, while the application and its template still exist for the documents
  // they close. The resources are taken out last, after the objects that use them.
  void TearDown() override {
    delete frame;
    // Runs deletions that closing the frame put off, before the application goes away.
    ProcessEvents();
    app.reset();
    QFile::remove(QSettings().fileName());
    SetResources(nullptr);
    QDir::setCurrent(workingDir);  // a test may have moved into its temporary folder
  }

  // SetUp registers a single template, so the first is the one that tests mean. There must be one,
  // since front() of an empty list is undefined.
  CDocTemplate& docTemplate() const { return *app->docTemplates().front(); }
  std::size_t documentCount() const { return docTemplate().documents().size(); }
  // An empty path asks for a new document. The cast holds because the template was made with
  // TestDoc, and a refused document stays null through it.
  TestDoc* NewDocument() { return static_cast<TestDoc*>(docTemplate().OpenDocumentFile(QString())); }
  QString Path(const QString& name) const { return dir.filePath(name); }
  // Gives the menu bar as one string to compare, ampersands included: the frame's own menu reads
  // "文件(&F)|视图(&V)|测试".
  QString MenuTitles() const {
    QStringList titles;
    for (QAction* action : frame->menuBar()->actions()) titles.append(action->text());
    return titles.join(QLatin1Char('|'));
  }

  QTemporaryDir dir;
  QString workingDir;
  // Must stay declared above prompts, which refers to it: members are built in this order and
  // destroyed in reverse, so the script outlives its installation.
  ScriptedPrompts script;
  ScopedPrompts prompts{script};
  std::unique_ptr<TestApp> app;
  TestMainFrame* frame = nullptr;
};

}  // namespace fw::coretest
