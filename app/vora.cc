#include "app/vora.h"

#include "app/childfrm.h"
#include "app/framework/doc_template.h"
#include "app/framework/resources.h"
#include "app/framework/window_styles.h"
#include "app/mainfrm.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"

CVoraApp theApp;

VORA_MESSAGE_MAP(CVoraApp, fw::CWinApp,
                 fw::OnCommand<&CVoraApp::OnAppAbout>(fw::ID_APP_ABOUT),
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

VORA_MESSAGE_MAP(CAboutDlg, fw::CDialog)

CAboutDlg::CAboutDlg() : fw::CDialog(IDD_ABOUTBOX) {}
CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(fw::CDataExchange* pDX) { fw::CDialog::DoDataExchange(pDX); }
