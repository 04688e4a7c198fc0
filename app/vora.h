// SPDX-License-Identifier: Apache-2.0
// CVoraApp: the application. Its one instance, theApp, registers the only document type (a CVoraDoc
// shown by a CVoraView in a CChildFrame, resources IDR_VoraTYPE), opens the main frame CMainFrame
// (resources IDR_MAINFRAME) and carries out the command line:
//   vora              one new untitled document, "Vora1"
//   vora FILE         FILE opened as a document (only its length is checked; no image is read); a file
//                     that cannot be opened is reported and the program ends with status 1
//   vora --help       usage on standard output, status 0, no window
//   vora --version    "vora 1.0.0.1" on standard output, status 0, no window
// While one instance runs, a second start hands its file to it and ends with status 0.
//
// 论文 → 打开立体图像对… (ID_OPEN_PAIR, handled here so that it works with no document open) runs the pair
// dialog (app/pairdlg.h) and starts the estimation on the active document, or on a new one when none is
// open; the main frame shows its progress. OpenPair does the same with both paths filled in (two image
// files dropped on the window).
// CAboutDlg: the About box (template IDD_ABOUTBOX), shown modally by the About command.
#pragma once

#include "app/framework/application.h"
#include "app/framework/dialog.h"

class CPairDlg;

class CVoraApp : public fw::CWinApp {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  CVoraApp();
  ~CVoraApp() override;

  bool InitInstance() override;

  // Two image files of the formats the pair dialog reads open it with both paths filled, the first as the
  // right image; anything else (one raw file, say) opens as documents, as the framework opens any drop.
  void OnDropFiles(const QStringList& files) override;

  void OnAppAbout();
  void OnOpenPair();
  // The pair dialog, with both paths filled in when they are given.
  void OpenPair(const QString& right = {}, const QString& left = {});

 protected:
  // A pair's entry (app/recent_pairs.h) opens the pair dialog filled in with its paths and settings; a
  // pair whose file has gone is reported as a missing file, and its entry leaves the list. A file's
  // entry opens its document, as the framework's list does.
  bool OpenRecentEntry(const QString& entry) override;

 private:
  // Runs dialog (filled in or not) and, when accepted, starts its run and enters the pair in the
  // recent-file list.
  void RunPairDialog(CPairDlg& dialog);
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
