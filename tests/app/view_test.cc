// SPDX-License-Identifier: Apache-2.0
// The image view: its routing, the painted grid read back pixel by pixel, the scroll range, printing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/framework/cmdtarget.h"
#include "app/framework/dc.h"
#include "app/framework/prompts.h"
#include "app/framework/scripted_prompts.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "tests/app/view_harness.h"
#include "tests/common/test_images.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;
namespace ts = vora::test_support;

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { UseVoraResources(); }
};

TEST_F(ViewTest, HandlesTheAnalysisAndPrintCommands) {
  DocumentWindows windows;
  for (int id : {ID_SELECT_INPUT, ID_GET_PSNR, ID_PSNR_ORIGINAL, fw::ID_FILE_PRINT, fw::ID_FILE_PRINT_DIRECT,
                 fw::ID_FILE_PRINT_PREVIEW}) {
    fw::CCmdUI ui(id);
    EXPECT_TRUE(windows.view().OnCmdMsg(id, &ui)) << id;
    EXPECT_TRUE(ui.enabled()) << id;
  }
  for (int id : {fw::ID_EDIT_COPY, fw::ID_EDIT_CUT, fw::ID_EDIT_PASTE, fw::ID_EDIT_UNDO, ID_SUM_CONST}) {
    fw::CCmdUI ui(id);
    EXPECT_FALSE(windows.view().OnCmdMsg(id, &ui)) << id;
  }
}

struct Cell {
  vora::PlaneStore::Plane plane;
  int x, y;
  const char* caption;
  int captionX, captionY;
};

constexpr std::array<Cell, 4> kCells{{
    {vora::PlaneStore::kRight, 0, 0, "1. Riht_IMAGE", 80, 260},
    {vora::PlaneStore::kLeft, 300, 0, "2. Left_IMAGE", 380, 260},
    {vora::PlaneStore::kDisparity, 0, 300, "3. Disparity", 80, 280},
    {vora::PlaneStore::kIvr, 300, 300, "4. IVR_IMAGE", 380, 280},
}};

// Not a grey, so that neither an image pixel nor a caption's black can be taken for it.
const QRgb kBackground = qRgb(40, 160, 90);

QImage Render(CVoraView& view, QSize size = {700, 700}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter painter(&image);
  view.RenderTo(painter);
  painter.end();
  return image;
}

// The captions alone, each drawn by Qt with its top left corner at its position, on the background.
QImage CaptionsOnly(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter painter(&image);
  for (const Cell& cell : kCells)
    painter.drawText(QRect(cell.captionX, cell.captionY, 300, 40), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromLatin1(cell.caption));
  return image;
}

struct GridCase {
  const char* name;
  std::function<void(vora::PlaneStore&)> fill;
};

void PrintTo(const GridCase& row, std::ostream* out) { *out << row.name; }

class GridTest : public ViewTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridTest, PaintsThePlanesUprightWithTheirCaptionsAndNothingElse) {
  DocumentWindows windows;
  GetParam().fill(windows.document().m_store);
  const QImage image = Render(windows.view());
  const vora::PlaneStore& store = windows.document().m_store;

  for (const Cell& cell : kCells) {
    const vora::ConstPlaneSpan plane = store.plane(cell.plane);
    int wrong = 0;
    for (int r = 0; r < vora::IMAGE_SIDE; ++r) {
      for (int c = 0; c < vora::IMAGE_SIDE; ++c) {
        const int v = plane[std::size_t(r * vora::IMAGE_SIDE + c)];
        const QRgb pixel = image.pixel(cell.x + c, cell.y + r);
        if (pixel != qRgb(v, v, v) && wrong++ < 3)
          ADD_FAILURE() << cell.caption << ": row " << r << ", column " << c << " is #" << std::hex << pixel
                        << ", expected grey " << std::dec << v;
      }
    }
    EXPECT_EQ(wrong, 0) << cell.caption;
  }

