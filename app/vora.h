// CVoraApp: the application. Its one instance, theApp, registers the only document type (a CVoraDoc
// shown by a CVoraView in a CChildFrame, resources IDR_VoraTYPE), opens the main frame CMainFrame
// (resources IDR_MAINFRAME) and carries out the command line:
//   vora              one new untitled document, "Vora1"
//   vora FILE         FILE opened as a document (only its length is checked; no image is read); a file
//                     that cannot be opened is reported and the program ends with status 1
//   vora --help       usage on standard output, status 0, no window
//   vora --version    "vora 1.0.0.1" on standard output, status 0, no window
// While one instance runs, a second start hands its file to it and ends with status 0.
// CAboutDlg: the About box (template IDD_ABOUTBOX), shown modally by the About command.
#pragma once

#include "app/framework/application.h"
#include "app/framework/dialog.h"

class CVoraApp : public fw::CWinApp {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CVoraApp();
  ~CVoraApp() override;

  bool InitInstance() override;

  void OnAppAbout();
};

extern CVoraApp theApp;

class CAboutDlg : public fw::CDialog {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(fw::CDataExchange* pDX) override;
};
