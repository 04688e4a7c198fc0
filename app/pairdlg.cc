// SPDX-License-Identifier: Apache-2.0
#include "app/pairdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/dialog_rows.h"
#include "app/matcher_options.h"
#include "app/messages.h"
#include "app/recent_pairs.h"
#include "app/stereo_run.h"
#include "imaging/match_presets.h"
#include "imaging/stereo.h"

namespace {

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.append(url.toLocalFile());
  return files;
}

QString SideName(int side) { return msg::Text(side == CPairDlg::kRight ? msg::kRightSide : msg::kLeftSide); }

constexpr char kMethodKey[] = "PairDialog/Method";
// The presets in the order of the preset box, after its first entry (none).
std::optional<vora::MatchPreset> PresetAt(int index) {
  if (index == 1) return vora::MatchPreset::kFast;
  if (index == 2) return vora::MatchPreset::kAccurate;
  return std::nullopt;
}
constexpr char kPresetKey[] = "PairDialog/Preset";

// An image as the preview takes it: its own, or its plane of a pair's store copied into `copy` (the
// preview makes copies of what it shows in any case; the store stays as the run will use it).
const vora::GreyImage& ImageOf(const LoadedImage& loaded, vora::GreyImage& copy) {
  if (!loaded.pair) return loaded.image;
  copy = vora::GreyImage(loaded.rows(), loaded.columns());
  std::ranges::copy(loaded.pixels(), copy.values.begin());
  return copy;
}

}  // namespace

CPairDlg::CPairDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(msg::Text(msg::kPairDialogTitle));
  setAcceptDrops(true);

  auto* form = new QFormLayout;
  for (int side : {kRight, kLeft}) {
    Side& s = m_sides[std::size_t(side)];
    s.path = AddPathRow(this, form, side == kRight ? msg::kRightImageLabel : msg::kLeftImageLabel,
                        side == kRight ? msg::kChooseRightImage : msg::kChooseLeftImage, msg::kImageFileFilter,
                        &s.browse, kImageFolder);
    s.path->installEventFilter(this);
    connect(s.path, &QLineEdit::editingFinished, this, [this, side] { ReadSide(side); });
    connect(s.path, &QLineEdit::textEdited, this, [this] {
      if (m_problem != nullptr) m_problem->hide();
    });
  }

  m_info = new QLabel(this);
  m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* infoRow = new QHBoxLayout;
  infoRow->addWidget(m_info, 1);
  form->addRow(QString(), infoRow);

  m_blockSize = new QSpinBox(this);
  m_blockSize->setRange(1, vora::kMaxImageSide);
  m_blockSize->setValue(16);
  m_range = new QSpinBox(this);
  m_range->setRange(1, vora::kMaxSearchRange);
  m_range->setValue(32);
  m_reference = new QComboBox(this);
  m_reference->addItem(msg::Text(msg::kReferenceRight));
  m_reference->addItem(msg::Text(msg::kReferenceLeft));
  m_method = RememberedChoices(this, {msg::kMethodBlock, msg::kMethodSgm}, kMethodKey);
  m_preset = RememberedChoices(this, {msg::kPresetNone, msg::kPresetFast, msg::kPresetAccurate}, kPresetKey);
  AddLabelledRows(this, form,
                  {{msg::kBlockSizeLabel, m_blockSize},
                   {msg::kSearchRangeLabel, m_range},
                   {msg::kReferenceLabel, m_reference},
                   {msg::kMethodLabel, m_method},
                   {msg::kPresetLabel, m_preset}});
  m_moreButton = new QPushButton(msg::Text(msg::kMoreOptions), this);
  m_moreButton->setCheckable(true);
  m_moreButton->setAutoDefault(false);
  form->addRow(QString(), m_moreButton);
  m_more = new CMatcherOptions(this);
  form->addRow(m_more);
  m_more->setVisible(false);
  connect(m_moreButton, &QPushButton::toggled, m_more, &QWidget::setVisible);
  connect(m_method, &QComboBox::currentIndexChanged, this, [this] { ShowMethod(); });
  // A preset of the block method brings its block size, which the box then shows (and a change wins).
  connect(m_preset, &QComboBox::currentIndexChanged, this, [this] {
    if (const std::optional<vora::MatchPreset> preset = PresetAt(m_preset->currentIndex());
        preset && vora::PresetMethod(*preset) == vora::MatchMethod::kBlock) {
      m_blockSize->setValue(vora::WithPreset({}, *preset).blockSize);
    }
    ShowMethod();
  });
  ShowMethod();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  m_problem = AddProblemLine(this, layout);
  // A refusal stands until the input it was about changes.
  for (QSpinBox* box : {m_blockSize, m_range})
    connect(box, &QSpinBox::valueChanged, m_problem, &QWidget::hide);
  for (QComboBox* box : {m_reference, m_method, m_preset})
    connect(box, &QComboBox::currentIndexChanged, m_problem, &QWidget::hide);
  m_more->OnChange([this] {
    m_problem->hide();
    ShowMethod();  // what is enabled, and what 默认 stands for, follow the choices
  });
  connect(m_range, &QSpinBox::valueChanged, this, [this] { ShowMethod(); });
  m_ok = AddOkCancel(this, layout);
  // Made last, so that it comes last in the keyboard's order and the Tab key goes from the images straight
  // to the parameters; shown beside the line that tells the picked files.
  m_swap = new QPushButton(msg::Text(msg::kSwapImages), this);
  m_swap->setAutoDefault(false);
  connect(m_swap, &QPushButton::clicked, this, [this] { SwapImages(); });
  infoRow->addWidget(m_swap);
  m_previewButton = new QPushButton(msg::Text(msg::kPreviewPair), this);
  m_previewButton->setAutoDefault(false);
  connect(m_previewButton, &QPushButton::clicked, this, [this] { OpenPreview(); });
  infoRow->addWidget(m_previewButton);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ShowInfo();
}

