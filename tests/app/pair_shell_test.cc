// The real-data road in the running shell: 打开立体图像对… with and without a document, a refused or
// cancelled dialog that leaves everything as it was, two dropped images, the progress, the zoom pane and
// the readout in the status bar.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <random>

#include "app/framework/scripted_prompts.h"
#include "app/mainfrm.h"
#include "app/pairdlg.h"
#include "app/resources.h"
#include "app/stereo_worker.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "tests/app/shell_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_shell_testing;

class PairShellTest : public ShellTest {
 protected:
  // A grey PGM file of rows x columns pseudo-random levels.
  QString Image(const QString& name, int rows, int columns, std::uint32_t seed) {
    const QString path = m_dir.filePath(name);
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "P5\n" << columns << ' ' << rows << "\n255\n";
    std::mt19937 random(seed);
    for (int i = 0; i < rows * columns; ++i) out.put(char(random() >> 24));
    return path;
  }

  static ScriptedPrompts::Step Pick(const QString& right, const QString& left, int blockSize = 8) {
    return ScriptedPrompts::Act([=](QDialog& dialog) {
      auto& pair = static_cast<CPairDlg&>(dialog);
      pair.SetPaths(right, left);
      pair.blockSizeBox()->setValue(blockSize);
      pair.accept();
    });
  }

  static CVoraDoc& Only() {
    EXPECT_EQ(OpenDocuments().size(), 1u);
    return *dynamic_cast<CVoraDoc*>(OpenDocuments().front());
  }
};

TEST_F(PairShellTest, WithNoDocumentOpenTheRunGoesToANewOne) {
  m_script.Expect(Pick(Image("r.pgm", 48, 72, 1), Image("l.pgm", 48, 72, 2)));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  CVoraDoc& document = Only();
  document.worker().Wait();
  ASSERT_NE(document.run(), nullptr);
  EXPECT_EQ(document.ImageSize(), QSize(72, 48));
  EXPECT_EQ(document.run()->blockSize, 8);
  ASSERT_EQ(m_script.shown().size(), 1u);
  EXPECT_EQ(m_script.shown()[0].text, "打开立体图像对");
  EXPECT_TRUE(m_script.done());
}

TEST_F(PairShellTest, TheRunGoesToTheActiveDocument) {
  CVoraDoc& document = NewDocument();
  m_script.Expect(Pick(Image("r.pgm", 30, 40, 1), Image("l.pgm", 30, 40, 2)));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  EXPECT_EQ(&Only(), &document);
  document.worker().Wait();
  ASSERT_NE(document.run(), nullptr);
  EXPECT_EQ(document.ImageSize(), QSize(40, 30));
}

TEST_F(PairShellTest, ARefusedThenCancelledDialogLeavesTheDocumentAsItWas) {
  CVoraDoc& document = NewDocument();
  QString refusal;
  m_script.Expect(Pick(Image("r.pgm", 30, 40, 1), Image("l.pgm", 30, 41, 2)))  // refused: sizes differ
      .Expect(ScriptedPrompts::Act([&](QDialog& dialog) {
        refusal = static_cast<CPairDlg&>(dialog).problemLine()->text();
        dialog.reject();
      }));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  EXPECT_EQ(refusal, "右图像（40 × 30）与左图像（41 × 30）大小不同。");
  EXPECT_EQ(&Only(), &document);
  EXPECT_FALSE(document.worker().busy());
  EXPECT_EQ(document.run(), nullptr);
  EXPECT_EQ(m_script.shown().size(), 1u);
}

TEST_F(PairShellTest, TwoDroppedImagesOpenTheDialogWithBothPaths) {
  const QString right = Image("r.pgm", 30, 40, 1);
  const QString left = Image("l.pgm", 30, 40, 2);
  QStringList shown;
  m_script.Expect(ScriptedPrompts::Act([&](QDialog& dialog) {
    auto& pair = static_cast<CPairDlg&>(dialog);
    shown << pair.pathBox(CPairDlg::kRight)->text() << pair.pathBox(CPairDlg::kLeft)->text();
    dialog.reject();
  }));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(right), QUrl::fromLocalFile(left)});
  const QPoint centre(frame().width() / 2, frame().height() / 2);
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&frame(), &enter);
  QCoreApplication::sendEvent(&frame(), &drop);
  Settle();
  EXPECT_EQ(shown, (QStringList{right, left}));
  EXPECT_TRUE(OpenDocuments().empty());  // cancelled: nothing made
  EXPECT_TRUE(m_script.done());
}

TEST_F(PairShellTest, TheProgressShowsOnlyForARunOfMoreThanATenthOfASecond) {
  StereoWorker worker;
  frame().Track(worker);
  QProgressBar& progress = *frame().progress();
  emit worker.busyChanged(true);
  EXPECT_TRUE(progress.isHidden());
  QTest::qWait(160);
  EXPECT_FALSE(progress.isHidden());
  EXPECT_FALSE(frame().progressText()->isHidden());
  EXPECT_EQ(frame().progressText()->text(), "正在估计视差…");
  emit worker.busyChanged(false);
  EXPECT_TRUE(progress.isHidden());
  EXPECT_TRUE(frame().progressText()->isHidden());
  // A short run never shows it.
  emit worker.busyChanged(true);
  emit worker.busyChanged(false);
  QTest::qWait(160);
  EXPECT_TRUE(progress.isHidden());
}

TEST_F(PairShellTest, TheStatusBarShowsTheZoomAndTheReadout) {
  m_script.Expect(Pick(Image("r.pgm", 30, 40, 1), Image("l.pgm", 30, 40, 2)));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  CVoraDoc& document = Only();
  document.worker().Wait();
  Settle();
  EXPECT_EQ(frame().zoomPane()->text(), "缩放 800%");  // a small pair opens at the largest step that fits
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_ACTUAL));
  EXPECT_EQ(frame().zoomPane()->text(), "缩放 100%");
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_IN));
  EXPECT_EQ(frame().zoomPane()->text(), "缩放 150%");
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_ACTUAL));

  frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  auto* view = dynamic_cast<CVoraView*>(frame().MDIGetActive()->GetActiveView());
  ASSERT_NE(view, nullptr);
  const QPoint point(5, 7);
  QTest::mouseMove(view->viewport(), point);
  Settle();
  EXPECT_EQ(frame().indicatorBar().widget()->currentMessage(), view->ReadoutAt(point));
  EXPECT_TRUE(view->ReadoutAt(point).startsWith("像素 (5, 7)　右图像 "));
}

}  // namespace
