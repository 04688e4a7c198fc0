// SPDX-License-Identifier: Apache-2.0
// The pair dialog's 更多选项 (app/matcher_options.h): every option of the matcher reaches the run, the
// semi-global ones only with sgm, the defaults shown are the engine's, the choices are remembered, and
// what the engine refuses is refused in the dialog in Chinese, naming the option as vora-cli does.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <random>

#include "app/matcher_options.h"
#include "app/pairdlg.h"
#include "app/stereo_run.h"
#include "imaging/match_presets.h"
#include "imaging/matching.h"
#include "tests/app/dialog_probes.h"

namespace {

using vora::MatchCost;
using vora::MatchMethod;
using vora_app_testing::WaitForProbes;

void Forget() { QSettings().remove(QStringLiteral("PairDialog")); }

class MatcherOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    Forget();
  }
  void TearDown() override { Forget(); }

  // A random texture of rows x columns, written as a PGM: both images of a pair the dialog accepts.
  QString Texture(int rows, int columns) {
    const QString path = m_dir.filePath(QStringLiteral("t%1x%2.pgm").arg(columns).arg(rows));
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "P5\n" << columns << ' ' << rows << "\n255\n";
    std::mt19937 random(7);
    for (int i = 0; i < rows * columns; ++i) out.put(char(random() >> 24));
    return path;
  }

  QTemporaryDir m_dir;
};

// Every option under 更多选项 reaches the run's options, and the next dialog shows it again.
TEST_F(MatcherOptionsTest, EveryOptionReachesTheRunAndIsRemembered) {
  {
    CPairDlg dialog;
    dialog.methodBox()->setCurrentIndex(1);  // sgm, no preset
    CMatcherOptions& more = *dialog.moreOptions();
    more.minDisparityBox()->setValue(-4);
    more.costBox()->setCurrentIndex(2);  // sobel
    more.sobelCapBox()->setValue(20);
    more.censusBox()->setCurrentIndex(2);  // 9x7
    more.p1Box()->setValue(12);
    more.p2Box()->setValue(150);
    more.adaptiveP2Box()->setChecked(true);
    more.pathsBox()->setCurrentIndex(2);  // 5
    more.uniquenessBox()->setValue(15);
    more.subPixelBox()->setCurrentIndex(2);  // off
    more.leftRightBox()->setCurrentIndex(1);  // on
    more.toleranceBox()->setValue(2);
    more.medianBox()->setCurrentIndex(2);
    more.speckleSizeBox()->setValue(50);
    more.speckleRangeBox()->setValue(3);
    more.fillBox()->setChecked(true);
    more.memoryLimitBox()->setValue(2.5);
    const QString pair = Texture(30, 40);
    dialog.SetPaths(pair, pair);
    ASSERT_TRUE(WaitForProbes(dialog));
    dialog.rangeBox()->setValue(8);
    dialog.okButton()->click();
    ASSERT_TRUE(WaitForProbes(dialog));
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.problemLine()->text().toStdString();
  }
  CPairDlg dialog;  // the next dialog, from the settings
  const vora::StereoOptions o = dialog.Matcher();
  EXPECT_EQ(o.method, MatchMethod::kSgm);
  EXPECT_EQ(o.minDisparity, -4);
  EXPECT_EQ(o.cost, MatchCost::kSobel);
  EXPECT_EQ(o.sobelCap, 20);
  EXPECT_EQ(o.census, vora::CensusWindow::k9x7);
  EXPECT_EQ(o.p1, 12);
  EXPECT_EQ(o.p2, 150);
  EXPECT_TRUE(o.adaptiveP2);
  EXPECT_EQ(o.paths, 5);
  EXPECT_EQ(o.uniqueness, 15);
  EXPECT_EQ(o.subPixel, false);
  EXPECT_EQ(o.leftRightCheck, true);
  EXPECT_EQ(o.leftRightTolerance, 2);
  EXPECT_EQ(o.median, false);
  EXPECT_EQ(o.speckleSize, 50);
  EXPECT_EQ(o.speckleRange, 3);
  EXPECT_TRUE(o.fillBackground);
  EXPECT_EQ(dialog.moreOptions()->MemoryLimit(), std::uint64_t{5} << 29);

  // The block method takes none of the semi-global group, which it disables; the rest it keeps.
  dialog.methodBox()->setCurrentIndex(0);
  const vora::StereoOptions block = dialog.Matcher();
  EXPECT_FALSE(dialog.moreOptions()->sgmGroup()->isEnabled());
  EXPECT_FALSE(block.p1 || block.p2 || block.uniqueness || block.subPixel);
  EXPECT_FALSE(block.adaptiveP2);
  EXPECT_EQ(block.paths, 8);
  EXPECT_EQ(block.census, vora::CensusWindow::k5x5);
  EXPECT_EQ(block.cost, MatchCost::kSobel);
  EXPECT_EQ(block.minDisparity, -4);
  EXPECT_EQ(block.speckleSize, 50);
  // The block refinement is the block method's alone.
  EXPECT_FALSE(block.refineBlocks);
  dialog.moreOptions()->refineBlocksBox()->setCurrentIndex(1);
  EXPECT_TRUE(dialog.Matcher().refineBlocks);
  dialog.methodBox()->setCurrentIndex(1);
  EXPECT_FALSE(dialog.Matcher().refineBlocks);
  EXPECT_FALSE(dialog.moreOptions()->refineBlocksBox()->isEnabled());
}

