// SPDX-License-Identifier: Apache-2.0
#include "app/matcher_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSettings>
#include <QSpinBox>
#include <cmath>
#include <optional>

#include "app/dialog_rows.h"
#include "app/messages.h"
#include "imaging/match_presets.h"

namespace {

using vora::CensusWindow;
using vora::MatchCost;
using vora::MatchMethod;

// A double, so that a limit with a fraction multiplies without truncation: 1.5 GiB gives
// 1610612736 bytes.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr int kNoUpperEnd = 1000000;  // a spin box's top for the options that have none

// The settings under which each choice is remembered.
constexpr char kMinDisparityKey[] = "PairDialog/MinDisparity";
constexpr char kCostKey[] = "PairDialog/Cost";
constexpr char kSobelCapKey[] = "PairDialog/SobelCap";
constexpr char kCensusKey[] = "PairDialog/Census";
constexpr char kRefineBlocksKey[] = "PairDialog/RefineBlocks";
constexpr char kP1Key[] = "PairDialog/P1";
constexpr char kP2Key[] = "PairDialog/P2";
constexpr char kAdaptiveP2Key[] = "PairDialog/AdaptiveP2";
constexpr char kPathsKey[] = "PairDialog/Paths";
constexpr char kUniquenessKey[] = "PairDialog/Uniqueness";
constexpr char kSubPixelKey[] = "PairDialog/SubPixel";
constexpr char kLeftRightKey[] = "PairDialog/LeftRight";
constexpr char kToleranceKey[] = "PairDialog/LeftRightTolerance";
constexpr char kMedianKey[] = "PairDialog/Median";
constexpr char kSpeckleSizeKey[] = "PairDialog/SpeckleSize";
constexpr char kSpeckleRangeKey[] = "PairDialog/SpeckleRange";
constexpr char kFillKey[] = "PairDialog/Fill";
constexpr char kMemoryLimitKey[] = "PairDialog/MemoryLimitGiB";

// These three tables give the order of the combo boxes' entries, shifted by one because entry 0 is
// 默认: entry 2 of the cost box is kCosts[1], kSobel. Remember stores the entry's index and not its
// name, so reordering a table changes what saved settings mean.
constexpr MatchCost kCosts[] = {MatchCost::kSad, MatchCost::kSobel, MatchCost::kCensus};
constexpr CensusWindow kCensusWindows[] = {CensusWindow::k5x5, CensusWindow::k9x7};
constexpr int kPaths[] = {8, 5};

// The length is passed along because a string_view need not end in a zero.
QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// A spin box of low..high showing `fallback` unless the settings remember another value under `key`.
QSpinBox* Spin(QWidget* parent, int low, int high, int fallback, const char* key) {
  // The range comes before the value: QSpinBox clamps a value to the range in force, which starts
  // as 0 to 99. A remembered number outside low..high is therefore pulled to the nearer end.
  auto* box = new QSpinBox(parent);
  box->setRange(low, high);
  box->setValue(QSettings().value(QString::fromLatin1(key), fallback).toInt());
  // Remember finds the boxes by type and reads this property to learn where to store each one.
  box->setProperty("key", QString::fromLatin1(key));
  return box;
}

// A spin box of low..high below which one more step reads 默认: the option left to the method.
QSpinBox* OptionalSpin(QWidget* parent, int low, int high, const char* key) {
  // low - 1 is both the range's minimum and the fallback, so a box without a remembered value
  // starts at 默认. For 0..99 the box runs from -1 to 99, and -1 shows the text. The marker is saved
  // as a plain number: if low later moves down, an old marker reads as a chosen value.
  QSpinBox* box = Spin(parent, low - 1, high, low - 1, key);
  box->setSpecialValueText(msg::Text(msg::kByDefault));
  return box;
}

// Meant for boxes from OptionalSpin. On a plain Spin box the lowest real value would be taken for
// no choice, which is why Apply reads the Sobel cap and the tolerance directly.
std::optional<int> Given(const QSpinBox* box) {
  if (box->value() == box->minimum()) return std::nullopt;
  return box->value();
}

// SwitchOf depends on this order of entries: 0 leaves the option open, 1 is on, 2 is off.
QComboBox* Switch(QWidget* parent, const char* key) {
  QComboBox* box = RememberedChoices(parent, {msg::kByDefault, msg::kSwitchOn, msg::kSwitchOff}, key);
  box->setProperty("key", QString::fromLatin1(key));
  return box;
}

std::optional<bool> SwitchOf(const QComboBox* box) {
  if (box->currentIndex() == 0) return std::nullopt;
  return box->currentIndex() == 1;
}

// 默认, then `names`.
QComboBox* Named(QWidget* parent, const QStringList& names, const char* key) {
  QComboBox* box = RememberedChoices(parent, QStringList{msg::Text(msg::kByDefault)} + names, key);
  box->setProperty("key", QString::fromLatin1(key));
  return box;
}

// Two states with no 默认 among them, and unchecked when nothing is remembered.
QCheckBox* Check(QWidget* parent, const char* text, const char* key) {
  auto* box = new QCheckBox(msg::Text(text), parent);
  box->setChecked(QSettings().value(QString::fromLatin1(key), false).toBool());
  box->setProperty("key", QString::fromLatin1(key));
  return box;
}

QString DefaultText(const QString& value) { return msg::Text(msg::kByDefaultValue).arg(value); }
QString DefaultText(int value) { return DefaultText(QString::number(value)); }
// Text must arrive here as a QString: a bare const char* would convert to bool and pick this
// overload, which shows on or off instead of the text.
QString DefaultText(bool on) { return DefaultText(msg::Text(on ? msg::kSwitchOn : msg::kSwitchOff)); }

// A group box and its rows; the rows are the group's layout unless `own` is false.
QGroupBox* Group(QWidget* parent, const char* title, QFormLayout** form, bool own = true) {
  // Without `own` the form is created with no parent, and the caller has to place it in a layout
  // that ends up on the group.
  auto* group = new QGroupBox(msg::Text(title), parent);
  *form = own ? new QFormLayout(group) : new QFormLayout;
  return group;
}

}  // namespace

