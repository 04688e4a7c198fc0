// SPDX-License-Identifier: Apache-2.0
// Modal dialogs built from dialog templates (resources.h), with data exchange between the dialog's
// fields and its controls.
//
// Dialog units are converted to pixels with the dialog font's metrics, as dialog units are defined:
// x pixels = x * (average character width) / 4, y pixels = y * (character height) / 8, the average
// width taken over "A".."Z" and "a".."z". A control's rectangle is converted corner by corner, so a
// control at x with width w spans ToPixelsX(x) to ToPixelsX(x + w). The dialog font is the template's
// face when the machine has it, else the application's default face, at the template's point size.
//
// The widget: the template's caption; a client area of the template's converted size, not resizable;
// push buttons (the default push button is the one Enter presses), edit boxes (framed with kBorder),
// static texts (centred with kCenter, sunken with kStaticEdge or kClientEdge) and icons (the icon
// resource's 32 x 32 image, at its own size as icon controls are); the tab order is the template order.
// Enter presses the default button; Escape and the close box press IDCANCEL. A template that does not
// exist is reported in a message box and DoModal returns -1.
//
// DoModal: builds the widget from the template, runs OnInitDialog (which calls UpdateData(false): fields
// into boxes; when it returns true the first tab stop takes the focus), then lets the prompt service run
// it, and destroys the widget when it has ended. OK runs OnOK: UpdateData(true) reads every box into its
// field in exchange order; a box that holds no number of its field's type is refused with a clear message,
// that box takes the focus and the dialog stays open. Only a complete exchange ends it with IDOK. Cancel,
// Escape and the close box end it with IDCANCEL.
#pragma once

#include <QString>
#include <map>
#include <memory>

#include "app/framework/cmdtarget.h"

class QDialog;
class QFont;
class QWidget;

namespace fw {

class CDialog;
struct DialogResource;

// Conversion of dialog units to pixels for a font; exposed for tests and layout code.
struct DialogBaseUnits {
  int x;  // average character width in pixels
  int y;  // character height in pixels
  int ToPixelsX(int units) const { return (units * x + 2) / 4; }
  int ToPixelsY(int units) const { return (units * y + 4) / 8; }
};

// The base units of font: x the average advance of "A".."Z" and "a".."z", rounded; y the font's height.
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);
// The font a dialog built from dialog uses (see above).
QFont DialogFontOf(const DialogResource& dialog);

class CDataExchange {
 public:
  const bool m_bSaveAndValidate;  // true: boxes into fields

  CDataExchange(CDialog& dialog, bool saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_dialog(dialog) {}
  CDialog& dialog() const { return m_dialog; }
  // Called by a DDX function whose box could not be converted: shows the message, focuses the box and
  // ends the exchange (throws an internal exception that UpdateData catches).
  [[noreturn]] void Fail(int controlId, const QString& message);

 private:
  CDialog& m_dialog;
};

// Box text <-> field. Reading accepts surrounding blanks; an int box takes a decimal 32-bit integer
// ("-12", "+7"; not "", "1.5", "0x10" or "99999999999": "请输入一个整数。"), a float box a decimal number,
// with or without exponent, whose value fits a float ("2.5", "-1e3"; not "", "abc", "1e999" or "inf":
// "请输入一个数字。"). A refusal's message box is captioned with the application's title string
// (AFX_IDS_APP_TITLE), or the dialog's caption when there is none. Writing shows an int in decimal, a float
// with up to 6 significant digits ("0", "0.5", "1.23457e+06"), a string as it is.
void DDX_Text(CDataExchange* pDX, int controlId, int& value);
void DDX_Text(CDataExchange* pDX, int controlId, float& value);
void DDX_Text(CDataExchange* pDX, int controlId, QString& value);

class CDialog : public CCmdTarget {
 public:
  explicit CDialog(int templateId, QWidget* parent = nullptr);
  ~CDialog() override;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Shows the dialog modally; returns IDOK, IDCANCEL or the value given to EndDialog.
  virtual int DoModal();

  // Fields into boxes (false) or boxes into fields with validation (true); false when a box was refused.
  bool UpdateData(bool saveAndValidate = true);
  void EndDialog(int result);

  // Control access by id, for data exchange, scripts and tests. Valid while the dialog is built, which is
  // from the start of DoModal until it returns; null for an id the template does not hold.
  QWidget* GetDlgItem(int controlId) const;
  QString GetDlgItemText(int controlId) const;
  void SetDlgItemText(int controlId, const QString& text);
  // Acts as if the user pressed the button with this id (IDOK runs OnOK, IDCANCEL OnCancel, any other id
  // is routed as a command to the dialog's message map). Returns whether the dialog has ended.
  bool PressButton(int buttonId);

  QDialog* widget() const { return m_widget.get(); }
  int templateId() const { return m_templateId; }
  // The conversion of the built dialog's font (valid while the dialog is built).
  DialogBaseUnits baseUnits() const { return m_units; }
  bool ended() const { return m_ended; }
  int result() const { return m_result; }

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();

 private:
  friend class CDataExchange;
  bool Build();
  void FocusFirstTabStop();

  int m_templateId;
  QWidget* m_parent;
  std::unique_ptr<QDialog> m_widget;
  std::map<int, QWidget*> m_controls;  // by id; for IDC_STATIC the first such control
  DialogBaseUnits m_units{};
  bool m_ended = false;
  int m_result = 0;
};

}  // namespace fw
