// SPDX-License-Identifier: Apache-2.0
// 论文 → 中间视图…: the message without a pair, the window on the multi-view scene (the view at each
// slider position is the engine's, the hole overlay, the measures against an original at the position
// given), and the exports of the view and of a sweep.
#include "app/synthesis_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstring>

#include "app/framework/scripted_prompts.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imageio/read_image.h"
#include "imaging/synthesis.h"
#include "tests/app/view_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;

QString DataFile(const char* name) { return QStringLiteral(VORA_SOURCE_DIR "/data/") + QString::fromLatin1(name); }
QString Scene(double t) { return QStringLiteral(VORA_SOURCE_DIR "/data/scene_t%1.png").arg(t, 0, 'f', 2); }

class SynthesisWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    ASSERT_TRUE(m_dir.isValid());
  }

  // A run on the scene's two cameras' views, as the pair dialog makes it.
  CSynthesisWindow* Open() {
    PairChoice choice;
    choice.rightPath = Scene(0.0);
    choice.leftPath = Scene(1.0);
    choice.right = vora::imageio::ReadImage(choice.rightPath.toStdString())->image;
    choice.left = vora::imageio::ReadImage(choice.leftPath.toStdString())->image;
    choice.blockSize = 8;
    choice.range = 32;
    m_windows.document().StartStereo(std::move(choice));
    m_windows.document().worker().Wait();
    EXPECT_NE(m_windows.document().run(), nullptr);
    EXPECT_TRUE(m_windows.view().OnCmdMsg(ID_VIEW_SYNTHESIS, nullptr));
    CSynthesisWindow* window = m_windows.view().synthesisWindow();
    EXPECT_NE(window, nullptr);
    if (window != nullptr) window->WaitIdle();
    return window;
  }

  // The engine's view of the scene at t from the block method's maps, as the window makes it.
  static vora::SynthesisResult<3> Expected(double t) {
    const vora::RgbImage right = vora::imageio::ReadViewImage(Scene(0.0).toStdString())->image.colour;
    const vora::RgbImage left = vora::imageio::ReadViewImage(Scene(1.0).toStdString())->image.colour;
    const vora::ViewDisparities maps = vora::EstimateViewDisparities(
        vora::imageio::GreyOf(right), vora::imageio::GreyOf(left), vora::StereoOptions{.blockSize = 8, .range = 32});
    vora::SynthesisOptions options;
    options.position = t;
    return vora::SynthesizeView(right, left, maps.right, maps.left, options);
  }

  QTemporaryDir m_dir;
  DocumentWindows m_windows;
  ScriptedPrompts m_script;
};

TEST_F(SynthesisWindowTest, WithoutAPairItSaysToOpenOne) {
  m_script.Expect(
      ScriptedPrompts::MessageBox("中间视图需要一个立体图像对的估计结果：请先运行 论文 → 打开立体图像对…。"));
  fw::ScopedPrompts installed(m_script);
  ASSERT_TRUE(m_windows.view().OnCmdMsg(ID_VIEW_SYNTHESIS, nullptr));
  EXPECT_TRUE(m_script.done());
  EXPECT_EQ(m_windows.view().synthesisWindow(), nullptr);
}

