// SPDX-License-Identifier: Apache-2.0
#include "app/framework/view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/framework/dc.h"
#include "app/framework/document.h"
#include "app/framework/scripted_prompts.h"
#include "tests/framework/test_dialog_resources.h"

namespace fw {
namespace {

// Tests scrolling, painting, command routing and printing of views through TestView and
// TestDocument, which record how they are called. Commands enter at OnCmdMsg and go from the
// view's message map to its document. A widget paint, RenderTo and a print command all end in the
// same OnDraw, which notes the state of the device context it was given. Print dialogs, previews
// and message boxes are answered by a ScriptedPrompts, which must be installed before the command
// is issued.
constexpr int ID_VIEW_COMMAND = 32790;
constexpr int ID_DOCUMENT_COMMAND = 32791;
// In neither message map, so that routing has a command nobody takes.
constexpr int ID_NOBODY = 32792;

class TestDocument : public CDocument {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  int handled = 0;
  void OnDocumentCommand() { ++handled; }
};

VORA_MESSAGE_MAP(TestDocument, CDocument, OnCommand<&TestDocument::OnDocumentCommand>(ID_DOCUMENT_COMMAND))

// Paints a grey 2 x 2 block at logical (60, 70) and one dark pixel at the origin, and records how it
// was called.
class TestView : public CScrollView {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  // The state of the device context on entry to OnDraw, before anything is drawn.
  struct Draw {
    bool printing;
    QTransform transform;
    int dpi;
  };
  std::vector<Draw> draws;
  std::vector<std::string> events;
  bool preview = false;
  int handled = 0;

  void OnDraw(CDC* dc) override {
    draws.push_back(
        {dc->IsPrinting(), dc->painter().worldTransform(), dc->painter().device()->logicalDpiX()});
    static const std::uint8_t block[] = {200, 200, 200, 200};
    dc->SetGreyPixels(60, 70, block, 2, 2, 2);
    // This pixel tells two things apart later: whether the origin was scrolled out of sight, and
    // whether OnDraw ran at all when the background was left alone.
    dc->SetPixel(0, 0, RGB(50, 50, 50));
  }
  void OnViewCommand() { ++handled; }

 protected:
  // The result decides whether printing goes on. The event is recorded before the print dialog is
  // asked for, so a cancelled print still leaves "prepare" behind.
  bool OnPreparePrinting(CPrintInfo* info) override {
    events.push_back("prepare");
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC*, CPrintInfo* info) override {
    events.push_back("begin");
    preview = info->m_bPreview;
  }
  void OnPrepareDC(CDC* dc, CPrintInfo* info) override {
    // Recorded for printing only, so that a screen paint adds nothing to the events.
    if (dc->IsPrinting()) events.push_back("prepare dc");
    CScrollView::OnPrepareDC(dc, info);
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    events.push_back("print");
    // The base class leads on to OnDraw, which is how a print adds its entry to draws.
    CScrollView::OnPrint(dc, info);
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { events.push_back("end"); }
};

// The standard print handlers go into a derived view's map by the derived class's name.
VORA_MESSAGE_MAP(TestView, CScrollView, OnCommand<&TestView::OnViewCommand>(ID_VIEW_COMMAND),
                 OnCommand<&TestView::OnFilePrint>(ID_FILE_PRINT),
                 OnCommand<&TestView::OnFilePrint>(ID_FILE_PRINT_DIRECT),
                 OnCommand<&TestView::OnFilePrintPreview>(ID_FILE_PRINT_PREVIEW))

// Shows view with a client area (viewport) of client pixels before any scroll bar takes its room.
void ShowWithClient(TestView& view, QSize client) {
  view.show();
  // resize sets the outer size, so the frame is added on both sides: with a frame of 1, a client
  // of 50 x 300 needs 52 x 302.
  view.resize(client + QSize(2 * view.frameWidth(), 2 * view.frameWidth()));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();  // the bars are shown or hidden queued
}

TEST(ScrollViewTest, ScrollBarOnlyWhereTheClientIsSmallerThanTheTotal) {
  struct Row {
    QSize client;
    bool horizontal, vertical;
    int horizontalMax, verticalMax;
  };
  // The range is the total less the client: 99 of 100 leaves 1, and 100 leaves 0 and no bar. The
  // other side is 300, so the room one bar takes there cannot make the second bar necessary.
  const Row rows[] = {
      {{50, 300}, true, false, 50, 0},  {{99, 300}, true, false, 1, 0},   {{100, 300}, false, false, 0, 0},
      {{101, 300}, false, false, 0, 0}, {{300, 50}, false, true, 0, 50},  {{300, 99}, false, true, 0, 1},
      {{300, 100}, false, false, 0, 0}, {{300, 101}, false, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.client.width()) + " x " + std::to_string(row.client.height()));
    TestView view;
    view.SetScrollSizes(MM_TEXT, QSize(100, 100));
    ShowWithClient(view, row.client);
    EXPECT_EQ(view.horizontalScrollBar()->isVisible(), row.horizontal);
    EXPECT_EQ(view.verticalScrollBar()->isVisible(), row.vertical);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), row.horizontalMax);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), row.verticalMax);
  }
}

