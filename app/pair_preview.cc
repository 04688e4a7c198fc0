// SPDX-License-Identifier: Apache-2.0
#include "app/pair_preview.h"

#include <QComboBox>
#include <QFormLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "app/messages.h"
#include "imaging/anaglyph.h"

namespace {

// A QImage built on outside memory only borrows it, so copy() gives the result pixels of its own
// that outlive `image`. The stride is passed because QImage would otherwise expect lines padded to
// 4 bytes.
QImage Grey(const vora::GreyImage& image) {
  return QImage(image.values.data(), image.columns, image.rows, image.columns, QImage::Format_Grayscale8).copy();
}

}  // namespace

class PreviewCanvas : public QWidget {
 public:
  explicit PreviewCanvas(QWidget* parent) : QWidget(parent) { setCursor(Qt::SplitHCursor); }

  QImage left, right, anaglyph;
  bool divided = false;
  int divider = 0;

  // Both ends are allowed: 0 shows only the right image, the full width only the left.
  void SetDivider(int column) {
    divider = std::clamp(column, 0, left.width());
    update();
  }
  void Paint(QPainter& painter) const {
    if (!divided) {
      painter.drawImage(0, 0, anaglyph);
      return;
    }
    // Each half keeps its own columns: at divider 320 of 640, the left image gives columns 0 to
    // 319 and the right 320 to 639.
    painter.drawImage(QPoint(0, 0), left, QRect(0, 0, divider, left.height()));
    painter.drawImage(QPoint(divider, 0), right, QRect(divider, 0, right.width() - divider, right.height()));
    painter.setPen(QPen(Qt::yellow, 1));
    painter.drawLine(divider, 0, divider, left.height() - 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Paint(painter);
  }
  void mousePressEvent(QMouseEvent* event) override { Follow(event); }
  void mouseMoveEvent(QMouseEvent* event) override { Follow(event); }

 private:
  void Follow(QMouseEvent* event) {
    // Move events report no button() of their own, so the held state comes from buttons(). A drag
    // past the edge is clamped by SetDivider.
    if (divided && (event->buttons() & Qt::LeftButton)) SetDivider(event->position().toPoint().x());
  }
};

CPairPreview::CPairPreview(QWidget* parent) : QDialog(parent) {
  setWindowTitle(msg::Text(msg::kPreviewTitle));
  m_mode = new QComboBox(this);
  m_mode->addItem(msg::Text(msg::kPreviewAnaglyph));
  m_mode->addItem(msg::Text(msg::kPreviewDivider));
  auto* form = new QFormLayout;
  form->addRow(msg::Text(msg::kPreviewModeLabel), m_mode);
  m_canvas = new PreviewCanvas(this);
  auto* scroll = new QScrollArea(this);
  // The scroll area becomes the canvas's parent and, not being widget-resizable, leaves it the
  // size SetImages gives it.
  scroll->setWidget(m_canvas);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(scroll, 1);
  // The items stand in the order of Mode, so an index compares directly with kDivider.
  connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_canvas->divided = index == kDivider;
    m_canvas->update();
  });
}

void CPairPreview::SetImages(const vora::GreyImage& left, const vora::GreyImage& right) {
  const vora::Result<vora::RgbImage> anaglyph = vora::ComposeAnaglyph(left, right);
  if (!anaglyph) return;  // the dialog opens the preview only for two images of one size
  m_canvas->left = Grey(left);
  m_canvas->right = Grey(right);
  // Three packed bytes per pixel: 641 columns make a stride of 1923, where QImage would assume
  // 1924.
  m_canvas->anaglyph =
      QImage(anaglyph->values.data(), anaglyph->columns, anaglyph->rows, anaglyph->columns * 3, QImage::Format_RGB888)
          .copy();
  m_canvas->resize(left.columns, left.rows);
  // Must follow the assignment of `left`, whose width bounds the divider.
  m_canvas->SetDivider(left.columns / 2);
  // Large enough for a small pair at 100 %, and never beyond a usual screen.
  resize(std::min(left.columns + 40, 1200), std::min(left.rows + 80, 900));
}

CPairPreview::Mode CPairPreview::mode() const { return m_mode->currentIndex() == kDivider ? kDivider : kAnaglyph; }

int CPairPreview::divider() const { return m_canvas->divider; }

void CPairPreview::SetDivider(int column) { m_canvas->SetDivider(column); }

QWidget* CPairPreview::canvas() const { return m_canvas; }

QImage CPairPreview::Rendered() const {
  // Goes through the same Paint as the screen, so it needs no visible window.
  QImage image(m_canvas->size(), QImage::Format_RGB888);
  image.fill(Qt::black);
  QPainter painter(&image);
  m_canvas->Paint(painter);
  return image;
}