// Builds the boxes with their remembered values. The entries for 默认 carry no value yet; Show adds
// it once the base options are known. Every box is a descendant of this widget, which lets
// Remember and OnChange find them with findChildren.
CMatcherOptions::CMatcherOptions(QWidget* parent) : QWidget(parent) {
  QFormLayout* costRows = nullptr;
  QFormLayout* sgmRows = nullptr;
  QFormLayout* checkRows = nullptr;
  QGroupBox* costGroup = Group(this, msg::kCostGroup, &costRows);
  QGroupBox* sgmGroup = Group(this, msg::kSgmGroup, &sgmRows);
  QGroupBox* checkGroup = Group(this, msg::kChecksGroup, &checkRows, false);
  m_sgmGroup = sgmGroup;

  // The lowest real choice is -(kMaxSearchRange - 1), so the marker for 默认 falls on
  // -kMaxSearchRange.
  m_minDisparity = OptionalSpin(costGroup, -(vora::kMaxSearchRange - 1), vora::kMaxSearchRange, kMinDisparityKey);
  QStringList costs;
  for (MatchCost cost : kCosts) costs << Latin1(vora::CostName(cost));
  m_cost = Named(costGroup, costs, kCostKey);
  m_sobelCap = Spin(costGroup, 1, vora::kMaxSobelCap, vora::kDefaultSobelCap, kSobelCapKey);
  QStringList windows;
  for (CensusWindow window : kCensusWindows) windows << Latin1(vora::CensusName(window));
  m_census = Named(costGroup, windows, kCensusKey);
  m_refineBlocks = Switch(costGroup, kRefineBlocksKey);
  AddLabelledRows(costGroup, costRows,
                  {{msg::kMinDisparityLabel, m_minDisparity},
                   {msg::kCostLabel, m_cost},
                   {msg::kSobelCapLabel, m_sobelCap},
                   {msg::kCensusLabel, m_census},
                   {msg::kRefineBlocksLabel, m_refineBlocks}});

  m_p1 = OptionalSpin(sgmGroup, 0, vora::kMaxPenalty, kP1Key);
  m_p2 = OptionalSpin(sgmGroup, 0, vora::kMaxPenalty, kP2Key);
  m_adaptiveP2 = Check(sgmGroup, msg::kAdaptiveP2, kAdaptiveP2Key);
  QStringList paths;
  for (int count : kPaths) paths << QString::number(count);
  m_paths = Named(sgmGroup, paths, kPathsKey);
  m_uniqueness = OptionalSpin(sgmGroup, 0, 99, kUniquenessKey);
  // Qt leaves the suffix out while the special text shows, so 默认 appears without a percent sign.
  m_uniqueness->setSuffix(QStringLiteral(" %"));
  m_subPixel = Switch(sgmGroup, kSubPixelKey);
  // The rows are added in two calls so that the check box, which has no label of its own, lands
  // between P2 and the paths.
  AddLabelledRows(sgmGroup, sgmRows, {{msg::kP1Label, m_p1}, {msg::kP2Label, m_p2}});
  sgmRows->addRow(QString(), m_adaptiveP2);
  AddLabelledRows(sgmGroup, sgmRows,
                  {{msg::kPathsLabel, m_paths}, {msg::kUniquenessLabel, m_uniqueness}, {msg::kSubPixelLabel, m_subPixel}});

  m_leftRight = Switch(checkGroup, kLeftRightKey);
  m_tolerance = Spin(checkGroup, 0, vora::kMaxSearchRange, vora::kDefaultLeftRightTolerance, kToleranceKey);
  m_median = Switch(checkGroup, kMedianKey);
  m_speckleSize = OptionalSpin(checkGroup, 0, kNoUpperEnd, kSpeckleSizeKey);
  m_speckleRange = OptionalSpin(checkGroup, 0, kNoUpperEnd, kSpeckleRangeKey);
  for (QSpinBox* box : {m_tolerance, m_speckleSize, m_speckleRange}) box->setSuffix(msg::Text(msg::kPixelsSuffix));
  m_fill = Check(checkGroup, msg::kFillBackground, kFillKey);
  m_memoryLimit = new QDoubleSpinBox(checkGroup);
  // The box rounds to a tenth of a GiB, so MemoryLimit returns the rounded figure even for a
  // default that is not a whole number of tenths.
  m_memoryLimit->setDecimals(1);
  // The lower end keeps the limit above zero. The upper end is 2^20 GiB, or 2^50 bytes, which both
  // a double and the 64-bit result hold exactly.
  m_memoryLimit->setRange(0.1, 1024 * 1024);
  m_memoryLimit->setSuffix(QStringLiteral(" GiB"));
  m_memoryLimit->setValue(
      QSettings().value(QString::fromLatin1(kMemoryLimitKey), double(vora::kDefaultMemoryLimit) / kGiB).toDouble());
  // Two columns, so that the dialog stays short: the left-right check and the median, then the speckle
  // filter, the fill and the memory limit.
  auto* secondRows = new QFormLayout;
  AddLabelledRows(checkGroup, checkRows,
                  {{msg::kLeftRightLabel, m_leftRight}, {msg::kToleranceLabel, m_tolerance}, {msg::kMedianLabel, m_median}});
  checkRows->addRow(QString(), m_fill);
  AddLabelledRows(checkGroup, secondRows,
                  {{msg::kSpeckleSizeLabel, m_speckleSize},
                   {msg::kSpeckleRangeLabel, m_speckleRange},
                   {msg::kMemoryLimitLabel, m_memoryLimit}});
  auto* columns = new QHBoxLayout;
  columns->addLayout(checkRows);
  columns->addSpacing(12);
  columns->addLayout(secondRows);
  // Gives the group its layout, which takes over the two forms that were created without a parent.
  checkGroup->setLayout(columns);

  // The cost and the semi-global options side by side, the checks under both.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(costGroup, 0, 0);
  grid->addWidget(sgmGroup, 0, 1);
  grid->addWidget(checkGroup, 1, 0, 1, 2);
}

