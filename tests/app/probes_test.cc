// SPDX-License-Identifier: Apache-2.0
// The dialogs' reads of the picked files run on workers: the window keeps answering and repainting while
// a read is held (the seam a slow mount or a huge file would be), OK pressed meanwhile takes effect when
// the read ends, a newer pick's answer is never overwritten by an older read's, and a dialog closed or
// destroyed while a read runs is left alone by its answer.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/pairdlg.h"
#include "app/truthdlg.h"
#include "imageio/write_image.h"
#include "tests/app/dialog_probes.h"
#include "tests/app/view_harness.h"

namespace {

using namespace vora_app_testing;

// Holds every read of one path on its worker until Release(); other paths go straight through.
class HeldRead {
 public:
  explicit HeldRead(QString path) : m_path(std::move(path)) {}
  ~HeldRead() {
    Release();
    QThreadPool::globalInstance()->waitForDone();  // no worker may still hold the semaphores
  }

  FileProbes::Gate Gate() {
    return [this](const QString& path) {
      if (path != m_path) return;
      m_arrived.release();
      m_release.tryAcquire(1, 30000);  // a read on the interface thread would fail here, not hang
    };
  }
  // Whether the held read has reached the gate, on its worker.
  bool Arrived() { return m_arrived.tryAcquire(1, 30000); }
  void Release() { m_release.release(1000); }

 private:
  QString m_path;
  QSemaphore m_arrived, m_release;
};

// Counts the paint events a widget gets.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

class ProbesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    ASSERT_TRUE(m_dir.isValid());
    m_slow = Png("slow.png", 30, 40);  // the file whose read a test holds
    m_left = Png("left.png", 30, 40);
  }
  QString Png(const QString& name, int rows, int columns) {
    const QString path = m_dir.filePath(name);
    EXPECT_TRUE(vora::imageio::WriteGreyPng(path.toStdString(), vora::GreyImage(rows, columns)));
    return path;
  }
  QString Pfm(const QString& name, int rows, int columns) {
    const QString path = m_dir.filePath(name);
    EXPECT_TRUE(vora::imageio::WritePfm(path.toStdString(), vora::DisparityImage(rows, columns)));
    return path;
  }

  QTemporaryDir m_dir;
  QString m_slow, m_left;
};

TEST_F(ProbesTest, ThePairDialogAnswersAndRepaintsWhileAFileIsReadAndOkWaitsForIt) {
  HeldRead held(m_slow);
  CPairDlg dialog;
  dialog.probes().SetGateForTesting(held.Gate());
  dialog.show();
  PaintCount paints(dialog.infoLine());
  QSignalSpy finished(&dialog, &QDialog::finished);

  dialog.SetPaths(m_slow, m_left);
  ASSERT_TRUE(held.Arrived());
  EXPECT_TRUE(dialog.Probing());
  dialog.okButton()->click();
  // The event loop turns: a timer fires and the line that says the file is being read is painted.
  bool fired = false;
  QTimer::singleShot(0, &dialog, [&fired] { fired = true; });
  const int paintsBefore = paints.count;
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired && paints.count > paintsBefore; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.infoLine()->text() == "右图像：正在读取…　　左图像：40 × 30，PNG"; }, 10000))
      << dialog.infoLine()->text().toStdString();
  EXPECT_TRUE(dialog.Probing());
  EXPECT_EQ(finished.count(), 0);

  held.Release();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：40 × 30，PNG　　左图像：40 × 30，PNG");
  ASSERT_EQ(finished.count(), 1);  // the OK pressed during the read
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ProbesTest, AnOlderReadsAnswerNeverOverwritesANewerPick) {
  const QString slow = m_slow;
  const QString wide = Png("wide.png", 30, 41);
  HeldRead held(slow);
  CPairDlg dialog;
  dialog.probes().SetGateForTesting(held.Gate());
  QLineEdit* right = dialog.pathBox(CPairDlg::kRight);
  right->setText(slow);
  emit right->editingFinished();
  ASSERT_TRUE(held.Arrived());
  right->setText(wide);
  emit right->editingFinished();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：41 × 30，PNG　　左图像：未选择");

  held.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.probes().inFlight() == 0; }, 30000));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：41 × 30，PNG　　左图像：未选择");
  EXPECT_EQ(dialog.Chosen().right, wide);

  // A read still running when the images are swapped answers for the side its path went to.
  HeldRead again(slow);
  dialog.probes().SetGateForTesting(again.Gate());
  dialog.SetPaths(wide, slow);
  ASSERT_TRUE(again.Arrived());
  dialog.SwapImages();
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：正在读取…　　左图像：41 × 30，PNG");
  again.Release();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：40 × 30，PNG　　左图像：41 × 30，PNG");
}

