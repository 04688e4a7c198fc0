// SPDX-License-Identifier: Apache-2.0
#include "app/vora.h"

#include <QFileInfo>
#include <optional>
#include <system_error>

#include "app/childfrm.h"
#include "app/framework/doc_template.h"
#include "app/framework/prompts.h"
#include "app/framework/recent_files.h"
#include "app/framework/resources.h"
#include "app/framework/window_styles.h"
#include "app/image_files.h"
#include "app/mainfrm.h"
#include "app/messages.h"
#include "app/pairdlg.h"
#include "app/recent_pairs.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"

CVoraApp theApp;

VORA_MESSAGE_MAP(CVoraApp, fw::CWinApp,
                 fw::OnCommand<&CVoraApp::OnAppAbout>(fw::ID_APP_ABOUT),
                 fw::OnCommand<&CVoraApp::OnOpenPair>(ID_OPEN_PAIR),
                 fw::OnCommand<&CVoraApp::OnFileNew>(fw::ID_FILE_NEW),
                 fw::OnCommand<&CVoraApp::OnFileOpen>(fw::ID_FILE_OPEN),
                 fw::OnCommand<&CVoraApp::OnFilePrintSetup>(fw::ID_FILE_PRINT_SETUP))

// No name of its own: the framework takes it from the string table (AFX_IDS_APP_TITLE).
CVoraApp::CVoraApp() : fw::CWinApp(nullptr) { fw::SetResources(&VoraResources()); }

CVoraApp::~CVoraApp() = default;

bool CVoraApp::InitInstance() {
  fw::CWinApp::InitInstance();

  SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
  LoadStdProfileSettings(4);

  AddDocTemplate(fw::CMultiDocTemplate::Make<CVoraDoc, CChildFrame, CVoraView>(IDR_VoraTYPE));

  auto* pMainFrame = new CMainFrame;
  if (!pMainFrame->LoadFrame(IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::FWS_ADDTOTITLE)) {
    delete pMainFrame;
    return false;
  }
  m_pMainWnd = pMainFrame;

  m_pMainWnd->DragAcceptFiles(true);
  // A second start hands its file to the instance already running and ends here.
  if (!EnableShellOpen()) return false;
  RegisterShellFileTypes(true);  // the desktop learns the type from packaging/ at install time

  // No file: one new untitled document. A file: opened as a document; one that cannot be opened has
  // been reported, and the program ends with status 1. --help and --version print and end with 0.
  fw::CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  if (!ProcessShellCommand(cmdInfo)) return false;

  m_pMainWnd->show();
  return true;
}

void CVoraApp::OnAppAbout() {
  CAboutDlg aboutDlg;
  aboutDlg.DoModal();
}

void CVoraApp::OnDropFiles(const QStringList& files) {
  if (files.size() == 2 && IsPairImageFile(files[0]) && IsPairImageFile(files[1])) {
    OpenPair(files[0], files[1]);
    return;
  }
  fw::CWinApp::OnDropFiles(files);
}

void CVoraApp::OnOpenPair() { OpenPair(); }

void CVoraApp::OpenPair(const QString& right, const QString& left) {
  CPairDlg dialog(m_pMainWnd);
  if (!right.isEmpty() || !left.isEmpty())
    dialog.SetPaths(right, left);
  else
    dialog.OfferLastPair();
  RunPairDialog(dialog);
}

bool CVoraApp::OpenRecentEntry(const QString& entry) {
  const std::optional<RecentPair> pair = FindRecentPair(entry);
  if (!pair) return fw::CWinApp::OpenRecentEntry(entry);
  for (const QString& path : {pair->right, pair->left}) {
    if (!QFileInfo::exists(path)) {
      fw::AfxReportOpenFailure(path, msg::ReasonText(std::make_error_code(std::errc::no_such_file_or_directory)) +
                                         QStringLiteral("。"));
      return false;
    }
  }
  CPairDlg dialog(m_pMainWnd);
  dialog.OfferPair(*pair);
  RunPairDialog(dialog);
  return true;
}

void CVoraApp::RunPairDialog(CPairDlg& dialog) {
  const int answer = fw::Prompts().RunDialog(dialog);
  // The keyboard goes back to the main window, where the user goes on (a window manager would do it;
  // not every desktop has one that does).
  if (m_pMainWnd != nullptr) m_pMainWnd->activateWindow();
  if (answer != fw::IDOK) return;
  dialog.RememberChoice();
  const RecentPair chosen = dialog.Chosen();
  AddToRecentFileList(RecentPairKey(chosen.right, chosen.left));
  // The list keeps its entries as it spells them: the pair is kept under that spelling.
  if (recentFiles() != nullptr && !recentFiles()->entries().isEmpty())
    RememberRecentPair(recentFiles()->entries().front(), chosen, recentFiles()->entries());

  auto activeDocument = [this]() -> CVoraDoc* {
    fw::CMDIChildWnd* child = m_pMainWnd != nullptr ? m_pMainWnd->MDIGetActive() : nullptr;
    return child != nullptr ? dynamic_cast<CVoraDoc*>(child->GetActiveDocument()) : nullptr;
  };
  CVoraDoc* document = activeDocument();
  if (document == nullptr && !docTemplates().empty()) {
    fw::CDocument* made = docTemplates().front()->OpenDocumentFile(QString());
    document = dynamic_cast<CVoraDoc*>(made);
  }
  if (document == nullptr) return;  // the new document was refused, and the user told why
  if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) frame->Track(document->worker());
  document->StartStereo(dialog.TakeChoice());
}

VORA_MESSAGE_MAP(CAboutDlg, fw::CDialog)

CAboutDlg::CAboutDlg() : fw::CDialog(IDD_ABOUTBOX) {}
CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(fw::CDataExchange* pDX) { fw::CDialog::DoDataExchange(pDX); }
