// SPDX-License-Identifier: Apache-2.0
// The real-data road in the running shell: 打开立体图像对… with and without a document, a refused or
// cancelled dialog that leaves everything as it was, two dropped images, the progress, the zoom pane and
// the readout in the status bar.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QAction>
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

#include "app/framework/recent_files.h"
#include "app/framework/scripted_prompts.h"
#include "app/mainfrm.h"
#include "app/pairdlg.h"
#include "app/recent_pairs.h"
#include "app/resources.h"
#include "app/stereo_worker.h"
#include "app/vora.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "tests/app/shell_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_shell_testing;

// Fixture for driving the whole shell. A test writes its image files into the shell fixture's
// folder, queues on m_script what the user would do in each dialog, and only then sends the
// command that opens it. When the command returns the dialog is over, so what follows checks
// documents, status bar or recent files.
class PairShellTest : public ShellTest {
 protected:
  // A grey PGM file of rows x columns pseudo-random levels.
  QString Image(const QString& name, int rows, int columns, std::uint32_t seed) {
    const QString path = m_dir.filePath(name);
    std::ofstream out(path.toStdString(), std::ios::binary);
    // PGM gives the width first, while the parameters come rows first: Image(name, 48, 72, seed)
    // writes "72 48", which the document later reports as QSize(72, 48).
    out << "P5\n" << columns << ' ' << rows << "\n255\n";
    // The sequence of mt19937 is fixed by the standard, so a seed gives the same file on every
    // platform; the tests give the two images of a pair different seeds.
    std::mt19937 random(seed);
    // The top eight bits of each 32-bit number make one byte per pixel, covering the 0 to 255 the
    // header declares.
    for (int i = 0; i < rows * columns; ++i) out.put(char(random() >> 24));
    return path;
  }

  // The step runs later, inside the dialog, so it captures the paths by value; the strings passed
  // in are often temporaries that are gone by then.
  static ScriptedPrompts::Step Pick(const QString& right, const QString& left, int blockSize = 8) {
    return ScriptedPrompts::Act([=](QDialog& dialog) {
      auto& pair = static_cast<CPairDlg&>(dialog);
      pair.SetPaths(right, left);
      pair.blockSizeBox()->setValue(blockSize);
      // Accepting has to look at the image files first, so its outcome is known only after the
      // wait. A refused pair leaves the dialog open for the next queued step.
      pair.accept();
      ASSERT_TRUE(WaitForProbes(pair));
    });
  }

  // The one open document. Tests compare its address with that of a document they made earlier, to
  // show that the command did not open a second one.
  static CVoraDoc& Only() {
    EXPECT_EQ(OpenDocuments().size(), 1u);
    return *dynamic_cast<CVoraDoc*>(OpenDocuments().front());
  }
};

TEST_F(PairShellTest, WithNoDocumentOpenTheRunGoesToANewOne) {
  m_script.Expect(Pick(Image("r.pgm", 48, 72, 1), Image("l.pgm", 48, 72, 2)));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  CVoraDoc& document = Only();
  // The command returns while the worker may still be computing; run() is looked at only after
  // this wait.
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
  // The same address means the run went into the document that was already active.
  EXPECT_EQ(&Only(), &document);
  document.worker().Wait();
  ASSERT_NE(document.run(), nullptr);
  EXPECT_EQ(document.ImageSize(), QSize(40, 30));
}