// Lays the user's choices over a copy of the options passed in. An option left at 默认 keeps the
// value it came with, set or unset, so the engine can still work out its default.
vora::StereoOptions CMatcherOptions::Apply(vora::StereoOptions o) const {
  if (const auto given = Given(m_minDisparity)) o.minDisparity = *given;
  // Index 0 is 默认, hence the shift: index 3 picks kCosts[2], the census cost.
  if (m_cost->currentIndex() > 0) o.cost = kCosts[m_cost->currentIndex() - 1];
  o.sobelCap = m_sobelCap->value();
  // The block method keeps no costs beside its winner's: the semi-global group is not its.
  if (o.method == MatchMethod::kSgm) {
    if (m_census->currentIndex() > 0) o.census = kCensusWindows[m_census->currentIndex() - 1];
    if (const auto given = Given(m_p1)) o.p1 = *given;
    if (const auto given = Given(m_p2)) o.p2 = *given;
    // Unlike the fill below, this can only switch the option on; an unchecked box leaves the
    // incoming value alone.
    if (m_adaptiveP2->isChecked()) o.adaptiveP2 = true;
    if (m_paths->currentIndex() > 0) o.paths = kPaths[m_paths->currentIndex() - 1];
    if (const auto given = Given(m_uniqueness)) o.uniqueness = *given;
    if (const auto given = SwitchOf(m_subPixel)) o.subPixel = *given;
  } else if (const auto given = SwitchOf(m_refineBlocks)) {
    // Reached for methods other than semi-global matching, and then only if the switch is not at
    // 默认.
    o.refineBlocks = *given;
  }
  if (const auto given = SwitchOf(m_leftRight)) o.leftRightCheck = *given;
  // Written even while the box is disabled, since it has no state for 默认.
  o.leftRightTolerance = m_tolerance->value();
  if (const auto given = SwitchOf(m_median)) o.median = *given;
  if (const auto given = Given(m_speckleSize)) o.speckleSize = *given;
  if (const auto given = Given(m_speckleRange)) o.speckleRange = *given;
  o.fillBackground = m_fill->isChecked();
  return o;
}