// A fresh dialog leaves everything to the method: the boxes say what that gives, from the engine's
// defaults, and follow the method, the preset and the cost; refinements are enabled with what they refine.
TEST_F(MatcherOptionsTest, TheDefaultsShownAreTheMethodsPresetsAndCosts) {
  CPairDlg dialog;
  CMatcherOptions& more = *dialog.moreOptions();
  EXPECT_EQ(dialog.Matcher().method, MatchMethod::kBlock);
  EXPECT_EQ(more.minDisparityBox()->text(), "默认（-31）");
  EXPECT_EQ(more.uniquenessBox()->text(), "默认（0）");
  EXPECT_EQ(more.leftRightBox()->currentText(), "默认（关）");
  EXPECT_EQ(more.sobelCapBox()->value(), 31);
  EXPECT_EQ(more.toleranceBox()->value(), 1);
  EXPECT_EQ(more.memoryLimitBox()->text(), "8.0 GiB");
  EXPECT_EQ(more.refineBlocksBox()->currentText(), "默认（关）");
  dialog.presetBox()->setCurrentIndex(1);  // fast: the block method with the refinement
  EXPECT_EQ(more.refineBlocksBox()->currentText(), "默认（开）");
  EXPECT_EQ(more.costBox()->currentText(), "默认（sobel）");
  dialog.presetBox()->setCurrentIndex(0);
  EXPECT_FALSE(more.sobelCapBox()->isEnabled());
  EXPECT_FALSE(more.toleranceBox()->isEnabled());

  dialog.methodBox()->setCurrentIndex(1);
  dialog.presetBox()->setCurrentIndex(2);  // accurate: census 9 x 7, the left-right check
  EXPECT_EQ(more.minDisparityBox()->text(), "默认（0）");
  EXPECT_EQ(more.costBox()->currentText(), "默认（census）");
  EXPECT_EQ(more.censusBox()->currentText(), "默认（9x7）");
  EXPECT_EQ(more.p1Box()->text(), "默认（8）");
  EXPECT_EQ(more.p2Box()->text(), "默认（96）");
  EXPECT_EQ(more.pathsBox()->currentText(), "默认（8）");
  EXPECT_EQ(more.uniquenessBox()->text(), "默认（10）");
  EXPECT_EQ(more.subPixelBox()->currentText(), "默认（开）");
  EXPECT_EQ(more.leftRightBox()->currentText(), "默认（开）");
  EXPECT_EQ(more.medianBox()->currentText(), "默认（开）");
  EXPECT_EQ(more.speckleSizeBox()->text(), "默认（100）");
  EXPECT_EQ(more.speckleRangeBox()->text(), "默认（2）");
  EXPECT_TRUE(more.censusBox()->isEnabled());
  EXPECT_TRUE(more.toleranceBox()->isEnabled());

  more.costBox()->setCurrentIndex(1);  // sad: its own penalties
  EXPECT_EQ(more.p1Box()->text(), "默认（40）");
  EXPECT_EQ(more.p2Box()->text(), "默认（160）");
  EXPECT_FALSE(more.censusBox()->isEnabled());
  more.p1Box()->setValue(200);  // P2's default is at least P1
  EXPECT_EQ(more.p2Box()->text(), "默认（200）");
  more.speckleSizeBox()->setValue(0);  // the speckle filter off: its range has nothing to refine
  EXPECT_FALSE(more.speckleRangeBox()->isEnabled());
}

