// SPDX-License-Identifier: Apache-2.0
#include "app/colour_range_dlg.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_rows.h"
#include "app/messages.h"

// Lets the user set the span of disparities that the colours cover, by number or by preset. Beside
// the two numbers it tracks in m_default whether the span is the default one: typing clears the
// flag, the preset for valid disparities sets it and the one for the search range clears it.
// accept() turns the flag and the numbers into m_chosen, which stays empty unless a span of the
// user's own was accepted.
CColourRangeDlg::CColourRangeDlg(vora::ColourRange current, bool set, vora::ColourRange valid, int searchRange,
                                 QWidget* parent)
    : QDialog(parent), m_validRange(valid), m_default(!set) {
  setWindowTitle(msg::Text(msg::kColourRangeTitle));
  auto* form = new QFormLayout;
  for (auto [label, box, value] : {std::tuple{msg::kColourFrom, &m_from, current.lo},
                                   std::tuple{msg::kColourTo, &m_to, current.hi}}) {
    *box = new QDoubleSpinBox(this);
    (*box)->setRange(-1e6, 1e6);
    (*box)->setDecimals(1);
    (*box)->setValue(value);
    auto* text = new QLabel(msg::Text(label), this);
    text->setBuddy(*box);
    form->addRow(text, *box);
    // A number typed by hand is the user's own span.
    connect(*box, &QDoubleSpinBox::valueChanged, this, [this] {
      m_default = false;
      m_problem->hide();
    });
  }
  auto* presets = new QHBoxLayout;
  m_valid = new QPushButton(msg::Text(msg::kColourValid), this);
  m_search = new QPushButton(msg::Text(msg::kColourSearch), this);
  for (QPushButton* button : {m_valid, m_search}) {
    button->setAutoDefault(false);
    presets->addWidget(button);
  }
  const vora::ColourRange search = vora::SearchColourRange(searchRange);
  auto show = [this](vora::ColourRange span, bool isDefault) {
    m_from->setValue(span.lo);
    m_to->setValue(span.hi);
    // Set last, because a setValue that changes a number runs the handler above, which clears the
    // flag.
    m_default = isDefault;
  };
  connect(m_valid, &QPushButton::clicked, this, [this, show] { show(m_validRange, true); });
  connect(m_search, &QPushButton::clicked, this, [show, search] { show(search, false); });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(presets);
  m_problem = AddProblemLine(this, layout);
  m_ok = AddOkCancel(this, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_default = !set;
}

void CColourRangeDlg::accept() {
  // Equal ends are refused as well: 10 to 10 spans nothing.
  if (!(m_to->value() > m_from->value())) {
    m_problem->setText(msg::Text(msg::kColourRangeEmpty));
    m_problem->show();
    return;
  }
  // For the default the numbers in the boxes are left out, so the caller can tell it from the same
  // span typed by hand.
  m_chosen = m_default ? std::nullopt : std::optional(vora::ColourRange{m_from->value(), m_to->value()});
  QDialog::accept();
}
