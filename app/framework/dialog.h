// Modal dialogs built from dialog templates (resources.h), with data exchange between the dialog's
// fields and its controls.
//
// Dialog units are converted to pixels with the dialog font's metrics, as dialog units are defined:
// x pixels = x * (average character width) / 4, y pixels = y * (character height) / 8, the average
// width taken over "A".."Z" and "a".."z".
//
// DoModal: builds the widget from the template, runs OnInitDialog (which calls UpdateData(false): fields
// into boxes), then lets the prompt service run it. OK runs OnOK: UpdateData(true) reads every box into its
// field in exchange order; a box that holds no number of its field's type is refused with a clear message,
// that box takes the focus and the dialog stays open. Only a complete exchange ends it with IDOK. Cancel,
// Escape and the close box end it with IDCANCEL.
#pragma once

#include <QString>
#include <memory>

#include "app/framework/cmdtarget.h"

class QDialog;
class QWidget;

namespace fw {

class CDialog;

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

// Box text <-> field. Reading accepts surrounding blanks; an int box takes a decimal 32-bit integer, a
// float box a decimal number that fits a float.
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

  // Control access by id, for data exchange, scripts and tests. Valid while the dialog is built.
  QWidget* GetDlgItem(int controlId) const;
  QString GetDlgItemText(int controlId) const;
  void SetDlgItemText(int controlId, const QString& text);
  // Acts as if the user pressed the button with this id (IDOK runs OnOK, IDCANCEL OnCancel). Returns
  // whether the dialog has ended.
  bool PressButton(int buttonId);

  QDialog* widget() const { return m_widget.get(); }
  int templateId() const { return m_templateId; }
  bool ended() const { return m_ended; }
  int result() const { return m_result; }

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();

 private:
  friend class CDataExchange;
  void Build();

  int m_templateId;
  QWidget* m_parent;
  std::unique_ptr<QDialog> m_widget;
  bool m_ended = false;
  int m_result = 0;
};

// Conversion of dialog units to pixels for a font; exposed for tests and layout code.
struct DialogBaseUnits {
  int x;  // average character width in pixels
  int y;  // character height in pixels
  int ToPixelsX(int units) const { return (units * x + 2) / 4; }
  int ToPixelsY(int units) const { return (units * y + 4) / 8; }
};

}  // namespace fw