struct MatcherRefusal {
  const char* name;
  int rows, columns, range;
  std::function<void(CPairDlg&)> choose;
  const char* problem;
};

void PrintTo(const MatcherRefusal& row, std::ostream* out) { *out << row.name; }

class MatcherRefusalTest : public MatcherOptionsTest, public ::testing::WithParamInterface<MatcherRefusal> {};

void Sgm(CPairDlg& dialog) { dialog.methodBox()->setCurrentIndex(1); }

TEST_P(MatcherRefusalTest, TheDialogRefusesInChineseAndStaysOpen) {
  const MatcherRefusal& row = GetParam();
  CPairDlg dialog;
  QSignalSpy finished(&dialog, &QDialog::finished);
  const QString pair = Texture(row.rows, row.columns);
  dialog.SetPaths(pair, pair);
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.blockSizeBox()->setValue(4);
  dialog.rangeBox()->setValue(row.range);
  row.choose(dialog);
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dialog.problemLine()->isVisibleTo(&dialog));
  // The figure a run needs is the engine's estimate (tested with it), the rest the dialog's words.
  const QString needed = QString::fromStdString(vora::MemoryText(vora::RunMemoryBytes(row.rows, row.columns, dialog.Matcher())));
  EXPECT_EQ(dialog.problemLine()->text(), QString::fromUtf8(row.problem).replace(QStringLiteral("%NEEDED%"), needed));
}