TEST(ScrollViewTest, BothBarsAndTheRangeFollowTheClientLeftBesideThem) {
  TestView view;
  view.SetScrollSizes(MM_TEXT, QSize(100, 100));
  ShowWithClient(view, QSize(50, 50));
  EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
  EXPECT_TRUE(view.verticalScrollBar()->isVisible());
  // Each bar takes room from the other direction, so the range is worked out from the viewport
  // that is left and not from the 50 asked for. Were a bar 15 thick, the viewport would be 35 and
  // the range 65.
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 100 - view.viewport()->width());
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 100 - view.viewport()->height());
  // Growing the window takes the bars away again.
  view.resize(400, 400);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
}

TEST(ScrollViewTest, StepsDefaultToTheClientAndATenthOfTheTotal) {
  TestView view;
  view.SetScrollSizes(MM_TEXT, QSize(100, 100));
  ShowWithClient(view, QSize(50, 300));
  // Without explicit steps a page is the client width, 50, and a line is a tenth of the total, 10.
  EXPECT_EQ(view.horizontalScrollBar()->pageStep(), 50);
  EXPECT_EQ(view.horizontalScrollBar()->singleStep(), 10);
  view.SetScrollSizes(MM_TEXT, QSize(100, 100), QSize(20, 20), QSize(3, 3));
  EXPECT_EQ(view.horizontalScrollBar()->pageStep(), 20);
  EXPECT_EQ(view.horizontalScrollBar()->singleStep(), 3);
}

TEST(ScrollViewTest, PaintingMovesByTheScrollPositionAtMostTheRange) {
  TestView view;
  view.SetScrollSizes(MM_TEXT, QSize(100, 100));
  ShowWithClient(view, QSize(50, 300));
  view.horizontalScrollBar()->setValue(80);  // beyond the range: held at 100 - 50
  EXPECT_EQ(view.GetScrollPosition(), QPoint(50, 0));
  view.horizontalScrollBar()->setValue(30);
  EXPECT_EQ(view.GetScrollPosition(), QPoint(30, 0));

  QImage rendered(view.viewport()->size(), QImage::Format_RGB32);
  rendered.fill(Qt::white);
  {
    // The inner block ends the painter before the image is read.
    QPainter painter(&rendered);
    view.RenderTo(painter);
  }
  // The second way to the pixels: grab makes the viewport paint itself. Both images have the same
  // format, so one set of expected values serves for both.
  const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const QImage& image : {rendered, shown}) {
    // Column 60 less the scroll position 30 gives 30, and the row stays 70. The block covers
    // columns 30 and 31, so column 29 is still background.
    EXPECT_EQ(image.pixel(30, 70), qRgb(200, 200, 200));  // logical (60, 70)
    EXPECT_EQ(image.pixel(31, 71), qRgb(200, 200, 200));
    EXPECT_EQ(image.pixel(29, 70), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));  // the origin is scrolled out of sight
  }
  ASSERT_FALSE(view.draws.empty());
  EXPECT_FALSE(view.draws.back().printing);
  EXPECT_EQ(view.draws.back().transform, QTransform::fromTranslate(-30, 0));
}

TEST(ViewTest, InvalidateWithoutEraseKeepsTheBackground) {
  TestView view;
  view.resize(120, 120);
  const QRgb red = qRgb(255, 0, 0);
  auto paint = [&view, red] {
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    image.fill(red);
    // Empty flags keep render from drawing the widget background itself, as its default flags
    // would. The red therefore survives unless the view's own painting fills over it.
    view.viewport()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
  };
  EXPECT_NE(paint().pixel(10, 10), red);  // a first paint fills the background
  view.Invalidate(false);
  // (10, 10) lies outside both things OnDraw draws, so it shows only what happened to the
  // background.
  EXPECT_EQ(paint().pixel(10, 10), red);  // left as it was
  // The dark pixel proves that OnDraw did run: the red above was kept by a paint without a fill,
  // not by a missing paint.
  EXPECT_EQ(paint().pixel(0, 0), qRgb(50, 50, 50));
  EXPECT_NE(paint().pixel(10, 10), red);  // any other repaint fills it again
  view.Invalidate(false);
  view.Invalidate(true);
  EXPECT_NE(paint().pixel(10, 10), red);  // an erasing request among them wins
}