  // Outside the four images the view paints its captions, exactly where and as Qt draws those texts, and
  // nothing else: the background shows through everywhere else.
  const QImage captions = CaptionsOnly(image.size());
  const auto inImage = [](int x, int y) {
    return std::ranges::any_of(kCells, [&](const Cell& cell) {
      return QRect(cell.x, cell.y, vora::IMAGE_SIDE, vora::IMAGE_SIDE).contains(x, y);
    });
  };
  int stray = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!inImage(x, y) && image.pixel(x, y) != captions.pixel(x, y) && stray++ < 3)
        ADD_FAILURE() << "outside the images, " << x << ", " << y << " differs from the captions alone";
  EXPECT_EQ(stray, 0);
}

INSTANTIATE_TEST_SUITE_P(
    View, GridTest,
    ::testing::Values(
        GridCase{"NewDocument", [](vora::PlaneStore&) {}},
        GridCase{"Patterns",
                 [](vora::PlaneStore& store) {
                   // Every grey level, and no symmetry that a flip or a transposition would keep.
                   for (int r = 0; r < vora::IMAGE_SIDE; ++r)
                     for (int c = 0; c < vora::IMAGE_SIDE; ++c)
                       store.right()[std::size_t(r * vora::IMAGE_SIDE + c)] = std::uint8_t((c + 3 * r) & 255);
                   std::ranges::copy(ts::RandomTexture(1), store.left().begin());
                   std::ranges::copy(ts::RandomTexture(2), store.disparity().begin());
                   std::ranges::copy(ts::UniformPlane(255), store.ivr().begin());
                 }}),
    RowName<GridCase>);

// Resizes the view until its client area (the viewport) has the given size.
void SetClientSize(CVoraView& view, QSize client) {
  for (int attempt = 0; attempt < 4 && view.viewport()->size() != client; ++attempt) {
    view.resize(view.size() + (client - view.viewport()->size()));
    QApplication::processEvents();
  }
}

struct ScrollCase {
  const char* name;
  QSize client;
  int horizontalRange, verticalRange;
};

void PrintTo(const ScrollCase& row, std::ostream* out) { *out << row.name; }

class ScrollTest : public ViewTest, public ::testing::WithParamInterface<ScrollCase> {};

// The scroll range follows the fixed 100 x 100 extent, not the grid's: a client narrower than 100
// pixels scrolls by the difference, any wider one not at all.
TEST_P(ScrollTest, RangeIsTheShortfallOfTheClientBelow100) {
  const ScrollCase& scroll = GetParam();
  DocumentWindows windows;
  CVoraView& view = windows.view();
  std::ranges::copy(ts::RandomTexture(5), windows.document().m_right.begin());
  view.show();
  SetClientSize(view, scroll.client);
  ASSERT_EQ(view.viewport()->size(), scroll.client);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), scroll.horizontalRange);
  EXPECT_EQ(view.verticalScrollBar()->maximum(), scroll.verticalRange);

  // Scrolled to the end, the grid moves by the range and no further.
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  const QImage image = Render(view, scroll.client);
  const std::size_t shift = std::size_t(scroll.verticalRange * vora::IMAGE_SIDE + scroll.horizontalRange);
  const int v = windows.document().m_right[shift];
  EXPECT_EQ(image.pixel(0, 0), qRgb(v, v, v));
}

INSTANTIATE_TEST_SUITE_P(View, ScrollTest,
                         ::testing::Values(ScrollCase{"Width99", {99, 300}, 1, 0},
                                           ScrollCase{"Width100", {100, 300}, 0, 0},
                                           ScrollCase{"Width101", {101, 300}, 0, 0},
                                           ScrollCase{"Width50", {50, 300}, 50, 0},
                                           ScrollCase{"Height99", {300, 99}, 0, 1},
                                           ScrollCase{"Height50", {300, 50}, 0, 50},
                                           ScrollCase{"Both50", {50, 50}, 50, 50}),
                         RowName<ScrollCase>);

