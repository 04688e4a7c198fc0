// SPDX-License-Identifier: Apache-2.0
#include "app/truthdlg.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_rows.h"
#include "app/messages.h"
#include "imaging/evaluate.h"

namespace {

// Trimmed, so a box holding only spaces counts as empty, and with forward slashes, so a path that
// SetTruthPath wrote with native separators still compares equal to m_truthRead.
QString PathIn(const QLineEdit* box) { return QDir::fromNativeSeparators(box->text().trimmed()); }

}  // namespace

CTruthDlg::CTruthDlg(const vora::DisparityImage& estimate, QWidget* parent) : QDialog(parent), m_estimate(estimate) {
  setWindowTitle(msg::Text(msg::kTruthDialogTitle));
  auto* form = new QFormLayout;
  m_truthPath = AddPathRow(this, form, msg::kTruthLabel, msg::kChooseTruth, msg::kTruthFilter, nullptr, kTruthFolder);
  // editingFinished comes on Enter or when the box loses focus, so a half-typed path starts no
  // read.
  connect(m_truthPath, &QLineEdit::editingFinished, this, [this] { ReadTruth(); });
  connect(m_truthPath, &QLineEdit::textEdited, this, [this] { HideProblem(); });
  m_scale = new QDoubleSpinBox(this);
  // No default: the factor is the file's, and a guess would give plausible but wrong measures, so the
  // box starts at its blank minimum and OK asks for it, as vora-cli asks for --gt-scale.
  m_scale->setRange(0.0, 1000.0);
  // The box rounds to these decimals: 0.0004 becomes 0 and counts as unset, and 0.001 is the
  // smallest scale Problem() takes.
  m_scale->setDecimals(3);
  m_scale->setSpecialValueText(msg::Text(msg::kScaleUnset));
  m_scale->setValue(0.0);
  m_scaleLabel = new QLabel(msg::Text(msg::kScaleLabel), this);
  m_scaleLabel->setBuddy(m_scale);
  form->addRow(m_scaleLabel, m_scale);
  m_maskPath = AddPathRow(this, form, msg::kMaskLabel, msg::kChooseMask, msg::kMaskFilter, nullptr, kMaskFolder);
  // A refusal stands until the input it was about changes.
  connect(m_maskPath, &QLineEdit::textChanged, this, [this] {
    HideProblem();
    // An earlier path's read answers nothing now, nor OK pressed for it.
    m_maskProbe = 0;
    m_maskFresh = false;
    m_acceptPending = false;
  });
  connect(m_scale, &QDoubleSpinBox::valueChanged, this, [this] { HideProblem(); });
  m_info = new QLabel(msg::Text(msg::kTruthNothing), this);
  form->addRow(QString(), m_info);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  m_problem = AddProblemLine(this, layout);
  m_ok = AddOkCancel(this, layout);
  // The window follows its layout's size hint, growing and shrinking as the scale row and the
  // refusal line come and go.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_scale->hide();
  m_scaleLabel->hide();
}

CTruthDlg::~CTruthDlg() = default;

// The constructor connects its handlers before it creates the line, hence the null test.
void CTruthDlg::HideProblem() {
  if (m_problem != nullptr) m_problem->hide();
}

// setText does not emit editingFinished, so the read is started here.
void CTruthDlg::SetTruthPath(const QString& path) {
  m_truthPath->setText(QDir::toNativeSeparators(path));
  ReadTruth();
}

void CTruthDlg::SetMaskPath(const QString& path) { m_maskPath->setText(QDir::toNativeSeparators(path)); }

// One press of OK may run this twice. The first pass starts the reads and leaves m_acceptPending
// set; the read that ends last calls it again, and that pass finds the truth's path unchanged and
// the mask fresh, so it goes on to the checks.
void CTruthDlg::accept() {
  ReadTruth();
  if (m_maskProbe == 0 && !m_maskFresh) ReadMask();
  if (Probing()) {
    m_acceptPending = true;
    return;
  }
  m_acceptPending = false;
  // Spent before the checks: after a refusal the next OK must read the mask again, as Problem()
  // may have moved the image out of m_maskOutcome.
  m_maskFresh = false;
  const QString problem = Problem();
  if (!problem.isEmpty()) {
    m_problem->setText(problem);
    m_problem->show();
    return;
  }
  QDialog::accept();
}

void CTruthDlg::done(int result) {
  m_acceptPending = false;  // closed: a read that ends later accepts nothing
  QDialog::done(result);
}

