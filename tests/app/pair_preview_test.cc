// SPDX-License-Identifier: Apache-2.0
// The pair dialog's 预览…: it opens a window on the dialog's current images, refuses what OK would refuse
// for the images, and switches between the red-cyan anaglyph and the divider the mouse drags.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/pair_preview.h"
#include "app/pairdlg.h"
#include "imageio/write_image.h"
#include "tests/app/dialog_probes.h"
#include "tests/app/view_harness.h"

namespace {

using namespace vora_app_testing;

class PairPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    ASSERT_TRUE(m_dir.isValid());
  }
  QString Png(const QString& name, int rows, int columns, std::vector<std::uint8_t> values) {
    vora::GreyImage image(rows, columns);
    image.values = std::move(values);
    const QString path = m_dir.filePath(name);
    EXPECT_TRUE(vora::imageio::WriteGreyPng(path.toStdString(), image));
    return path;
  }
  QTemporaryDir m_dir;
};

QRgb At(const QImage& image, int column, int row) { return image.pixel(column, row) & 0xFFFFFFu; }

TEST_F(PairPreviewTest, OpensOnTheDialogsImagesAndTogglesBetweenAnaglyphAndDivider) {
  const QString right = Png(QStringLiteral("right.png"), 2, 4, {200, 201, 202, 203, 204, 205, 206, 207});
  const QString left = Png(QStringLiteral("left.png"), 2, 4, {10, 11, 12, 13, 14, 15, 16, 17});
  CPairDlg dialog;
  dialog.SetPaths(right, left);
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.previewButton()->text(), QStringLiteral("预览(&V)…"));
  EXPECT_EQ(dialog.previewWindow(), nullptr);
  dialog.previewButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  CPairPreview* preview = dialog.previewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->windowTitle(), QStringLiteral("立体图像对预览"));
  EXPECT_EQ(preview->modeBox()->itemText(0), QStringLiteral("红青立体图（红：左图像，青：右图像）"));
  EXPECT_EQ(preview->modeBox()->itemText(1), QStringLiteral("分割对比（左：左图像，右：右图像，拖动分割线）"));

  // Red from the left image, green and blue from the right.
  EXPECT_EQ(preview->mode(), CPairPreview::kAnaglyph);
  QImage shown = preview->Rendered();
  ASSERT_EQ(shown.size(), QSize(4, 2));
  EXPECT_EQ(At(shown, 0, 0), 0x0AC8C8u);
  EXPECT_EQ(At(shown, 3, 1), 0x11CFCFu);

  // The divider starts in the middle: the left image left of it, the right image right of it.
  preview->modeBox()->setCurrentIndex(1);
  EXPECT_EQ(preview->mode(), CPairPreview::kDivider);
  EXPECT_EQ(preview->divider(), 2);
  shown = preview->Rendered();
  EXPECT_EQ(At(shown, 1, 0), 0x0B0B0Bu);
  EXPECT_EQ(At(shown, 3, 1), 0xCFCFCFu);
  // Pressed and dragged, it follows the mouse, within the image.
  QTest::mousePress(preview->canvas(), Qt::LeftButton, {}, QPoint(3, 0));
  EXPECT_EQ(preview->divider(), 3);
  QMouseEvent drag(QEvent::MouseMove, QPointF(1, 0), preview->canvas()->mapToGlobal(QPointF(1, 0)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(preview->canvas(), &drag);
  EXPECT_EQ(preview->divider(), 1);
  QMouseEvent beyond(QEvent::MouseMove, QPointF(50, 0), preview->canvas()->mapToGlobal(QPointF(50, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(preview->canvas(), &beyond);
  EXPECT_EQ(preview->divider(), 4);
  QTest::mouseRelease(preview->canvas(), Qt::LeftButton, {}, QPoint(3, 0));
  QMouseEvent hover(QEvent::MouseMove, QPointF(1, 0), preview->canvas()->mapToGlobal(QPointF(1, 0)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(preview->canvas(), &hover);
  EXPECT_EQ(preview->divider(), 4);
  preview->modeBox()->setCurrentIndex(0);
  EXPECT_EQ(At(preview->Rendered(), 0, 0), 0x0AC8C8u);

  // After 交换左右图像, the same window shows the images as they now are.
  dialog.swapButton()->click();
  dialog.previewButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.previewWindow(), preview);
  EXPECT_EQ(At(preview->Rendered(), 0, 0), 0xC80A0Au);
}

TEST_F(PairPreviewTest, RefusesWhatOkWouldRefuseForTheImages) {
  const QString wide = Png(QStringLiteral("wide.png"), 2, 4, std::vector<std::uint8_t>(8, 0));
  const QString tall = Png(QStringLiteral("tall.png"), 4, 2, std::vector<std::uint8_t>(8, 0));
  CPairDlg dialog;
  dialog.previewButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.problemLine()->text(), QStringLiteral("请选择右图像和左图像。"));
  dialog.SetPaths(wide, tall);
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.previewButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_TRUE(dialog.problemLine()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.problemLine()->text(), QStringLiteral("右图像（4 × 2）与左图像（2 × 4）大小不同。"));
  EXPECT_EQ(dialog.previewWindow(), nullptr);
}

}  // namespace