CPairDlg::~CPairDlg() = default;

void CPairDlg::SetPaths(const QString& right, const QString& left) {
  m_sides[kRight].path->setText(QDir::toNativeSeparators(right));
  m_sides[kLeft].path->setText(QDir::toNativeSeparators(left));
  ReadSides();
}

void CPairDlg::SwapImages() {
  // The files as read go with their paths: nothing is read again.
  Side& right = m_sides[kRight];
  Side& left = m_sides[kLeft];
  const QString rightText = right.path->text();
  right.path->setText(left.path->text());
  left.path->setText(rightText);
  std::swap(right.readPath, left.readPath);
  std::swap(right.outcome, left.outcome);
  std::swap(right.probe, left.probe);  // a read still running follows its path
  m_acceptPending = false;
  m_previewPending = false;
  m_problem->hide();
  ShowInfo();
}

bool CPairDlg::Probing() const {
  return m_sides[kRight].probe != 0 || m_sides[kLeft].probe != 0 || m_offerProbe != 0;
}

void CPairDlg::OpenPreview() {
  ReadSides();
  if (Probing()) {
    m_previewPending = true;
    return;
  }
  m_previewPending = false;
  const QString problem = ImagesProblem();
  if (!problem.isEmpty()) {
    Refuse(problem);
    return;
  }
  if (m_preview == nullptr) {
    // A window of its own that the modal dialog does not block, closed with the dialog.
    m_preview = new CPairPreview(this);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
  }
  vora::GreyImage copies[2];
  m_preview->SetImages(ImageOf(*m_sides[kLeft].outcome.loaded, copies[0]),
                       ImageOf(*m_sides[kRight].outcome.loaded, copies[1]));
  m_preview->show();
  m_preview->raise();
  m_preview->activateWindow();
}

