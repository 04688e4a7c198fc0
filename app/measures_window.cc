// SPDX-License-Identifier: Apache-2.0
#include "app/measures_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <vector>

#include "app/framework/application.h"
#include "app/framework/prompts.h"
#include "app/dialog_rows.h"
#include "app/image_files.h"
#include "app/messages.h"
#include "imageio/measure_text.h"
#include "imaging/colour_map.h"
#include "imaging/evaluate.h"

namespace {

// The largest size the error map is shown at; larger maps are shown scaled down (the saved file is whole).
constexpr QSize kShownMap{720, 480};

// "[1/16, 1/8)", "[16, ∞)": the normalised errors of a bin.
QString BinText(const vora::ErrorBin& bin) {
  auto bound = [](double v) {
    if (std::isinf(v)) return QStringLiteral("∞");
    if (v > 0 && v < 1) return QStringLiteral("1/%1").arg(std::lround(1 / v));
    return QString::number(v);
  };
  return QStringLiteral("[%1, %2)").arg(bound(bin.lower), bound(bin.upper));
}

QWidget* ColourKey(QWidget* parent) {
  auto* key = new QWidget(parent);
  auto* grid = new QGridLayout(key);
  grid->setContentsMargins(0, 0, 0, 0);
  int column = 0;
  for (const vora::ErrorBin& bin : vora::ErrorMapKey()) {
    auto* swatch = new QLabel(key);
    swatch->setFixedSize(28, 14);
    swatch->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); border: 1px solid #404040;")
                              .arg(bin.colour.red)
                              .arg(bin.colour.green)
                              .arg(bin.colour.blue));
    auto* text = new QLabel(BinText(bin), key);
    grid->addWidget(swatch, 0, column, Qt::AlignHCenter);
    grid->addWidget(text, 1, column, Qt::AlignHCenter);
    ++column;
  }
  return key;
}

}  // namespace