TEST(ViewTest, CommandsGoToTheViewThenItsDocument) {
  TestDocument document;
  TestView view;
  view.AttachDocument(&document);
  EXPECT_EQ(view.GetDocument(), &document);
  ASSERT_EQ(document.views().size(), 1u);
  EXPECT_EQ(document.views()[0], &view);

  EXPECT_TRUE(view.OnCmdMsg(ID_VIEW_COMMAND, nullptr));
  // The view has no entry for this command, so it passes on to the document.
  EXPECT_TRUE(view.OnCmdMsg(ID_DOCUMENT_COMMAND, nullptr));
  EXPECT_FALSE(view.OnCmdMsg(ID_NOBODY, nullptr));
  CCmdUI ui(ID_DOCUMENT_COMMAND);
  EXPECT_TRUE(view.OnCmdMsg(ID_DOCUMENT_COMMAND, &ui));  // a query runs nothing
  EXPECT_TRUE(ui.enabled());
  EXPECT_EQ(view.handled, 1);
  // The document's command was sent twice, but the one with a CCmdUI only asked whether it is
  // enabled.
  EXPECT_EQ(document.handled, 1);
  EXPECT_EQ(view.GetParentFrame(), nullptr);
}

TEST(ViewTest, ADestroyedViewLeavesItsDocument) {
  // The documents are declared outside the block, so they outlive the views and their lists can be
  // checked after the views are gone.
  TestDocument document;
  TestDocument other;
  {
    TestView view;
    view.AttachDocument(&document);
    TestView second;
    second.AttachDocument(&document);
    // Attaching to another document takes the view off the first one's list, so that it is never
    // listed in both.
    second.AttachDocument(&other);  // moves
    EXPECT_EQ(document.views().size(), 1u);
    EXPECT_EQ(other.views().size(), 1u);
  }
  EXPECT_TRUE(document.views().empty());
  EXPECT_TRUE(other.views().empty());
}

TEST(ViewTest, MessageBoxIsCaptionedWithTheApplicationTitleUnlessGivenOne) {
  test::ScopedTestResources resources;
  ScriptedPrompts script;
  // The steps name no text and accept both messages; what counts here is the caption recorded for
  // each.
  script.Expect(ScriptedPrompts::MessageBox()).Expect(ScriptedPrompts::MessageBox());
  ScopedPrompts installed(script);
  TestView view;
  EXPECT_EQ(view.MessageBox(QStringLiteral("psnr은 : 25.50000 DB 입니다."), QStringLiteral("PSNR값"), MB_OK),
            IDOK);
  // Without a caption the box takes the application title from the string table, which is why the
  // test resources are installed above.
  EXPECT_EQ(view.MessageBox(QStringLiteral("x")), IDOK);
  const std::vector<ScriptedPrompts::Shown> expected{
      {ScriptedPrompts::Kind::kMessageBox, QStringLiteral("psnr은 : 25.50000 DB 입니다."),
       QStringLiteral("PSNR값")},
      {ScriptedPrompts::Kind::kMessageBox, QStringLiteral("x"), QString::fromUtf8(test::kTestAppTitle)},
  };
  EXPECT_EQ(script.shown(), expected);
}

// Gives each print test a shown and scrolled view, an empty temporary folder for the output, and a
// script that the test fills and installs itself.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_view.SetScrollSizes(MM_TEXT, QSize(100, 100));
    ShowWithClient(m_view, QSize(50, 300));
    m_view.horizontalScrollBar()->setValue(30);  // printing is not scrolled
    // Showing and scrolling may have painted on the screen; those draws are dropped so that a test
    // counts only its own.
    m_view.draws.clear();
  }
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing PDF fails the check of its first
    // bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir m_dir;
  TestView m_view;
  ScriptedPrompts m_script;
};