TEST_F(PairShellTest, ARefusedThenCancelledDialogLeavesTheDocumentAsItWas) {
  CVoraDoc& document = NewDocument();
  QString refusal;
  // Both steps act on one dialog: 40 against 41 columns is refused, the dialog stays open, and the
  // second step reads the message and cancels. That is why only one shown dialog is counted at the
  // end.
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
  // The order of the URLs decides the sides: the first goes to the right image, the second to the
  // left.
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
  // The signal is emitted by hand on a worker that computes nothing, so the test alone decides how
  // long the run seems to last.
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
  // Waits past the delay although the run has ended, so that a display still pending from its
  // start would be caught.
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
  // Back at 100% one viewport pixel is one image pixel, so the mouse at (5, 7) must read out pixel
  // (5, 7).
  ASSERT_TRUE(frame().SendCommand(ID_VIEW_ZOOM_ACTUAL));

  frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  auto* view = dynamic_cast<CVoraView*>(frame().MDIGetActive()->GetActiveView());
  ASSERT_NE(view, nullptr);
  const QPoint point(5, 7);
  QTest::mouseMove(view->viewport(), point);
  Settle();
  // The message must equal the view's own readout; the prefix check after it rules out two equal
  // but empty texts.
  EXPECT_EQ(frame().indicatorBar().widget()->currentMessage(), view->ReadoutAt(point));
  EXPECT_TRUE(view->ReadoutAt(point).startsWith("像素 (5, 7)　右图像 "));
}

// An accepted pair joins the recent-file list as one entry naming both files; choosing it opens the dialog
// filled in (the user presses OK); a file's entry beside it opens its document; a pair whose
// file has gone is reported as a missing file and leaves the list.
TEST_F(PairShellTest, APairInTheRecentFileListReopensTheDialogFilledIn) {
  const QString right = Image("r.pgm", 30, 40, 1);
  const QString left = Image("l.pgm", 30, 40, 2);
  m_script.Expect(AcceptPair(right, left, 5, 12, 1));
  ASSERT_TRUE(frame().SendCommand(ID_OPEN_PAIR));
  Only().worker().Wait();
  const QString entry = QFileInfo(right).absoluteFilePath() + " + l.pgm";
  EXPECT_EQ(theApp.recentFiles()->entries(), QStringList{entry});
  ASSERT_NE(frame().action(fw::ID_FILE_MRU_FILE1), nullptr);
  EXPECT_EQ(frame().action(fw::ID_FILE_MRU_FILE1)->text(), "&1 " + entry);

  // A file opened after it goes first; the pair's entry still opens the dialog.
  const QString raw = MakeFile("a.raw", 256 * 256);
  ASSERT_NE(theApp.OpenDocumentFile(raw), nullptr);
  // Leaves no document open, so the counts below show only what the recent-file entries open.
  CloseAllDocuments();
  ASSERT_EQ(theApp.recentFiles()->entries().size(), 2);
  m_script.Expect(ExpectPairFilledIn(right, left, "右图像：40 × 30，PGM/PPM　　左图像：40 × 30，PGM/PPM", 5, 12, 1));
  // The raw file took the first place, which moved the pair to the second command ID.
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_MRU_FILE1 + 1));
  EXPECT_TRUE(OpenDocuments().empty());  // refused: nothing runs
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_MRU_FILE1));
  ASSERT_EQ(OpenDocuments().size(), 1u);
  EXPECT_EQ(OpenDocuments().front()->GetPathName(), QFileInfo(raw).absoluteFilePath());
  CloseAllDocuments();
  // Neither the cancelled dialog nor reopening the raw file changed the order.
  EXPECT_EQ(theApp.recentFiles()->entries(), (QStringList{QFileInfo(raw).absoluteFilePath(), entry}));

  // Only the left file goes; one missing image of the two is enough to drop the entry, and the
  // message names that file.
  ASSERT_TRUE(QFile::remove(left));
  const QString missing = QStringLiteral("无法打开“%1”：文件不存在。").arg(left);
  m_script.Expect(ScriptedPrompts::MessageBox(missing));
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_MRU_FILE1 + 1));
  EXPECT_TRUE(m_script.done());
  EXPECT_TRUE(OpenDocuments().empty());
  EXPECT_EQ(theApp.recentFiles()->entries(), QStringList{QFileInfo(raw).absoluteFilePath()});
}

TEST(RecentPairKeyTest, NamesTheLeftImageByNameOnlyInTheRightImagesFolder) {
  EXPECT_EQ(RecentPairKey("/photos/right.png", "/photos/left.png"), "/photos/right.png + left.png");
  // In another folder the bare name would not be enough to find the left image, so its full path
  // is kept.
  EXPECT_EQ(RecentPairKey("/photos/right.png", "/other/left.png"), "/photos/right.png + /other/left.png");
}

}  // namespace
