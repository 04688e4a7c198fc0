// SPDX-License-Identifier: Apache-2.0
#include "app/framework/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QPrinter>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/framework/child_frame.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/main_frame.h"
#include "app/framework/prompts.h"
#include "app/framework/recent_files.h"
#include "app/framework/resources.h"
#include "app/framework/single_instance.h"
#include "app/framework/view.h"

namespace fw {
namespace {

CWinApp* g_app = nullptr;

// Files handed over by second starts form one batch until none comes for this long, or the first has
// waited the longest.
constexpr int kHandOverPauseMs = 200;
constexpr qint64 kHandOverLongestWaitMs = 2000;
// The box of a batch names this many files that could not be opened, and counts the rest: a box taller
// than the screen would hide its own button.
constexpr qsizetype kFailuresNamed = 20;

// The box of one file that could not be opened; failure is "“path”：reason".
void ShowOpenFailure(const QString& failure) {
  AfxMessageBox(QStringLiteral("无法打开%1").arg(failure), MB_OK | MB_ICONERROR);
}

constexpr int kRecentCommands = ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1;

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

QString ProgramName() {
  const QStringList arguments = QCoreApplication::arguments();
  return arguments.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(arguments.first()).fileName();
}

}  // namespace

const MessageMap* CWinApp::StaticMessageMap() {
  // The sixteen recent-file commands each open their own entry; the entries come from one template.
  static const auto kEntries = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<MessageMapEntry, 3 + sizeof...(I)>{
        OnCommand<&CWinApp::OnFileNew>(ID_FILE_NEW),
        OnCommand<&CWinApp::OnFileOpen>(ID_FILE_OPEN),
        OnCommand<&CWinApp::OnFilePrintSetup>(ID_FILE_PRINT_SETUP),
        MessageMapEntry{ID_FILE_MRU_FILE1 + static_cast<int>(I), &RecentFileEntry<static_cast<int>(I)>,
                        &RecentFileUpdate<static_cast<int>(I)>}...};
  }(std::make_index_sequence<kRecentCommands>());
  static const MessageMap kMap{CCmdTarget::StaticMessageMap(), kEntries};
  return &kMap;
}

CWinApp::CWinApp(const char* appName) : m_appName(appName != nullptr ? QString::fromUtf8(appName) : QString()) {
  g_app = this;
}