CMeasuresWindow::CMeasuresWindow(const vora::Measures& measures, vora::RgbImage errorMap, const QString& truthPath,
                                 QWidget* parent, const QString& documentTitle)
    : QDialog(parent), m_errorMap(std::move(errorMap)) {
  const QString truthName = QFileInfo(truthPath).fileName();
  setWindowTitle(documentTitle.isEmpty() ? msg::Text(msg::kMeasuresTitle).arg(truthName)
                                         : msg::Text(msg::kMeasuresTitleOfDocument).arg(documentTitle, truthName));
  setAttribute(Qt::WA_DeleteOnClose);

  // The sets as estimated, then as filled from the background (the dense figures).
  std::vector<const vora::SetMeasures*> sets = {&measures.all};
  QStringList headers = {msg::Text(msg::kMeasureColumnAll)};
  if (measures.nonocc) {
    sets.push_back(&*measures.nonocc);
    headers << msg::Text(msg::kMeasureColumnNonocc);
  }
  // Without holes the dense sets would repeat the others.
  if (measures.dense.HadHoles()) {
    sets.push_back(&measures.dense.all);
    headers << msg::Text(msg::kMeasureColumnDenseAll);
    if (measures.dense.nonocc) {
      sets.push_back(&*measures.dense.nonocc);
      headers << msg::Text(msg::kMeasureColumnDenseNonocc);
    }
    m_density = measures.dense.density;
  }
  m_table = new QTableWidget(int(std::size(vora::kMeasureFields)) + 1, int(sets.size()), this);
  m_table->setHorizontalHeaderLabels(headers);
  QStringList names = {QStringLiteral("n")};
  for (const vora::MeasureField& field : vora::kMeasureFields) names << QString::fromLatin1(field.name);
  m_table->setVerticalHeaderLabels(names);
  for (int column = 0; column < int(sets.size()); ++column) {
    const vora::SetMeasures& set = *sets[std::size_t(column)];
    auto put = [&](int row, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      m_table->setItem(row, column, item);
    };
    put(0, QString::number(set.n));
    int row = 1;
    for (const vora::MeasureField& field : vora::kMeasureFields)
      put(row++, QString::fromStdString(vora::FormatMeasure(set.*field.value, field)));
  }
  // The whole table in view: as wide and as tall as its cells, never scrolled.
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int width = m_table->verticalHeader()->sizeHint().width() + 2 * m_table->frameWidth();
  for (int column = 0; column < m_table->columnCount(); ++column) width += m_table->columnWidth(column);
  int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth();
  for (int row = 0; row < m_table->rowCount(); ++row) height += m_table->rowHeight(row);
  m_table->setFixedSize(width, height);

  const QImage map(m_errorMap.values.data(), m_errorMap.columns, m_errorMap.rows, m_errorMap.columns * 3,
                   QImage::Format_RGB888);
  auto* picture = new QLabel(this);
  QPixmap pixmap = QPixmap::fromImage(map);
  if (pixmap.width() > kShownMap.width() || pixmap.height() > kShownMap.height())
    pixmap = pixmap.scaled(kShownMap, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture->setPixmap(pixmap);

  auto* right = new QVBoxLayout;
  right->addWidget(picture);
  right->addWidget(new QLabel(msg::Text(msg::kErrorMapKey), this));
  right->addWidget(ColourKey(this));
  right->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(m_table);
  if (m_density) {
    m_densityLine = new QLabel(msg::Text(msg::kDenseFigures).arg(QString::asprintf("%.2f", *m_density)), this);
    m_densityLine->setWordWrap(true);
    m_densityLine->setMaximumWidth(m_table->width());
    left->addWidget(m_densityLine);
  }
  left->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 0);
  body->addLayout(right, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton(msg::Text(msg::kSaveErrorMap), QDialogButtonBox::ActionRole);
  QPushButton* copy = buttons->addButton(msg::Text(msg::kCopyTable), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(msg::Text(msg::kClose), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  connect(save, &QPushButton::clicked, this, [this] { SaveErrorMap(); });
  connect(copy, &QPushButton::clicked, this, [this] { CopyTable(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(buttons);
}

CMeasuresWindow::~CMeasuresWindow() = default;

QString CMeasuresWindow::TableText() const {
  QStringList lines;
  // The columns are all [nonocc] [dense all [dense nonocc]]: the dense half only with holes, nonocc
  // in each half only with a mask.
  QStringList header = {QStringLiteral("measure"), QStringLiteral("all")};
  const int sets = m_table->columnCount() / (m_density ? 2 : 1);
  if (sets == 2) header << QStringLiteral("nonocc");
  if (m_density) {
    header << QStringLiteral("dense all");
    if (sets == 2) header << QStringLiteral("dense nonocc");
  }
  lines << header.join(QLatin1Char('\t'));
  for (int row = 0; row < m_table->rowCount(); ++row) {
    QStringList cells = {m_table->verticalHeaderItem(row)->text()};
    for (int column = 0; column < m_table->columnCount(); ++column) cells << m_table->item(row, column)->text();
    lines << cells.join(QLatin1Char('\t'));
  }
  if (m_density) lines << QStringLiteral("density\t") + QString::asprintf("%.2f", *m_density);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CMeasuresWindow::SaveErrorMap() {
  fw::FileDialogRequest request;
  request.open = false;
  request.title = msg::Text(msg::kSaveErrorMapTitle);
  request.filter = msg::Text(msg::kPngFilter);
  request.initialPath = RememberedFolder(kExportFolder);
  const std::optional<QString> path = fw::Prompts().ChooseFile(this, request);
  if (!path) return;
  RememberFolder(kExportFolder, *path);
  const QString error = WriteColourFile(*path, m_errorMap);
  if (!error.isEmpty()) fw::Prompts().MessageBox(this, error, windowTitle(), fw::MB_OK | fw::MB_ICONERROR);
}

void CMeasuresWindow::CopyTable() const { QApplication::clipboard()->setText(TableText()); }