void CPairDlg::OfferLastPair() {
  const QSettings settings;
  RecentPair last;
  last.blockSize = settings.value(QStringLiteral("Pair/blockSize"), m_blockSize->value()).toInt();
  last.range = settings.value(QStringLiteral("Pair/range"), m_range->value()).toInt();
  last.leftReference = settings.value(QStringLiteral("Pair/leftReference"), false).toBool();
  OfferPair(last);
  const QString right = settings.value(QStringLiteral("Pair/right")).toString();
  const QString left = settings.value(QStringLiteral("Pair/left")).toString();
  if (right.isEmpty() || left.isEmpty()) return;
  // Files that have gone are not offered: the dialog would open on a refusal. Asked on a worker, as a
  // look at a file on a mount that hangs hangs with it.
  auto bothThere = [left](const QString& path) { return QFileInfo::exists(path) && QFileInfo::exists(left); };
  m_offerProbe = m_probes.Start(right, bothThere, [this, right, left](FileProbes::Ticket ticket, bool there) {
    if (ticket != m_offerProbe) return;  // a pick of the user's came first
    m_offerProbe = 0;
    if (there && m_sides[kRight].path->text().isEmpty() && m_sides[kLeft].path->text().isEmpty()) {
      const bool accept = m_acceptPending;
      const bool preview = m_previewPending;
      SetPaths(right, left);
      m_acceptPending = accept;  // pressed for this offer, which the user was waiting for
      m_previewPending = preview;
    }
    ReadsEnded();
  });
}

void CPairDlg::OfferPair(const RecentPair& pair) {
  m_blockSize->setValue(pair.blockSize);
  m_range->setValue(pair.range);
  m_reference->setCurrentIndex(pair.leftReference ? 1 : 0);
  if (!pair.right.isEmpty() || !pair.left.isEmpty()) SetPaths(pair.right, pair.left);
}

RecentPair CPairDlg::Chosen() const {
  return {m_sides[kRight].readPath, m_sides[kLeft].readPath, m_blockSize->value(), m_range->value(),
          m_reference->currentIndex() == 1};
}

void CPairDlg::RememberChoice() const {
  QSettings settings;
  settings.setValue(QStringLiteral("Pair/right"), m_sides[kRight].readPath);
  settings.setValue(QStringLiteral("Pair/left"), m_sides[kLeft].readPath);
  settings.setValue(QStringLiteral("Pair/blockSize"), m_blockSize->value());
  settings.setValue(QStringLiteral("Pair/range"), m_range->value());
  settings.setValue(QStringLiteral("Pair/leftReference"), m_reference->currentIndex() == 1);
}

PairChoice CPairDlg::TakeChoice() {
  PairChoice choice;
  choice.rightPath = m_sides[kRight].readPath;
  choice.leftPath = m_sides[kLeft].readPath;
  std::optional<LoadedImage>& right = m_sides[kRight].outcome.loaded;
  std::optional<LoadedImage>& left = m_sides[kLeft].outcome.loaded;
  if (right && left && right->pair && right->pair == left->pair) {
    // Read together: the store goes to the run as it is, its planes exchanged if the sides were.
    vora::ImageStore& store = *right->pair;
    if (right->plane != vora::ImageStore::kRight) std::ranges::swap_ranges(store.right(), store.left());
    choice.store = std::make_unique<vora::ImageStore>(std::move(store));
    right.reset();
    left.reset();
  }
  for (auto [loaded, image] : {std::pair{&right, &choice.right}, std::pair{&left, &choice.left}}) {
    if (!*loaded) continue;
    (*loaded)->Detach();
    *image = std::move((*loaded)->image);
  }
  choice.blockSize = m_blockSize->value();
  choice.range = m_range->value();
  choice.leftReference = m_reference->currentIndex() == 1;
  choice.matcher = Matcher();
  return choice;
}

vora::StereoOptions CPairDlg::Base() const {
  vora::StereoOptions options;
  options.range = m_range->value();
  options.reference = m_reference->currentIndex() == 1 ? vora::ReferenceSide::kLeft : vora::ReferenceSide::kRight;
  // A preset sets the method; without one the method box does.
  if (const std::optional<vora::MatchPreset> preset = PresetAt(m_preset->currentIndex())) {
    options = vora::WithPreset(options, *preset);
  } else if (m_method->currentIndex() == 1) {
    options.method = vora::MatchMethod::kSgm;
  }
  return options;
}