// The last pair's files are looked for on a worker too; the boxes fill in when the answer comes, and not
// at all when a file has gone.
TEST_F(ProbesTest, TheLastPairIsOfferedOnceItsFilesAreFound) {
  QSettings settings;
  settings.setValue("Pair/right", m_slow);
  settings.setValue("Pair/left", m_left);
  {
    HeldRead held(m_slow);
    CPairDlg dialog;
    dialog.probes().SetGateForTesting(held.Gate());
    dialog.OfferLastPair();
    ASSERT_TRUE(held.Arrived());
    EXPECT_TRUE(dialog.Probing());
    EXPECT_EQ(dialog.pathBox(CPairDlg::kRight)->text(), "");
    held.Release();
    ASSERT_TRUE(WaitForProbes(dialog));
    EXPECT_EQ(dialog.pathBox(CPairDlg::kRight)->text(), m_slow);
    EXPECT_EQ(dialog.infoLine()->text(), "右图像：40 × 30，PNG　　左图像：40 × 30，PNG");
  }
  settings.setValue("Pair/left", m_dir.filePath("gone.png"));
  {
    CPairDlg dialog;
    dialog.OfferLastPair();
    ASSERT_TRUE(WaitForProbes(dialog));
    EXPECT_EQ(dialog.pathBox(CPairDlg::kRight)->text(), "");
    EXPECT_EQ(dialog.infoLine()->text(), "右图像：未选择　　左图像：未选择");
  }
  settings.remove("Pair");
}

TEST_F(ProbesTest, AReadEndingAfterTheDialogClosedOrWentTouchesNothing) {
  const QString slow = m_slow;
  const QString left = m_left;
  {
    // Cancelled with OK pending: the read's end accepts nothing.
    HeldRead held(slow);
    CPairDlg dialog;
    dialog.probes().SetGateForTesting(held.Gate());
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.SetPaths(slow, left);
    ASSERT_TRUE(held.Arrived());
    dialog.okButton()->click();
    dialog.reject();
    held.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.probes().inFlight() == 0; }, 30000));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  {
    // Destroyed: the answer is dropped (the sanitizers' build would see a use after free).
    HeldRead held(slow);
    auto pair = std::make_unique<CPairDlg>();
    pair->probes().SetGateForTesting(held.Gate());
    pair->SetPaths(slow, left);
    const vora::DisparityImage estimate(30, 40);
    auto truth = std::make_unique<CTruthDlg>(estimate);
    truth->probes().SetGateForTesting(held.Gate());
    truth->SetTruthPath(slow);
    ASSERT_TRUE(held.Arrived());
    ASSERT_TRUE(held.Arrived());
    pair.reset();
    truth.reset();
    held.Release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

// A pair picked together is read into one store on two workers; swapped while one read is held, each
// image still goes to the side its path went to, in the store the run takes.
TEST_F(ProbesTest, APairSwappedWhileItIsReadReachesTheRunAsShown) {
  vora::GreyImage right(30, 40), left(30, 40);
  for (std::size_t i = 0; i < right.values.size(); ++i) {
    right.values[i] = std::uint8_t(i * 7);
    left.values[i] = std::uint8_t(i * 3 + 1);
  }
  ASSERT_TRUE(vora::imageio::WriteGreyPng(m_slow.toStdString(), right));
  ASSERT_TRUE(vora::imageio::WriteGreyPng(m_left.toStdString(), left));
  HeldRead held(m_slow);
  CPairDlg dialog;
  dialog.rangeBox()->setValue(8);
  dialog.probes().SetGateForTesting(held.Gate());
  dialog.SetPaths(m_slow, m_left);
  ASSERT_TRUE(held.Arrived());
  dialog.SwapImages();
  held.Release();
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.okButton()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.problemLine()->text().toStdString();
  const PairChoice choice = dialog.TakeChoice();
  ASSERT_NE(choice.store, nullptr);
  EXPECT_TRUE(std::ranges::equal(choice.store->right(), left.values));
  EXPECT_TRUE(std::ranges::equal(choice.store->left(), right.values));
}

TEST_F(ProbesTest, TheTruthDialogReadsOnAWorkerAndReadsTheMaskAgainAtEachOk) {
  const QString slow = Pfm("truth.pfm", 3, 4);
  const QString mask = m_dir.filePath("mask.png");
  ASSERT_TRUE(vora::imageio::WriteGreyPng(mask.toStdString(), vora::GreyImage(3, 5)));  // not the truth's size
  HeldRead held(slow);
  const vora::DisparityImage estimate(3, 4);
  CTruthDlg dialog(estimate);
  dialog.probes().SetGateForTesting(held.Gate());
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.SetTruthPath(slow);
  ASSERT_TRUE(held.Arrived());
  EXPECT_EQ(dialog.infoLine()->text(), "真值：正在读取…");
  bool fired = false;
  QTimer::singleShot(0, &dialog, [&fired] { fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 10000));
  EXPECT_TRUE(dialog.Probing());
  held.Release();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "真值：4 × 3，视差值");

  dialog.SetMaskPath(mask);
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dialog.problemLine()->text().startsWith("无法比较：")) << dialog.problemLine()->text().toStdString();
  // The mask mended in place: the next OK reads it again and accepts.
  vora::GreyImage mended(3, 4);
  for (auto& value : mended.values) value = 255;
  ASSERT_TRUE(vora::imageio::WriteGreyPng(mask.toStdString(), mended));
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  ASSERT_EQ(finished.count(), 1) << dialog.problemLine()->text().toStdString();
  ASSERT_NE(dialog.mask(), nullptr);
  EXPECT_EQ(*dialog.mask(), mended);
}

}  // namespace
