// SPDX-License-Identifier: Apache-2.0
// The application object and the program's entry.
//
// Exactly one CWinApp-derived object exists, of static storage duration (theApp); FrameworkMain makes the
// QApplication, calls its InitInstance and, when that returns true, runs the event loop until the main
// frame closes. The application is the last target of the command chain.
//
// The version that --version prints is QCoreApplication::applicationVersion(): the program sets it with
// QCoreApplication::setApplicationVersion before it calls FrameworkMain.
//
// Settings: SetRegistryKey(key) makes key the organisation name and the application's name (its title
// string AFX_IDS_APP_TITLE unless one is given) the application name of QSettings, so the entries live in
// the user's configuration under key/name (the recent-file list in its group "Recent File List").
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>
#include <vector>

#include "app/framework/cmdtarget.h"

class QPrinter;
class QTimer;
class QTranslator;
class QWidget;

namespace fw {

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class CRecentFileList;
class SingleInstance;

struct CCommandLineInfo {
  enum Shell { FileNew, FileOpen, FileNothing };
  Shell m_nShellCommand = FileNew;
  QString m_strFileName;
  bool m_showHelp = false;
  bool m_showVersion = false;
  QString m_error;  // a command line that could not be understood
};

class CWinApp : public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual bool InitInstance();  // base: true
  virtual int ExitInstance();   // base: saves the settings; the exit code

  // Settings: the organisation key under which QSettings keeps the application's entries.
  void SetRegistryKey(const QString& key);
  // Loads the standard settings, among them a recent-file list of maxRecent entries.
  void LoadStdProfileSettings(int maxRecent = 4);
  void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
  const std::vector<std::unique_ptr<CDocTemplate>>& docTemplates() const { return m_templates; }

  // Command line: the program's arguments (without the program name) into info: -h/--help, -v/--version,
  // at most one file. An unknown option, a second file or an empty file name sets m_error (Chinese) and
  // FileNothing.
  void ParseCommandLine(CCommandLineInfo& info);
  // The arguments ParseCommandLine reads; FrameworkMain sets them from the real command line.
  void SetArguments(const QStringList& arguments) { m_arguments = arguments; }
  // Carries the command line out: a new document, or the named file opened. False on failure (the user
  // has been told why). --help and --version print the usage or "<program> <version>" and the version
  // notice on standard output and return false with the exit status 0; a command line that could not be
  // understood goes to standard error with the usage errors' status 2; a file that cannot be opened
  // leaves the status 1.
  bool ProcessShellCommand(CCommandLineInfo& info);
  // The lines --version prints under "<program> <version>" (the copyright and the licence, say); none
  // by default.
  void SetVersionNotice(const QString& notice) { m_versionNotice = notice; }
  // Lets a second start hand its file to this running instance (a local socket that only the same user
  // can reach). When another instance already runs, hands the command line over and returns false (the
  // program then returns false from InitInstance; the exit status is 0). The running instance raises its
  // main window and opens the file handed over (none: it only shows itself). The files handed over within
  // a moment of each other (up to two seconds in all) are opened as one batch, and those that cannot be
  // opened are named in one box; files handed over while that box is up wait for it and form the next.
  bool EnableShellOpen();
  // Registers the document types with the desktop. On Linux this happens at install time (.desktop and
  // MIME files), so there is nothing to do at run time.
  void RegisterShellFileTypes(bool compatibility = false);

  // Opens path as a document (or activates it when already open); null when it could not be opened.
  CDocument* OpenDocumentFile(const QString& path);
  // Files dropped on the main frame, in the drop's order; base: each opened as a document.
  virtual void OnDropFiles(const QStringList& files);
  void AddToRecentFileList(const QString& path);
  CRecentFileList* recentFiles() const { return m_recent.get(); }
  // The printer that print setup configures, shared by the whole application.
  QPrinter& printer();

  // The name given to the constructor, or else the title string AFX_IDS_APP_TITLE.
  QString appName() const;
  CMDIFrameWnd* m_pMainWnd = nullptr;
  int m_nCmdShow = 1;

 protected:
  void OnFileNew();
  void OnFileOpen();
  void OnFilePrintSetup();
  void OnOpenRecentFile(int index);
  void OnUpdateRecentFile(int index, CCmdUI& ui);
  // Opens one entry of the recent-file list; false when it could not be opened (the user has been told
  // why), and the entry leaves the list. Base: the entry is a file, opened as a document. An application
  // that enters keys of its own in the list recognises them here.
  virtual bool OpenRecentEntry(const QString& entry);

 private:
  friend int FrameworkMain(int argc, char** argv);
  template <int Index>
  static void RecentFileEntry(CCmdTarget& target) {
    static_cast<CWinApp&>(target).OnOpenRecentFile(Index);
  }
  template <int Index>
  static void RecentFileUpdate(CCmdTarget& target, CCmdUI& ui) {
    static_cast<CWinApp&>(target).OnUpdateRecentFile(Index, ui);
  }
  friend void AfxReportOpenFailure(const QString& path, const QString& reason);
  void ReceiveFromSecondInstance(const QString& path);
  void OpenHandedOver();


  QString m_appName;
  QString m_versionNotice;
  QStringList m_arguments;
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::unique_ptr<CRecentFileList> m_recent;
  std::unique_ptr<SingleInstance> m_singleInstance;
  std::unique_ptr<QPrinter> m_printer;
  int m_startExitCode = 1;  // FrameworkMain's status when InitInstance returns false
  QStringList m_handedOver;         // paths from second starts, waiting to be opened
  QPointer<QTimer> m_handOverTimer;  // runs while a batch waits for more paths (owned by the socket)
  QElapsedTimer m_handOverWaited;     // since the first path of the waiting batch
  bool m_openingHandedOver = false;   // a batch is being opened: new paths join it
  QStringList* m_openFailures = nullptr;  // while a batch opens: its failures, each "“path”：reason"
};

// The one application object.
CWinApp* AfxGetApp();
// An application message box, titled with the application's title (string AFX_IDS_APP_TITLE).
int AfxMessageBox(const QString& text, unsigned style = 0);
// Tells the user that path could not be opened and why: a box of its own, or, while files handed over by
// second starts are being opened, a line of the one box that names them all.
void AfxReportOpenFailure(const QString& path, const QString& reason);
// Qt's own texts (standard buttons, file and print dialogs) in language, a Qt locale name ("zh_CN"), from
// Qt's translation files. Returns the installed translator, or null when language is empty or its file is
// missing: Qt's texts then stay English.
QTranslator* InstallQtTranslation(std::string_view language);
// Makes the QApplication, runs InitInstance, then the event loop. The program's main calls it.
int FrameworkMain(int argc, char** argv);

}  // namespace fw