vora::StereoOptions CPairDlg::Matcher() const { return m_more->Apply(Base()); }

QComboBox* CPairDlg::costBox() const { return m_more->costBox(); }
QComboBox* CPairDlg::leftRightBox() const { return m_more->leftRightBox(); }
QCheckBox* CPairDlg::fillBox() const { return m_more->fillBox(); }

void CPairDlg::ShowMethod() {
  const std::optional<vora::MatchPreset> preset = PresetAt(m_preset->currentIndex());
  m_method->setEnabled(!preset);
  if (preset) m_method->setCurrentIndex(vora::PresetMethod(*preset) == vora::MatchMethod::kBlock ? 0 : 1);
  m_blockSize->setEnabled(m_method->currentIndex() == 0);
  m_more->Show(Base());
}

void CPairDlg::RememberMatcher() const {
  QSettings settings;
  settings.setValue(QString::fromLatin1(kMethodKey), m_method->currentIndex());
  settings.setValue(QString::fromLatin1(kPresetKey), m_preset->currentIndex());
  m_more->Remember();
}

void CPairDlg::accept() {
  ReadSides();
  if (Probing()) {
    m_acceptPending = true;
    return;
  }
  m_acceptPending = false;
  const QString problem = Problem();
  if (!problem.isEmpty()) {
    Refuse(problem);
    return;
  }
  RememberMatcher();
  QDialog::accept();
}

void CPairDlg::done(int result) {
  // Closed: a read that ends later shows nothing and accepts nothing.
  m_acceptPending = false;
  m_previewPending = false;
  QDialog::done(result);
}