// On screen the view is erased white before every paint, a repaint without erasing included: the
// captions' anti-aliased edges drawn again over themselves would darken and thicken with every command.
TEST_F(ViewTest, RepaintingOnScreenLeavesTheCaptionsAsOnePaintDrewThem) {
  DocumentWindows windows;
  CVoraView& view = windows.view();
  // The screen keeps what the last paint left: the same image is painted again, never refilled.
  QImage screen(view.viewport()->size(), QImage::Format_RGB32);
  screen.fill(kBackground);
  view.viewport()->render(&screen, QPoint(), QRegion(), QWidget::RenderFlags());
  const QImage once = screen.copy();
  for (int paint = 0; paint < 3; ++paint) {
    view.Invalidate(false);  // as the analysis commands repaint
    view.viewport()->render(&screen, QPoint(), QRegion(), QWidget::RenderFlags());
  }
  int captionPixels = 0;
  for (const Cell& cell : kCells) {
    const QRect area(cell.captionX, cell.captionY, 200, 16);
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        if (once.pixel(x, y) != qRgb(255, 255, 255)) ++captionPixels;
        ASSERT_EQ(screen.pixel(x, y), once.pixel(x, y)) << cell.caption << " at " << x << ", " << y;
      }
  }
  EXPECT_GT(captionPixels, 0);  // the captions are there, on white
  EXPECT_EQ(once.pixel(270, 150), qRgb(255, 255, 255));  // between the images: the white background
}

// Counts the paints and remembers on which device the last one went.
class CountingView : public CVoraView {
 public:
  void OnDraw(fw::CDC* dc) override {
    ++draws;
    printing = dc->IsPrinting();
    onPrinter = dynamic_cast<QPrinter*>(dc->painter().device()) != nullptr;
    CVoraView::OnDraw(dc);
  }
  int draws = 0;
  bool printing = false;
  bool onPrinter = false;
};

struct PrintCase {
  const char* name;
  int command;
  bool preview;
  bool confirm;
};

void PrintTo(const PrintCase& row, std::ostream* out) { *out << row.name; }

class PrintTest : public ViewTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintTest, PrintsThroughTheSamePaintRoutine) {
  const PrintCase& print = GetParam();
  CVoraDoc document;
  CountingView view;
  view.AttachDocument(&document);
  view.OnInitialUpdate();
  std::ranges::copy(ts::RandomTexture(9), document.m_left.begin());
  QTemporaryDir folder;
  const QString pdf = folder.filePath("grid.pdf");

  ScriptedPrompts script;
  script.Expect(print.preview ? ScriptedPrompts::Preview(pdf) : ScriptedPrompts::Printer(print.confirm, pdf));
  {
    fw::ScopedPrompts installed(script);
    EXPECT_TRUE(view.OnCmdMsg(print.command, nullptr));
  }
  EXPECT_TRUE(script.done());

  QFile file(pdf);
  if (!print.confirm) {
    EXPECT_EQ(view.draws, 0);
    EXPECT_FALSE(file.exists());
    return;
  }
  EXPECT_EQ(view.draws, 1);
  EXPECT_TRUE(view.printing);
  EXPECT_TRUE(view.onPrinter);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  // The four planes reach the page as 256 x 256 images: printer pixels, unscaled.
  EXPECT_GE(bytes.count("/Width 256"), 4);
}

INSTANTIATE_TEST_SUITE_P(View, PrintTest,
                         ::testing::Values(PrintCase{"Print", fw::ID_FILE_PRINT, false, true},
                                           PrintCase{"PrintDirect", fw::ID_FILE_PRINT_DIRECT, false, true},
                                           PrintCase{"PrintCancelled", fw::ID_FILE_PRINT, false, false},
                                           PrintCase{"Preview", fw::ID_FILE_PRINT_PREVIEW, true, true}),
                         RowName<PrintCase>);

}  // namespace