CWinApp::~CWinApp() {
  m_templates.clear();  // closes what is still open while the application can still be asked
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

QString CWinApp::appName() const {
  return m_appName.isEmpty() ? Text(LoadString(AFX_IDS_APP_TITLE)) : m_appName;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() {
  if (m_recent) m_recent->WriteList();
  QSettings().sync();
  return 0;
}

void CWinApp::SetRegistryKey(const QString& key) {
  QCoreApplication::setOrganizationName(key);
  QCoreApplication::setApplicationName(appName());
}

void CWinApp::LoadStdProfileSettings(int maxRecent) {
  const int capacity = std::clamp(maxRecent, 0, kRecentCommands);
  if (capacity == 0) {
    m_recent.reset();
    return;
  }
  m_recent = std::make_unique<CRecentFileList>(capacity);
  m_recent->ReadList();
  if (m_pMainWnd != nullptr) m_pMainWnd->UpdateRecentFileMenu();
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
  if (docTemplate) m_templates.push_back(std::move(docTemplate));
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  info = CCommandLineInfo{};
  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
  parser.addOption(help);
  parser.addOption(version);

  // Qt's own messages are English; the program's are Chinese, so the errors are worded here.
  if (!parser.parse(QStringList{ProgramName()} + m_arguments)) {
    const QStringList unknown = parser.unknownOptionNames();
    info.m_error = unknown.isEmpty() ? QStringLiteral("无法识别的命令行。")
                                     : QStringLiteral("未知选项：%1").arg(unknown.join(QStringLiteral("、")));
    info.m_nShellCommand = CCommandLineInfo::FileNothing;
    return;
  }
  const QStringList files = parser.positionalArguments();
  if (parser.isSet(help) || parser.isSet(version)) {
    info.m_showHelp = parser.isSet(help);
    info.m_showVersion = !info.m_showHelp;
    info.m_nShellCommand = CCommandLineInfo::FileNothing;
    return;
  }
  if (files.size() > 1) {
    info.m_error = QStringLiteral("只能指定一个文件，收到了 %1 个。").arg(files.size());
    info.m_nShellCommand = CCommandLineInfo::FileNothing;
    return;
  }
  if (files.size() == 1) {
    if (files.first().isEmpty()) {
      info.m_error = QStringLiteral("文件名为空。");
      info.m_nShellCommand = CCommandLineInfo::FileNothing;
      return;
    }
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    info.m_strFileName = files.first();
  }
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  if (!info.m_error.isEmpty()) {
    Print(stderr, QStringLiteral("%1: %2\n请使用 --help 查看用法。\n").arg(ProgramName(), info.m_error));
    m_startExitCode = 2;  // a usage error, as command-line tools report one
    return false;
  }
  if (info.m_showHelp) {
    Print(stdout, QStringLiteral("用法：%1 [选项] [文件]\n"
                                 "\n"
                                 "选项：\n"
                                 "  -h, --help     显示本帮助并退出\n"
                                 "  -v, --version  显示版本并退出\n"
                                 "\n"
                                 "参数：\n"
                                 "  文件           启动时打开的文档\n")
                      .arg(ProgramName()));
    m_startExitCode = 0;
    return false;
  }
  if (info.m_showVersion) {
    Print(stdout, QStringLiteral("%1 %2\n").arg(ProgramName(), QCoreApplication::applicationVersion()));
    if (!m_versionNotice.isEmpty()) Print(stdout, m_versionNotice + QLatin1Char('\n'));
    m_startExitCode = 0;
    return false;
  }
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // Through the chain, so a program that handles the command its own way is asked first.
      if (!OnCmdMsg(ID_FILE_NEW, nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;  // a failure has been reported
    case CCommandLineInfo::FileNothing:
      return true;
  }
  return false;
}

bool CWinApp::EnableShellOpen() {
  CCommandLineInfo info;
  ParseCommandLine(info);
  // A start that only prints (help, version, a bad command line) is no second instance.
  if (!info.m_error.isEmpty() || info.m_showHelp || info.m_showVersion) return true;

  const QString name = appName().isEmpty() ? QStringLiteral("vora-framework") : appName();
  m_singleInstance = std::make_unique<SingleInstance>(name);
  if (m_singleInstance->Listen()) {
    m_singleInstance->SetReceiver([this](const QString& path) { ReceiveFromSecondInstance(path); });
    return true;
  }
  // The running instance has its own working directory: hand it an absolute path.
  const QString path = info.m_nShellCommand == CCommandLineInfo::FileOpen
                           ? QFileInfo(info.m_strFileName).absoluteFilePath()
                           : QString();
  const bool handedOver = m_singleInstance->Send(path);
  m_singleInstance.reset();
  if (!handedOver) return true;  // it did not take the file: this start carries on by itself
  m_startExitCode = 0;
  return false;
}

void CWinApp::ReceiveFromSecondInstance(const QString& path) {
  if (m_pMainWnd != nullptr) {
    if (m_pMainWnd->isMinimized()) m_pMainWnd->showNormal();
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
  }
  // A relative path would be read against this process's folder, not the sender's: not ours to guess.
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return;
  m_handedOver.append(path);
  if (m_openingHandedOver) return;  // the batch being opened takes it too
  // Many starts at once (a file manager opening a selection) send their files one after another: the
  // batch waits until they pause, so that one box, not one each, names the files that could not be
  // opened; a stream that never pauses is cut into batches.
  if (m_handOverTimer == nullptr) {
    m_handOverTimer = new QTimer(m_singleInstance.get());
    m_handOverTimer->setSingleShot(true);
    QObject::connect(m_handOverTimer, &QTimer::timeout, m_handOverTimer, [this] { OpenHandedOver(); });
  }
  if (!m_handOverTimer->isActive()) m_handOverWaited.start();
  if (m_handOverWaited.elapsed() < kHandOverLongestWaitMs) m_handOverTimer->start(kHandOverPauseMs);
}

void CWinApp::OpenHandedOver() {
  m_openingHandedOver = true;
  // One box at a time: files handed over while a document opens or the box is up join the next round
  // here rather than opening boxes on top of each other.
  while (!m_handedOver.isEmpty()) {
    QStringList failures;
    m_openFailures = &failures;
    while (!m_handedOver.isEmpty()) OpenDocumentFile(m_handedOver.takeFirst());
    m_openFailures = nullptr;
    failures.removeDuplicates();  // the same missing file handed over again is named once
    if (failures.size() == 1) {
      ShowOpenFailure(failures.front());
    } else if (failures.size() > 1) {
      const qsizetype shown = std::min<qsizetype>(failures.size(), kFailuresNamed);
      QString text = QStringLiteral("无法打开以下 %1 个文件：").arg(failures.size());
      for (qsizetype i = 0; i < shown; ++i) text += QLatin1Char('\n') + failures[i];
      if (shown < failures.size()) text += QStringLiteral("\n……另有 %1 个文件。").arg(failures.size() - shown);
      AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
  }
  m_openingHandedOver = false;
}

void CWinApp::RegisterShellFileTypes(bool) {}

CDocument* CWinApp::OpenDocumentFile(const QString& path) {
  if (path.isEmpty()) return nullptr;
  if (m_templates.empty()) {
    AfxReportOpenFailure(path, QStringLiteral("没有可以打开它的文档类型。"));
    return nullptr;
  }
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (const auto& docTemplate : m_templates) {
    if (CDocument* open = docTemplate->FindDocument(absolute)) {
      // Already open: its window comes to the front instead of a second copy.
      if (!open->views().empty()) {
        if (CMDIChildWnd* frame = open->views().front()->GetParentFrame()) {
          if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
        }
      }
      return open;
    }
  }
  CDocTemplate* chosen = m_templates.front().get();
  const QString suffix = QFileInfo(absolute).suffix();
  for (const auto& docTemplate : m_templates) {
    QString extension = docTemplate->GetDocString(CDocTemplate::filterExt);
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    if (!extension.isEmpty() && extension.compare(suffix, Qt::CaseInsensitive) == 0) {
      chosen = docTemplate.get();
      break;
    }
  }
  return chosen->OpenDocumentFile(absolute);  // a successful open joins the recent-file list
}

void CWinApp::AddToRecentFileList(const QString& path) {
  if (!m_recent) return;
  m_recent->Add(path);
  m_recent->WriteList();
  if (m_pMainWnd != nullptr) m_pMainWnd->UpdateRecentFileMenu();
}

QPrinter& CWinApp::printer() {
  // Printer pixels as the painting's units: the grid prints one printer pixel per screen pixel.
  if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *m_printer;
}

void CWinApp::OnDropFiles(const QStringList& files) {
  for (const QString& file : files) OpenDocumentFile(file);
}

void CWinApp::OnFileNew() {
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(QString());
}

void CWinApp::OnFileOpen() {
  FileDialogRequest request;
  request.open = true;
  QStringList filters;
  for (const auto& docTemplate : m_templates) {
    const QString filter = docTemplate->FileFilter();
    if (!filter.isEmpty()) filters.append(filter);
  }
  request.filter = filters.join(QStringLiteral(";;"));
  const std::optional<QString> chosen = Prompts().ChooseFile(m_pMainWnd, request);
  if (chosen && !chosen->isEmpty()) OpenDocumentFile(*chosen);
}

void CWinApp::OnFilePrintSetup() { Prompts().ChoosePrinter(m_pMainWnd, printer(), true); }

void CWinApp::OnOpenRecentFile(int index) {
  if (!m_recent || index < 0 || index >= m_recent->entries().size()) return;
  const QString path = m_recent->entries()[index];
  if (OpenRecentEntry(path)) return;
  // The file no longer opens (the user has been told why): it leaves the list.
  const int now = static_cast<int>(m_recent->entries().indexOf(path));
  if (now >= 0) m_recent->Remove(now);
  m_recent->WriteList();
  if (m_pMainWnd != nullptr) m_pMainWnd->UpdateRecentFileMenu();
}

bool CWinApp::OpenRecentEntry(const QString& entry) { return OpenDocumentFile(entry) != nullptr; }

void CWinApp::OnUpdateRecentFile(int index, CCmdUI& ui) {
  ui.Enable(m_recent && index < m_recent->entries().size());
}

void AfxReportOpenFailure(const QString& path, const QString& reason) {
  const QString failure = QStringLiteral("“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_openFailures != nullptr) {
    app->m_openFailures->append(failure);
    return;
  }
  ShowOpenFailure(failure);
}

int AfxMessageBox(const QString& text, unsigned style) {
  CWinApp* app = AfxGetApp();
  QWidget* parent = app != nullptr ? app->m_pMainWnd : nullptr;
  QString caption = Text(LoadString(AFX_IDS_APP_TITLE));
  if (caption.isEmpty()) caption = QCoreApplication::applicationName();
  return Prompts().MessageBox(parent, text, caption, style);
}

namespace {

// Whether the command line asks only for the usage or the version, which need no display.
bool AsksOnlyToPrint(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help" || argument == "-v" || argument == "--version") return true;
  }
  return false;
}

}  // namespace

QTranslator* InstallQtTranslation(std::string_view language) {
  if (language.empty()) return nullptr;
  // Lives as long as the application: Qt keeps only a pointer to an installed translator.
  static QTranslator translator;
  const QString name = QStringLiteral("qt_") + QString::fromUtf8(language.data(), qsizetype(language.size()));
  if (!translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
  return QCoreApplication::installTranslator(&translator) ? &translator : nullptr;
}

int FrameworkMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    Print(stderr, QStringLiteral("程序没有应用程序对象，无法启动。\n"));
    return 1;
  }
  if (AsksOnlyToPrint(argc, argv)) {
    // Answered without the windowing system, so it works where no display is (a terminal over ssh).
    // Qt's own options (-platform ...) are unknown to a core application: such a line goes on below.
    QCoreApplication core(argc, argv);
    app->SetArguments(QCoreApplication::arguments().mid(1));
    CCommandLineInfo info;
    app->ParseCommandLine(info);
    if (info.m_error.isEmpty() && (info.m_showHelp || info.m_showVersion)) {
      app->ProcessShellCommand(info);
      return app->m_startExitCode;
    }
  }

  QApplication application(argc, argv);
  app->SetArguments(QCoreApplication::arguments().mid(1));  // Qt's own options already taken out
  InstallQtTranslation(Resources().language);
  QCoreApplication::setApplicationName(app->appName());

  int status;
  if (!app->InitInstance()) {
    status = app->m_startExitCode;
  } else {
    const int loop = application.exec();
    const int exit = app->ExitInstance();
    status = loop != 0 ? loop : exit;
  }

  // Everything with widgets or printers goes while the QApplication still exists; theApp outlives it.
  delete std::exchange(app->m_pMainWnd, nullptr);  // a frame that went earlier has cleared the pointer
  app->m_templates.clear();
  app->m_singleInstance.reset();
  app->m_printer.reset();
  return status;
}

}  // namespace fw