bool CPairDlg::eventFilter(QObject* watched, QEvent* event) {
  // A path box takes a dropped file as its path (Qt's own would insert the file's URL as text); two
  // files dropped on either box fill both, as a drop on the dialog does.
  for (int side : {kRight, kLeft}) {
    if (watched != m_sides[std::size_t(side)].path) continue;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (LocalFiles(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(drop->mimeData());
      if (files.isEmpty()) return false;
      drop->acceptProposedAction();
      if (files.size() >= 2) {
        SetPaths(files[0], files[1]);
      } else {
        m_sides[std::size_t(side)].path->setText(QDir::toNativeSeparators(files[0]));
        ReadSide(side);
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool CPairDlg::NeedsReading(int side) const {
  const Side& s = m_sides[std::size_t(side)];
  const QString path = QDir::fromNativeSeparators(s.path->text().trimmed());
  return path != s.readPath || (s.probe == 0 && !s.outcome.loaded && s.outcome.error.isEmpty() && !path.isEmpty());
}

void CPairDlg::StartRead(int side, const QString& path, std::shared_ptr<vora::imageio::PairStore> pair) {
  Side& s = m_sides[std::size_t(side)];
  s.readPath = path;
  s.outcome = {};
  s.probe = 0;
  // OK or 预览… pressed for the earlier pick is not taken for this one, nor is the last pair offered.
  m_acceptPending = false;
  m_previewPending = false;
  m_offerProbe = 0;
  if (path.isEmpty()) return;
  const auto done = [this](FileProbes::Ticket ticket, LoadOutcome outcome) { SideRead(ticket, std::move(outcome)); };
  if (pair) {
    const vora::ImageStore::Plane plane = side == kRight ? vora::ImageStore::kRight : vora::ImageStore::kLeft;
    s.probe = m_probes.Start(
        path, [pair, plane](const QString& file) { return LoadImageFile(file, *pair, plane); }, done);
  } else {
    s.probe = m_probes.Start(path, [](const QString& file) { return LoadImageFile(file); }, done);
  }
}

void CPairDlg::ReadSide(int side) {
  if (!NeedsReading(side)) return;
  StartRead(side, QDir::fromNativeSeparators(m_sides[std::size_t(side)].path->text().trimmed()), nullptr);
  // The other image has no partner in a store they shared any more: it takes its pixels with it.
  if (std::optional<LoadedImage>& other = m_sides[std::size_t(1 - side)].outcome.loaded) other->Detach();
  m_problem->hide();
  ShowInfo();
}

void CPairDlg::ReadSides() {
  const QString paths[] = {QDir::fromNativeSeparators(m_sides[kRight].path->text().trimmed()),
                           QDir::fromNativeSeparators(m_sides[kLeft].path->text().trimmed())};
  if (!NeedsReading(kRight) || !NeedsReading(kLeft) || paths[0].isEmpty() || paths[1].isEmpty()) {
    ReadSide(kRight);
    ReadSide(kLeft);
    return;
  }
  // Each on its worker, both decoded into the one store the run will take.
  const auto pair = std::make_shared<vora::imageio::PairStore>();
  StartRead(kRight, paths[0], pair);
  StartRead(kLeft, paths[1], pair);
  m_problem->hide();
  ShowInfo();
}

void CPairDlg::SideRead(FileProbes::Ticket ticket, LoadOutcome outcome) {
  Side* read = nullptr;
  for (Side& s : m_sides)
    if (s.probe == ticket) read = &s;
  if (read == nullptr) return;  // a newer pick took the box
  read->probe = 0;
  read->outcome = std::move(outcome);
  ShowInfo();
  ReadsEnded();
}

void CPairDlg::ReadsEnded() {
  if (Probing()) return;
  if (m_acceptPending) accept();
  if (m_previewPending) OpenPreview();
}

void CPairDlg::ShowInfo() {
  QStringList parts;
  for (int side : {kRight, kLeft}) {
    const Side& s = m_sides[std::size_t(side)];
    if (s.readPath.isEmpty())
      parts << msg::Text(msg::kNothingPicked).arg(SideName(side));
    else if (s.probe != 0)
      parts << msg::Text(msg::kReadingImage).arg(SideName(side));
    else if (!s.outcome.loaded)
      parts << msg::Text(msg::kUnreadable).arg(SideName(side));
    else
      parts << msg::Text(msg::kPickedImage)
                   .arg(SideName(side))
                   .arg(s.outcome.loaded->columns())
                   .arg(s.outcome.loaded->rows())
                   .arg(s.outcome.loaded->format);
  }
  QStringList lines = {parts.join(QStringLiteral("　　"))};
  for (const Side& s : m_sides)
    if (s.outcome.loaded) lines << s.outcome.warnings;
  m_info->setText(lines.join(QLatin1Char('\n')));
}

void CPairDlg::Refuse(const QString& text) {
  m_problem->setText(text);
  m_problem->show();
}

QString CPairDlg::ImagesProblem() {
  const Side& right = m_sides[kRight];
  const Side& left = m_sides[kLeft];
  if (right.readPath.isEmpty() || left.readPath.isEmpty()) return msg::Text(msg::kPickBothImages);
  for (const Side* s : {&right, &left}) {
    if (!s->outcome.loaded) {
      s->path->setFocus();
      s->path->selectAll();
      return s->outcome.error;
    }
  }
  const LoadedImage& r = *right.outcome.loaded;
  const LoadedImage& l = *left.outcome.loaded;
  if (r.rows() != l.rows() || r.columns() != l.columns())
    return msg::Text(msg::kSizesDiffer).arg(r.columns()).arg(r.rows()).arg(l.columns()).arg(l.rows());
  return {};
}

QString CPairDlg::Problem() {
  if (QString images = ImagesProblem(); !images.isEmpty()) return images;
  const LoadedImage& r = *m_sides[kRight].outcome.loaded;
  const QString parameters = StereoParameterProblem(r.rows(), r.columns(), m_blockSize->value(), m_range->value(),
                                                    m_reference->currentIndex() == 1, Matcher());
  if (!parameters.isEmpty()) return parameters;
  vora::StereoOptions options = Matcher();
  options.blockSize = m_blockSize->value();
  return MemoryLimitProblem(r.rows(), r.columns(), options, m_more->MemoryLimit());
}