void CTruthDlg::ReadTruth() {
  const QString path = PathIn(m_truthPath);
  // An unchanged path keeps its outcome, a failed read included.
  if (path == m_truthRead) return;
  m_truthRead = path;
  m_read = {};
  // Zero means no read is running; it also makes TruthRead drop the answer to an earlier path,
  // whose ticket no longer matches.
  m_truthProbe = 0;
  m_acceptPending = false;  // OK pressed for the earlier pick is not taken for this one
  if (!path.isEmpty())
    m_truthProbe = m_probes.Start(path, LoadTruthFile,
                                  [this](FileProbes::Ticket ticket, TruthOutcome read) { TruthRead(ticket, std::move(read)); });
  m_problem->hide();
  ShowTruth();
}

void CTruthDlg::TruthRead(FileProbes::Ticket ticket, TruthOutcome read) {
  if (ticket != m_truthProbe) return;  // a newer pick took the box
  m_truthProbe = 0;
  m_read = std::move(read);
  ShowTruth();
  // While the mask is still being read, the pending OK is left to MaskRead.
  if (!Probing() && m_acceptPending) accept();
}

void CTruthDlg::ReadMask() {
  m_maskRead = PathIn(m_maskPath);
  m_maskOutcome = {};
  m_maskProbe = 0;
  // No mask is a complete answer in itself, so an empty path is fresh without a read.
  m_maskFresh = m_maskRead.isEmpty();
  if (m_maskFresh) return;
  // Runs on a worker, so it captures nothing of the dialog and returns the error along with the
  // image.
  auto read = [](const QString& path) {
    MaskOutcome outcome;
    outcome.image = LoadMaskFile(path, &outcome.error);
    return outcome;
  };
  m_maskProbe = m_probes.Start(m_maskRead, read,
                               [this](FileProbes::Ticket ticket, MaskOutcome mask) { MaskRead(ticket, std::move(mask)); });
}

void CTruthDlg::MaskRead(FileProbes::Ticket ticket, MaskOutcome read) {
  if (ticket != m_maskProbe) return;  // the box has changed since
  m_maskProbe = 0;
  m_maskOutcome = std::move(read);
  // Set for a failed read too: otherwise the accept() below would start the same read again,
  // without end.
  m_maskFresh = true;
  if (!Probing() && m_acceptPending) accept();
}

void CTruthDlg::ShowTruth() {
  // ReadTruth clears m_read first, so the scale row stays hidden while a new file is read.
  const bool grey = m_read.greyLevels.has_value();
  m_scale->setVisible(grey);
  m_scaleLabel->setVisible(grey);
  if (m_truthProbe != 0)
    m_info->setText(msg::Text(msg::kTruthReading));
  else if (m_read.disparities)
    m_info->setText(msg::Text(msg::kTruthDisparities).arg(m_read.disparities->columns).arg(m_read.disparities->rows));
  else if (grey)
    m_info->setText(msg::Text(msg::kTruthGreyLevels).arg(m_read.greyLevels->columns).arg(m_read.greyLevels->rows));
  else
    m_info->setText(m_truthRead.isEmpty() ? msg::Text(msg::kTruthNothing) : m_read.error);
}

// Besides finding the first refusal, this fills m_truth and m_mask, which count only once it
// returns an empty string.
QString CTruthDlg::Problem() {
  if (m_truthRead.isEmpty()) return msg::Text(msg::kPickTruth);
  if (!m_read.error.isEmpty()) return m_read.error;
  if (m_read.greyLevels && m_scale->value() <= 0) {
    m_scale->setFocus();
    return msg::Text(msg::kGiveScale);
  }
  // The scale is above 0 here for grey levels: a grey of 64 at scale 4 gives disparity 16.
  m_truth = m_read.disparities ? *m_read.disparities : vora::GroundTruthFromGrey(*m_read.greyLevels, m_scale->value());
  // A mask kept by an earlier, refused OK must not outlast the emptying of its box.
  m_mask.reset();
  if (!m_maskRead.isEmpty()) {
    if (!m_maskOutcome.image) return m_maskOutcome.error;
    m_mask = std::move(m_maskOutcome.image);
  }
  const vora::Status check = vora::CheckEvaluation(m_estimate, m_truth, mask());
  if (!check) return msg::Text(msg::kCannotCompare).arg(QString::fromStdString(check.error().message));
  return {};
}
