// SPDX-License-Identifier: Apache-2.0
#include "app/framework/dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/framework/prompts.h"
#include "app/framework/resources.h"

namespace fw {
namespace {

// Thrown by CDataExchange::Fail to end an exchange; UpdateData catches it.
struct ExchangeRefused {};

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The dialog window. Qt's ways of leaving a dialog (Escape, the close box, accept()) go through the
// owner's button handlers, so that a derived dialog's OnOK and OnCancel see every one of them.
class TemplateDialog : public QDialog {
 public:
  TemplateDialog(CDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
  void accept() override { m_owner.PressButton(IDOK); }
  void reject() override { m_owner.PressButton(IDCANCEL); }

 private:
  CDialog& m_owner;
};

// Plain ASCII text after the blanks are trimmed, or nothing when the text holds anything else: the boxes
// take the same numbers whatever the user's locale, which is why neither QLocale nor QString's
// conversions (which also take other forms) serve here.
std::optional<std::string> AsciiTrimmed(const QString& text) {
  const QString trimmed = text.trimmed();
  std::string ascii;
  ascii.reserve(std::size_t(trimmed.size()));
  for (const QChar ch : trimmed) {
    if (ch.unicode() > 0x7F) return std::nullopt;
    ascii.push_back(char(ch.unicode()));
  }
  return ascii;
}

// A decimal 32-bit integer: optional sign, then digits only.
std::optional<int> ParseInt(const QString& text) {
  const std::optional<std::string> ascii = AsciiTrimmed(text);
  if (!ascii) return std::nullopt;
  std::string_view digits = *ascii;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long long magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return int(value);
}

// A decimal number (fraction and exponent allowed, no "inf" or "nan") whose magnitude a float can hold;
// values below the float's range round towards zero as any float conversion does.
std::optional<float> ParseFloat(const QString& text) {
  const std::optional<std::string> ascii = AsciiTrimmed(text);
  if (!ascii) return std::nullopt;
  std::string_view number = *ascii;
  if (number.empty() || number.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
    return std::nullopt;
  if (number.front() == '+') {  // from_chars takes no plus sign
    number.remove_prefix(1);
    if (number.empty() || number.front() == '+' || number.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  if (!(std::abs(value) <= double(std::numeric_limits<float>::max()))) return std::nullopt;
  return float(value);
}

// A control's rectangle, converted corner by corner as dialog units are.
QRect ControlRect(const DialogControl& control, const DialogBaseUnits& units) {
  const int left = units.ToPixelsX(control.x);
  const int top = units.ToPixelsY(control.y);
  return QRect(left, top, units.ToPixelsX(control.x + control.width) - left,
               units.ToPixelsY(control.y + control.height) - top);
}

QLabel* MakeStatic(const DialogControl& control, QWidget* parent) {
  auto* label = new QLabel(Utf8(control.text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);  // static texts wrap at their right edge
  Qt::Alignment alignment = Qt::AlignTop | ((control.styles & kCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
  // Right-to-left reading order only changes the order of right-to-left script; applied to other text it
  // would only move its punctuation and blanks, so such text keeps its natural direction. The alignment
  // stays absolute either way: the reading order does not move the text to the other side.
  if ((control.styles & kRtlReading) && label->text().isRightToLeft()) {
    label->setLayoutDirection(Qt::RightToLeft);
    alignment |= Qt::AlignAbsolute;
  }
  label->setAlignment(alignment);
  const int edge = ((control.styles & kStaticEdge) ? 1 : 0) + ((control.styles & kClientEdge) ? 2 : 0);
  if (edge > 0) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(edge);
  }
  return label;
}

QLabel* MakeIcon(const DialogControl& control, QWidget* parent) {
  auto* label = new QLabel(parent);
  bool isNumber = false;
  const int iconId = Utf8(control.text).toInt(&isNumber);
  const IconResource* icon = isNumber ? FindIcon(iconId) : nullptr;
  if (icon && !icon->largeXpm.empty()) {
    label->setPixmap(QPixmap(icon->largeXpm.data()));
  } else {
    qWarning("dialog icon control: no icon resource \"%.*s\"", int(control.text.size()), control.text.data());
  }
  return label;
}

QWidget* MakeControl(const DialogControl& control, QDialog& dialog, CDialog& owner) {
  switch (control.kind) {
    case ControlKind::kStatic: return MakeStatic(control, &dialog);
    case ControlKind::kIcon: return MakeIcon(control, &dialog);
    case ControlKind::kDefPushButton:
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(Utf8(control.text), &dialog);
      button->setDefault(control.kind == ControlKind::kDefPushButton);
      button->setFocusPolicy((control.styles & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
      const int id = control.id;
      QObject::connect(button, &QPushButton::clicked, &dialog, [&owner, id] { owner.PressButton(id); });
      return button;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(Utf8(control.text), &dialog);
      edit->setFrame((control.styles & kBorder) != 0);
      edit->setFocusPolicy((control.styles & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
      return edit;
    }
  }
  return new QLabel(&dialog);  // not reached: every kind is handled above
}

}  // namespace

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int advance =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {qRound(advance / 52.0), metrics.height()};
}

QFont DialogFontOf(const DialogResource& dialog) {
  QFont font = QApplication::font();
  const QString face = Utf8(dialog.fontFace);
  if (!face.isEmpty() && QFontDatabase::hasFamily(face)) font.setFamily(face);
  if (dialog.pointSize > 0) font.setPointSize(dialog.pointSize);
  return font;
}

void CDataExchange::Fail(int controlId, const QString& message) {
  QString caption = Utf8(LoadString(AFX_IDS_APP_TITLE));
  if (caption.isEmpty() && m_dialog.widget()) caption = m_dialog.widget()->windowTitle();
  Prompts().MessageBox(m_dialog.widget(), message, caption, MB_OK | MB_ICONWARNING);
  if (QWidget* box = m_dialog.GetDlgItem(controlId)) {
    box->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->selectAll();
  }
  throw ExchangeRefused{};
}

void DDX_Text(CDataExchange* pDX, int controlId, int& value) {
  CDialog& dialog = pDX->dialog();
  if (!pDX->m_bSaveAndValidate) {
    dialog.SetDlgItemText(controlId, QString::number(value));
    return;
  }
  const std::optional<int> parsed = ParseInt(dialog.GetDlgItemText(controlId));
  if (!parsed) pDX->Fail(controlId, QStringLiteral("请输入一个整数。"));
  value = *parsed;
}

void DDX_Text(CDataExchange* pDX, int controlId, float& value) {
  CDialog& dialog = pDX->dialog();
  if (!pDX->m_bSaveAndValidate) {
    dialog.SetDlgItemText(controlId,
                          QString::number(double(value), 'g', std::numeric_limits<float>::digits10));
    return;
  }
  const std::optional<float> parsed = ParseFloat(dialog.GetDlgItemText(controlId));
  if (!parsed) pDX->Fail(controlId, QStringLiteral("请输入一个数字。"));
  value = *parsed;
}

void DDX_Text(CDataExchange* pDX, int controlId, QString& value) {
  CDialog& dialog = pDX->dialog();
  if (pDX->m_bSaveAndValidate)
    value = dialog.GetDlgItemText(controlId);
  else
    dialog.SetDlgItemText(controlId, value);
}

CDialog::CDialog(int templateId, QWidget* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
  m_ended = false;
  m_result = 0;
  if (!Build()) return -1;
  if (OnInitDialog()) FocusFirstTabStop();
  const int result = m_ended ? m_result : Prompts().RunModal(*this);
  m_controls.clear();
  m_widget.reset();
  return result;
}

bool CDialog::Build() {
  m_controls.clear();
  m_widget.reset();
  const DialogResource* resource = FindDialog(m_templateId);
  if (!resource) {
    QString caption = Utf8(LoadString(AFX_IDS_APP_TITLE));
    Prompts().MessageBox(m_parent, QStringLiteral("无法打开对话框：找不到对话框模板 %1。").arg(m_templateId),
                         caption, MB_OK | MB_ICONERROR);
    return false;
  }

  auto dialog = std::make_unique<TemplateDialog>(*this, m_parent);
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  dialog->setWindowTitle(Utf8(resource->caption));
  const QFont font = DialogFontOf(*resource);
  dialog->setFont(font);
  m_units = DialogBaseUnitsOf(font);
  dialog->setFixedSize(m_units.ToPixelsX(resource->width), m_units.ToPixelsY(resource->height));

  std::vector<QWidget*> built;
  built.reserve(resource->controls.size());
  QWidget* previousStop = nullptr;
  for (const DialogControl& control : resource->controls) {
    QWidget* widget = MakeControl(control, *dialog, *this);
    built.push_back(widget);
    widget->setProperty("controlId", control.id);
    QRect rect = ControlRect(control, m_units);
    // An icon control takes the size of its icon, whatever the template says.
    if (auto* label = qobject_cast<QLabel*>(widget);
        control.kind == ControlKind::kIcon && label && !label->pixmap().isNull())
      rect.setSize(label->pixmap().size());
    widget->setGeometry(rect);
    m_controls.emplace(control.id, widget);  // keeps the first of several IDC_STATIC controls
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previousStop) QWidget::setTabOrder(previousStop, widget);
      previousStop = widget;
    }
  }

  // A static text with a mnemonic leads to the next control that takes the focus, as a label before its
  // box does; without the "&" is shown as it is written.
  for (std::size_t i = 0; i < built.size(); ++i) {
    const DialogControl& control = resource->controls[i];
    if (control.kind != ControlKind::kStatic || (control.styles & kNoPrefix) ||
        control.text.find('&') == std::string_view::npos)
      continue;
    for (std::size_t next = i + 1; next < built.size(); ++next) {
      if (built[next]->focusPolicy() != Qt::NoFocus) {
        static_cast<QLabel*>(built[i])->setBuddy(built[next]);
        break;
      }
    }
  }

  m_widget = std::move(dialog);
  return true;
}

void CDialog::FocusFirstTabStop() {
  if (!m_widget) return;
  for (QWidget* child : m_widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled()) {
      child->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::UpdateData(bool saveAndValidate) {
  if (!m_widget) return false;
  CDataExchange exchange(*this, saveAndValidate);
  try {
    DoDataExchange(&exchange);
  } catch (const ExchangeRefused&) {
    return false;
  }
  return true;
}

void CDialog::EndDialog(int result) {
  m_ended = true;
  m_result = result;
  if (m_widget) m_widget->done(result);
}

QWidget* CDialog::GetDlgItem(int controlId) const {
  const auto found = m_controls.find(controlId);
  return found == m_controls.end() ? nullptr : found->second;
}

QString CDialog::GetDlgItemText(int controlId) const {
  QWidget* control = GetDlgItem(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  return {};
}

void CDialog::SetDlgItemText(int controlId, const QString& text) {
  QWidget* control = GetDlgItem(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(control))
    label->setText(text);
  else if (auto* button = qobject_cast<QPushButton*>(control))
    button->setText(text);
  else
    qWarning("dialog %d: no control %d to set a text on", m_templateId, controlId);
}

bool CDialog::PressButton(int buttonId) {
  if (!m_widget || m_ended) return m_ended;
  if (buttonId == IDOK)
    OnOK();
  else if (buttonId == IDCANCEL)
    OnCancel();
  else
    OnCmdMsg(buttonId, nullptr);
  return m_ended;
}

}  // namespace fw