INSTANTIATE_TEST_SUITE_P(
    Pair, MatcherRefusalTest,
    ::testing::Values(
        MatcherRefusal{"CensusWithTheBlockMethod", 30, 40, 16,
                       [](CPairDlg& d) { d.moreOptions()->costBox()->setCurrentIndex(3); },
                       "块匹配 (block) 不接受：census 代价 (--cost census)。请选用半全局匹配 (--method sgm)。"},
        MatcherRefusal{"P2BelowP1", 30, 40, 16,
                       [](CPairDlg& d) {
                         Sgm(d);
                         d.moreOptions()->p1Box()->setValue(100);
                         d.moreOptions()->p2Box()->setValue(50);
                       },
                       "惩罚 P2 50 小于 P1 100：P2 (--p2) 须不小于 P1 (--p1)。"},
        MatcherRefusal{"P2BelowTheCostsDefaultP1", 30, 40, 16,
                       [](CPairDlg& d) {
                         Sgm(d);  // sad: P1 40
                         d.moreOptions()->p2Box()->setValue(20);
                       },
                       "惩罚 P2 20 小于 P1 40：P2 (--p2) 须不小于 P1 (--p1)。"},
        MatcherRefusal{"MinDisparityAboveTheRange", 30, 40, 16,
                       [](CPairDlg& d) { d.moreOptions()->minDisparityBox()->setValue(20); },
                       "最小视差 20 无法使用：搜索范围为 16 时，最小视差 (--min-disparity) 可为 -15 到 16。"},
        MatcherRefusal{"ToleranceAboveTheRange", 30, 40, 16,
                       [](CPairDlg& d) {
                         Sgm(d);
                         d.moreOptions()->toleranceBox()->setValue(20);
                       },
                       "左右一致性容差 20 无法使用：搜索范围为 16 时，容差 (--left-right-tolerance) 可为 0 到 16。"},
        MatcherRefusal{"Census9x7OnSixRows", 6, 40, 16,
                       [](CPairDlg& d) {
                         Sgm(d);
                         d.presetBox()->setCurrentIndex(2);
                       },
                       "census 窗口 9x7 放不进宽 40 列、高 6 行的图像：请选用 5x5 窗口 (--census 5x5) 或更大的图像。"},
        MatcherRefusal{"Census5x5OnFourRows", 4, 40, 16,
                       [](CPairDlg& d) {
                         Sgm(d);
                         d.moreOptions()->costBox()->setCurrentIndex(3);  // census, 5 x 5 by default
                       },
                       "census 窗口 5x5 放不进宽 40 列、高 4 行的图像：请选用其他匹配代价 (--cost)。"},
        MatcherRefusal{"MedianOnTwoRows", 2, 40, 16, Sgm,
                       "3×3 中值滤波放不进宽 40 列、高 2 行的图像：请关闭中值滤波 (--median off)。"},
        // 1000 x 800 at 257 shifts on 8 paths holds more than 100 MiB of kept paths, costs and sums.
        MatcherRefusal{"AboveTheMemoryLimit", 800, 1000, 256,
                       [](CPairDlg& d) {
                         Sgm(d);
                         d.moreOptions()->memoryLimitBox()->setValue(0.1);
                       },
                       "此次运行需要 %NEEDED% 内存，超过内存上限 102 MiB：请调高内存上限 (--memory-limit)、选用 5 条路径 "
                       "(--paths 5) 或减小搜索范围。"}),
    [](const ::testing::TestParamInfo<MatcherRefusal>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The refusals the dialog's boxes cannot reach (their ranges hold the values), as a front end that sets
// the options itself meets them: each in Chinese, naming the option and what it takes.
struct WordedProblem {
  const char* name;
  std::function<void(vora::StereoOptions&)> set;
  const char* text;
};

TEST(MatchingProblemTextTest, EveryRefusalIsWordedInChinese) {
  const WordedProblem rows[] = {
      {"sobel cap", [](vora::StereoOptions& o) { o.sobelCap = 0; }, "Sobel 截断值 0 无法使用：Sobel 截断值 (--sobel-cap) 可为 1 到 127。"},
      {"P1", [](vora::StereoOptions& o) { o.method = MatchMethod::kSgm; o.p1 = 5000; },
       "惩罚 P1 5000 无法使用：惩罚 (--p1, --p2) 可为 0 到 4000。"},
      {"paths", [](vora::StereoOptions& o) { o.method = MatchMethod::kSgm; o.paths = 6; },
       "路径数 6 无法使用：路径数 (--paths) 可为 8 或 5。"},
      {"uniqueness", [](vora::StereoOptions& o) { o.method = MatchMethod::kSgm; o.uniqueness = 100; },
       "唯一性比例 100 无法使用：唯一性比例 (--uniqueness) 可为 0（关）到 99。"},
      {"speckle size", [](vora::StereoOptions& o) { o.speckleSize = -1; },
       "斑点大小 -1 无法使用：斑点大小 (--speckle-size) 可为 0（关）或更大。"},
      {"speckle range", [](vora::StereoOptions& o) { o.speckleRange = -1; },
       "斑点视差范围 -1 无法使用：斑点视差范围 (--speckle-range) 可为 0 或更大。"},
      {"refinement with sgm", [](vora::StereoOptions& o) { o.method = MatchMethod::kSgm; o.refineBlocks = true; },
       "块细化 (--refine-blocks) 只用于块匹配 (block)：半全局匹配本就为每个像素给出视差。"},
      {"three things the block method lacks",
       [](vora::StereoOptions& o) {
         o.cost = MatchCost::kCensus;
         o.uniqueness = 10;
         o.subPixel = true;
       },
       "块匹配 (block) 不接受：census 代价 (--cost census)、唯一性检查 (--uniqueness)、亚像素细化 (--sub-pixel)。"
       "请选用半全局匹配 (--method sgm)。"},
  };
  for (const WordedProblem& row : rows) {
    vora::StereoOptions options;
    row.set(options);
    EXPECT_EQ(StereoParameterProblem(30, 40, 8, 16, false, options), QString::fromUtf8(row.text)) << row.name;
  }
}

}  // namespace