// Refreshes the texts for 默认 and enables the boxes that matter for `base`. It changes texts and
// enabled states but no values or indexes, so a handler connected through OnChange may call it
// without setting itself off again.
void CMatcherOptions::Show(const vora::StereoOptions& base) {
  const vora::StereoOptions applied = Apply(base);
  const vora::StereoOptions resolved = vora::ResolvedOptions(applied);
  // What a box at 默认 stands for: the engine's default for that option, the run's other choices made
  // (P2's default follows P1, P1's the cost).
  const auto unchosen = [&](auto member) {
    // Starts from all the choices and takes back just this one. With P1 and P2 both set by hand,
    // the text for P2 shows the default that follows from the chosen P1, not the P2 typed in.
    vora::StereoOptions options = applied;
    options.*member = base.*member;
    return *(vora::ResolvedOptions(options).*member);
  };
  using O = vora::StereoOptions;
  m_minDisparity->setSpecialValueText(DefaultText(unchosen(&O::minDisparity)));
  // The cost, like the census window, the paths and the block refinement, is a plain member and
  // not an optional, so its default is read straight from `base`; `unchosen` dereferences its
  // result and could not take it.
  m_cost->setItemText(0, DefaultText(Latin1(vora::CostName(base.cost))));
  m_census->setItemText(0, DefaultText(Latin1(vora::CensusName(base.census))));
  m_p1->setSpecialValueText(DefaultText(unchosen(&O::p1)));
  m_p2->setSpecialValueText(DefaultText(unchosen(&O::p2)));
  m_paths->setItemText(0, DefaultText(base.paths));
  m_uniqueness->setSpecialValueText(DefaultText(unchosen(&O::uniqueness)));
  m_subPixel->setItemText(0, DefaultText(unchosen(&O::subPixel)));
  m_leftRight->setItemText(0, DefaultText(unchosen(&O::leftRightCheck)));
  m_median->setItemText(0, DefaultText(unchosen(&O::median)));
  m_refineBlocks->setItemText(0, DefaultText(base.refineBlocks));
  m_speckleSize->setSpecialValueText(DefaultText(unchosen(&O::speckleSize)));
  m_speckleRange->setSpecialValueText(DefaultText(unchosen(&O::speckleRange)));

  const bool sgm = base.method == MatchMethod::kSgm;
  // Disabling the group disables the boxes inside it. The census window sits in the cost group, so
  // it needs its own test of the method below.
  m_sgmGroup->setEnabled(sgm);
  // A refinement is enabled with what it refines.
  m_sobelCap->setEnabled(resolved.cost == MatchCost::kSobel);
  m_census->setEnabled(sgm && resolved.cost == MatchCost::kCensus);
  m_refineBlocks->setEnabled(!sgm);
  // The resolved value counts, not the switch: a check left at 默认 that resolves to on enables its
  // tolerance too.
  m_tolerance->setEnabled(*resolved.leftRightCheck);
  // A speckle size of 0 disables the range box; from 1 up it is enabled.
  m_speckleRange->setEnabled(*resolved.speckleSize > 0);
}

std::uint64_t CMatcherOptions::MemoryLimit() const {
  // Rounded to the nearest byte: 0.1 GiB is 107374182.4 bytes and gives 107374182.
  return static_cast<std::uint64_t>(std::llround(m_memoryLimit->value() * kGiB));
}

void CMatcherOptions::Remember() const {
  QSettings settings;
  // The search goes through the group boxes and includes disabled boxes, so choices for the other
  // method are kept. A box at 默认 saves its minimum, which brings 默认 back next time.
  for (const QSpinBox* box : findChildren<QSpinBox*>())
    settings.setValue(box->property("key").toString(), box->value());
  for (const QComboBox* box : findChildren<QComboBox*>())
    settings.setValue(box->property("key").toString(), box->currentIndex());
  for (const QCheckBox* box : findChildren<QCheckBox*>())
    settings.setValue(box->property("key").toString(), box->isChecked());
  // QDoubleSpinBox does not derive from QSpinBox, so the searches above miss this box and it is
  // saved by name.
  settings.setValue(QString::fromLatin1(kMemoryLimitKey), m_memoryLimit->value());
}

// Connects the boxes that exist now, each with its own copy of `changed`. The constructor has
// already restored the values by then, so restoring them does not call it. With `this` as context
// the connections end with the widget.
void CMatcherOptions::OnChange(const std::function<void()>& changed) {
  for (QSpinBox* box : findChildren<QSpinBox*>()) connect(box, &QSpinBox::valueChanged, this, changed);
  for (QComboBox* box : findChildren<QComboBox*>()) connect(box, &QComboBox::currentIndexChanged, this, changed);
  for (QCheckBox* box : findChildren<QCheckBox*>()) connect(box, &QCheckBox::toggled, this, changed);
  connect(m_memoryLimit, &QDoubleSpinBox::valueChanged, this, changed);
}