TEST_F(PrintTest, PrintsToAPdfFileInDevicePixels) {
  const QString pdf = Path(QStringLiteral("grid.pdf"));
  m_script.Expect(ScriptedPrompts::Printer(true, pdf));
  ScopedPrompts installed(m_script);
  EXPECT_TRUE(m_view.OnCmdMsg(ID_FILE_PRINT, nullptr));

  EXPECT_TRUE(m_script.done());
  EXPECT_TRUE(Read(pdf).startsWith("%PDF"));
  EXPECT_GT(Read(pdf).size(), 100);
  // The PDF must be the only file in the folder: nothing temporary may stay beside it.
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("grid.pdf")});
  const std::vector<std::string> order{"prepare", "begin", "prepare dc", "print", "end"};
  EXPECT_EQ(m_view.events, order);
  EXPECT_FALSE(m_view.preview);
  ASSERT_EQ(m_view.draws.size(), 1u);
  EXPECT_TRUE(m_view.draws[0].printing);
  EXPECT_TRUE(m_view.draws[0].transform.isIdentity());  // no scaling, no scroll offset
  // The view draws at the resolution of a high-resolution printer, not at that of the screen.
  EXPECT_EQ(m_view.draws[0].dpi, QPrinter(QPrinter::HighResolution).resolution());
}

TEST_F(PrintTest, ReplacesAnExistingFileWhole) {
  const QString pdf = Path(QStringLiteral("grid.pdf"));
  {
    // The block closes the old file, and so writes it out, before printing begins.
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
  }
  m_script.Expect(ScriptedPrompts::Printer(true, pdf));
  ScopedPrompts installed(m_script);
  EXPECT_TRUE(m_view.OnCmdMsg(ID_FILE_PRINT_DIRECT, nullptr));
  EXPECT_TRUE(Read(pdf).startsWith("%PDF"));
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("grid.pdf")});
}

TEST_F(PrintTest, CancelledPrintDialogPrintsNothing) {
  const QString pdf = Path(QStringLiteral("grid.pdf"));
  // The step carries a path and still refuses, so the check below shows that a cancelled dialog
  // does not touch the file it names.
  m_script.Expect(ScriptedPrompts::Printer(false, pdf));
  ScopedPrompts installed(m_script);
  m_view.OnFilePrint();
  EXPECT_TRUE(m_script.done());
  // Printing stops before "begin", so there is no "end" either: the two come as a pair or not at
  // all.
  EXPECT_EQ(m_view.events, std::vector<std::string>{"prepare"});
  EXPECT_TRUE(m_view.draws.empty());
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintTest, AFileThatCannotBeWrittenIsReported) {
  // The folder "missing" is never created, so no file can be opened at this path.
  const QString pdf = Path(QStringLiteral("missing/grid.pdf"));
  m_script.Expect(ScriptedPrompts::Printer(true, pdf)).Expect(ScriptedPrompts::MessageBox());
  ScopedPrompts installed(m_script);
  m_view.OnFilePrint();
  EXPECT_TRUE(m_script.done());
  ASSERT_EQ(m_script.shown().size(), 2u);
  // The first prompt shown is the printer dialog and the second the error, which names the file
  // with the platform's separators.
  EXPECT_EQ(m_script.shown()[1].text,
            QStringLiteral("无法打印：无法写入文件“%1”。").arg(QDir::toNativeSeparators(pdf)));
  EXPECT_TRUE(m_view.draws.empty());
  // Directories are listed too: printing must neither create the missing folder nor leave a
  // partial file elsewhere.
  EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PrintTest, PreviewRunsTheSamePaintRoutineWithoutAPrintDialog) {
  // Preview is the only step, so a print dialog would be a mismatch and done() would be false.
  m_script.Expect(ScriptedPrompts::Preview());
  ScopedPrompts installed(m_script);
  EXPECT_TRUE(m_view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
  EXPECT_TRUE(m_script.done());
  const std::vector<ScriptedPrompts::Shown> shown{
      {ScriptedPrompts::Kind::kPreview, QStringLiteral("打印预览"), {}}};
  EXPECT_EQ(m_script.shown(), shown);
  // The same sequence as for printing to a file; only the preview flag seen in OnBeginPrinting
  // differs.
  const std::vector<std::string> order{"prepare", "begin", "prepare dc", "print", "end"};
  EXPECT_EQ(m_view.events, order);
  EXPECT_TRUE(m_view.preview);
  ASSERT_EQ(m_view.draws.size(), 1u);
  EXPECT_TRUE(m_view.draws[0].printing);
  EXPECT_TRUE(m_view.draws[0].transform.isIdentity());
}

}  // namespace
}  // namespace fw