TEST_F(SynthesisWindowTest, TheSliderShowsTheEnginesViewAtItsPosition) {
  CSynthesisWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "中间视图 - scene_t0.00.png");
  ASSERT_EQ(window->shownPosition(), 0.5);
  const vora::SynthesisResult<3> middle = Expected(0.5);
  QImage shown = window->shownImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shown.width(), 320);
  EXPECT_EQ(std::memcmp(shown.constScanLine(100), middle.view.row(100), 320 * 3), 0);
  EXPECT_EQ(window->shownHoles(), middle.holeCount);

  // Moves in a row: the latest wins, and the view follows it.
  for (int value : {10, 20, 30, 25}) window->slider()->setValue(value);
  window->WaitIdle();
  ASSERT_EQ(window->shownPosition(), 0.25);
  const vora::SynthesisResult<3> quarter = Expected(0.25);
  shown = window->shownImage().convertToFormat(QImage::Format_RGB888);
  EXPECT_EQ(std::memcmp(shown.constScanLine(150), quarter.view.row(150), 320 * 3), 0);
  EXPECT_TRUE(window->holesLine()->text().startsWith(QStringLiteral("空洞：%1 像素").arg(quarter.holeCount)));

  // The overlay paints the holes red and nothing else.
  window->holesBox()->setChecked(true);
  shown = window->shownImage().convertToFormat(QImage::Format_RGB888);
  int red = 0;
  for (int r = 0; r < 240; ++r) {
    for (int c = 0; c < 320; ++c) {
      const bool hole = quarter.holes.at(r, c) == 255;
      const QRgb pixel = shown.pixel(c, r);
      if (hole) {
        EXPECT_EQ(QColor(pixel), QColor(255, 0, 0));
        ++red;
      } else {
        ASSERT_EQ(qRed(pixel), quarter.view.at(r, c, 0));
      }
    }
  }
  EXPECT_EQ(red, quarter.holeCount);
}

TEST_F(SynthesisWindowTest, MeasuresAgainstAnOriginalAtTheGivenPosition) {
  CSynthesisWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->measuresLine()->text(),
            "未选择原始视图：选择一幅真实的中间视图并给出其位置，即可计算 PSNR 和 SSIM。");
  ASSERT_TRUE(window->SetOriginal(Scene(0.5)));
  window->WaitIdle();
  // The figures of vora-cli synthesize on the same scene and maps.
  EXPECT_EQ(window->measuresLine()->text(),
            "与原始视图比较（t = 0.50）：PSNR 25.46 dB，非空洞 PSNR 26.33 dB（空洞 2096 像素），SSIM 0.8856"
            "（彩色，三个通道的平均）");
  // The position is the user's word: the middle view taken as seen from 0.25 measures far worse.
  window->originalPosition()->setValue(0.25);
  window->WaitIdle();
  EXPECT_TRUE(window->measuresLine()->text().startsWith("与原始视图比较（t = 0.25）：PSNR 18.87 dB"))
      << window->measuresLine()->text().toStdString();
  ASSERT_TRUE(window->SetOriginal(Scene(0.25)));
  window->WaitIdle();
  EXPECT_EQ(window->measuresLine()->text(),
            "与原始视图比较（t = 0.25）：PSNR 25.86 dB，非空洞 PSNR 26.56 dB（空洞 1600 像素），SSIM 0.8985"
            "（彩色，三个通道的平均）");

  m_script.Expect(ScriptedPrompts::MessageBox("原始视图为 256 × 256，而视图为 320 × 240：两者必须大小相同。"));
  fw::ScopedPrompts installed(m_script);
  EXPECT_FALSE(window->SetOriginal(DataFile("right.raw")));
  EXPECT_TRUE(m_script.done());
}

TEST_F(SynthesisWindowTest, ExportsTheViewAndTheSweep) {
  CSynthesisWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const QString view = m_dir.filePath("view.png");
  const QString video = m_dir.filePath("sweep.y4m");
  window->sweepViews()->setValue(3);
  m_script.Expect(ScriptedPrompts::File(view));
  m_script.Expect(ScriptedPrompts::File(video));
  m_script.Expect(ScriptedPrompts::MessageBox(QStringLiteral("已导出 3 个视图：“%1”及其 PNG 帧。").arg(video)));
  fw::ScopedPrompts installed(m_script);
  window->ExportView();
  window->ExportSweep();
  EXPECT_TRUE(m_script.done());
  EXPECT_EQ(vora::imageio::ReadViewImage(view.toStdString())->image.colour, Expected(0.5).view);
  EXPECT_EQ(vora::imageio::ReadViewImage(m_dir.filePath("sweep_0002.png").toStdString())->image.colour,
            Expected(1.0).view);
  EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("sweep_0000.png")));
  EXPECT_EQ(QFileInfo(video).size(), 39 + 3 * (6 + 3 * 320 * 240));
}

}  // namespace
