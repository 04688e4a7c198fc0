// SPDX-License-Identifier: Apache-2.0
// 论文 → 与真值比较…: the message without an estimation, the ground-truth dialog (disparity files, 8-bit
// grey levels with their scale, a mask, refusals) and the measures window (its table, the copy, the saved
// error map).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <random>

#include "app/framework/scripted_prompts.h"
#include "app/measures_window.h"
#include "app/resources.h"
#include "app/truthdlg.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imageio/write_image.h"
#include "imaging/colour_map.h"
#include "imaging/evaluate.h"
#include "tests/app/dialog_probes.h"
#include "tests/app/view_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;

class TruthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    ASSERT_TRUE(m_dir.isValid());
  }

  // A document whose run is on a 30 x 40 pair.
  void Run() {
    // The left view is the right one moved three columns to the right, so the disparity is 3, well
    // inside the range of 8. Columns 0 to 3 of the left view all repeat column 0 of the right one,
    // because the index is clamped at the edge.
    PairChoice choice;
    choice.right = vora::GreyImage(30, 40);
    choice.left = vora::GreyImage(30, 40);
    // The fixed seed gives the same noise on every platform, as the standard defines the sequence
    // of mt19937. Taking the top eight of its 32 bits fills the whole grey range.
    std::mt19937 random(3);
    for (auto& v : choice.right.values) v = std::uint8_t(random() >> 24);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 40; ++c) choice.left.at(r, c) = choice.right.at(r, std::max(0, c - 3));
    choice.blockSize = 8;
    choice.range = 8;
    m_windows.document().StartStereo(std::move(choice));
    // The estimation runs on the document's worker, so the run may be looked at only after this
    // wait.
    m_windows.document().worker().Wait();
    ASSERT_NE(m_windows.document().run(), nullptr);
  }
  // Needs a successful Run() first, as the pointer is not checked. The reference points into the
  // document's current run, so copy the image before changing it, as the truth images do.
  const vora::DisparityImage& Estimate() { return m_windows.document().run()->disparity; }

  QString Pfm(const QString& name, const vora::DisparityImage& image) {
    const QString path = m_dir.filePath(name);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failed write the path is still returned and the test goes on to fail at the dialog.
    EXPECT_TRUE(vora::imageio::WritePfm(path.toStdString(), image));
    return path;
  }
  QString Png(const QString& name, const vora::GreyImage& image) {
    const QString path = m_dir.filePath(name);
    EXPECT_TRUE(vora::imageio::WriteGreyPng(path.toStdString(), image));
    return path;
  }

  // Runs the command with the dialog answered by `act`; the shown prompts stay in m_script.
  void Compare(std::function<void(CTruthDlg&)> act) {
    // The callback runs inside the command, before Compare returns, so callers may capture their
    // locals by reference. The cast is unchecked: this command's dialog must be a CTruthDlg. An
    // ASSERT that fails in the callback leaves the callback only.
    m_script.Expect(ScriptedPrompts::Act([act](QDialog& dialog) { act(static_cast<CTruthDlg&>(dialog)); }));
    fw::ScopedPrompts installed(m_script);
    ASSERT_TRUE(m_windows.view().OnCmdMsg(ID_COMPARE_TRUTH, nullptr));
  }

  QTemporaryDir m_dir;
  DocumentWindows m_windows;
  ScriptedPrompts m_script;
};

TEST_F(TruthTest, WithoutAnEstimationItSaysToRunOneFirst) {
  m_script.Expect(ScriptedPrompts::MessageBox("此文档还没有视差估计结果，请先运行 论文 → 选择输入（或 打开立体图像对…）。"));
  fw::ScopedPrompts installed(m_script);
  // The command counts as handled even though it only shows a message.
  ASSERT_TRUE(m_windows.view().OnCmdMsg(ID_COMPARE_TRUTH, nullptr));
  EXPECT_TRUE(m_script.done());
  EXPECT_EQ(m_windows.view().measuresWindow(), nullptr);
}

TEST_F(TruthTest, TheSelectInputRoadsEstimateCountsToo) {
  vora::IntMatrix blocks(256, 256);
  // Only the first 16 x 16 entries are filled, one for each block of 16 pixels in a 256 x 256
  // image. The rest of the matrix is not part of the estimate.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) blocks[r][c] = r - c;
  m_windows.document().KeepSeedEstimate(blocks, 16);
  const vora::DisparityImage* estimate = m_windows.document().Estimate();
  ASSERT_NE(estimate, nullptr);
  EXPECT_EQ(estimate->rows, 256);
  EXPECT_EQ(estimate->at(0, 0), 0.0f);
  EXPECT_EQ(estimate->at(255, 0), 15.0f);
  // Row 17 lies in block row 1 and column 40 in block column 2, so the value is 1 - 2 = -1. This
  // also shows that negative disparities are kept.
  EXPECT_EQ(estimate->at(17, 40), -1.0f);
}

TEST_F(TruthTest, TheMeasuresWindowShowsTheTableAndTheErrorMap) {
  Run();
  // The estimate itself, but one pixel 2 off and one unknown: n = 1199, one error of 2.
  vora::DisparityImage truth = Estimate();
  // The table below follows from this pixel: 1 of 1199 is 0.08 % for bad0.5 and bad1, while bad2
  // stays 0 because an error of exactly 2 is not above 2. The average is 2 / 1199 = 0.002 and the
  // rms is the root of 4 / 1199, 0.058.
  truth.at(0, 0) += 2;
  truth.at(0, 1) = std::numeric_limits<float>::quiet_NaN();
  const QString path = Pfm("truth.pfm", truth);
  Compare([&](CTruthDlg& dialog) {
    dialog.SetTruthPath(path);
    ASSERT_TRUE(WaitForProbes(dialog));
    EXPECT_EQ(dialog.infoLine()->text(), "真值：40 × 30，视差值");
    // isVisibleTo asks whether the box would show if the dialog did, so the answer does not depend
    // on the dialog being on screen.
    EXPECT_FALSE(dialog.scaleBox()->isVisibleTo(&dialog));
    dialog.accept();
    ASSERT_TRUE(WaitForProbes(dialog));
  });
  EXPECT_TRUE(m_script.done());
  CMeasuresWindow* window = m_windows.view().measuresWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "与真值比较 - truth.pfm");
  // A block estimate has no holes: no dense columns, which would repeat the others.
  EXPECT_EQ(window->TableText(),
            "measure\tall\n"
            "n\t1199\nbad0.5\t0.08\nbad1\t0.08\nbad2\t0.00\nbad4\t0.00\ninvalid\t0.00\n"
            "avgerr\t0.002\nrms\t0.058\nA50\t0.000\nA90\t0.000\nA95\t0.000\nA99\t0.000\nD1\t0.00\n");
  EXPECT_EQ(window->densityLine(), nullptr);
  EXPECT_EQ(window->errorMap(), vora::ErrorMap(Estimate(), truth, nullptr));

  window->CopyTable();
  EXPECT_EQ(QApplication::clipboard()->text(), window->TableText());

  m_script.Expect(ScriptedPrompts::File(m_dir.filePath("errors.png")));
  {
    fw::ScopedPrompts installed(m_script);
    window->SaveErrorMap();
  }
  const QImage saved(m_dir.filePath("errors.png"));
  ASSERT_EQ(saved.size(), QSize(40, 30));
  const vora::RgbImage& map = window->errorMap();
  // QImage takes x before y and the map takes row before column. Pixel (0, 0) is the one with the
  // error and (5, 5) one without, so both kinds of colour are compared.
  EXPECT_EQ(saved.pixel(0, 0), qRgb(map.at(0, 0, 0), map.at(0, 0, 1), map.at(0, 0, 2)));
  EXPECT_EQ(saved.pixel(5, 5), qRgb(map.at(5, 5, 0), map.at(5, 5, 1), map.at(5, 5, 2)));
  window->close();
}

TEST_F(TruthTest, GreyLevelsTakeTheScaleAndAMaskAddsTheNonoccludedSet) {
  Run();
  // Grey = 4 x the estimate (disparities 0..8 here): with scale 4 the truth is the estimate.
  vora::GreyImage grey(30, 40);
  vora::GreyImage mask(30, 40);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c) {
      // The added 1 keeps the level above 0 where the estimate is 0, and all 1200 pixels are
      // counted below. It also puts the truth a quarter above the estimate: disparity 3 becomes
      // grey 13, and 13 / 4 is 3.25.
      grey.at(r, c) = std::uint8_t(std::lround(4 * std::max(0.0f, Estimate().at(r, c))) + 1);
      // The first ten columns are marked 128 and left out of the second set, which leaves 30 x 30
      // = 900 of the 1200 pixels.
      mask.at(r, c) = c < 10 ? 128 : 255;
    }
  const QString truthPath = Png("grey.png", grey);
  const QString maskPath = Png("mask.png", mask);
  Compare([&](CTruthDlg& dialog) {
    dialog.SetTruthPath(truthPath);
    ASSERT_TRUE(WaitForProbes(dialog));
    EXPECT_EQ(dialog.infoLine()->text(), "真值：40 × 30，8 位灰度（视差 = 灰度 / 比例）");
    EXPECT_TRUE(dialog.scaleBox()->isVisibleTo(&dialog));
    dialog.scaleBox()->setValue(4);
    dialog.SetMaskPath(maskPath);
    // Accepted right after the mask is set, with no wait in between, so the dialog has to cope
    // with a mask it may still be reading.
    dialog.accept();
    ASSERT_TRUE(WaitForProbes(dialog));
  });
  CMeasuresWindow* window = m_windows.view().measuresWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->table()->columnCount(), 2);
  EXPECT_EQ(window->table()->horizontalHeaderItem(1)->text(), "非遮挡 (nonocc)");
  const vora::DisparityImage truth = vora::GroundTruthFromGrey(grey, 4);
  const vora::Measures expected = vora::Evaluate(Estimate(), truth, &mask);
  EXPECT_EQ(window->table()->item(0, 0)->text(), QString::number(expected.all.n));
  EXPECT_EQ(window->table()->item(0, 1)->text(), QString::number(expected.nonocc->n));
  // Row 6 is avgerr, counting from n as row 0. A new measure placed before it would shift this
  // index.
  EXPECT_EQ(window->table()->item(6, 1)->text(), QString::number(*expected.nonocc->avgerr, 'f', 3));
  EXPECT_TRUE(window->TableText().startsWith("measure\tall\tnonocc\nn\t1200\t900\n"));
  window->close();
}

TEST(MeasuresWindowTest, AnEstimateWithHolesGetsTheDenseColumnsAndItsDensity) {
  // Two rows of four: the holes of the second row take 2 (the smaller neighbour) and 5 (the one
  // neighbour at the end); the truth is 2 everywhere, the right half not occluded.
  const float hole = std::numeric_limits<float>::quiet_NaN();
  vora::DisparityImage estimate(2, 4);
  // Six of eight pixels have an estimate, so the density is 75 %. Only the 5 is wrong at first:
  // bad1 is 1/8 over all and 1/4 in the right half. Filling the last hole with 5 adds a second
  // error, giving 2/8 and 2/4 in the dense columns.
  estimate.values = {2, 2, 2, 2, 2, hole, 5, hole};
  vora::DisparityImage truth(2, 4);
  truth.values.assign(8, 2);
  vora::GreyImage mask(2, 4);
  mask.values = {128, 128, 255, 255, 128, 128, 255, 255};
  CMeasuresWindow window(vora::Evaluate(estimate, truth, &mask), vora::ErrorMap(estimate, truth, &mask),
                         QStringLiteral("truth.pfm"));
  ASSERT_EQ(window.table()->columnCount(), 4);
  EXPECT_EQ(window.table()->horizontalHeaderItem(2)->text(), "稠密 全部 (dense all)");
  EXPECT_EQ(window.table()->horizontalHeaderItem(3)->text(), "稠密 非遮挡 (dense nonocc)");
  const QStringList lines = window.TableText().split(QLatin1Char('\n'));
  EXPECT_EQ(lines[0], "measure\tall\tnonocc\tdense all\tdense nonocc");
  EXPECT_EQ(lines[3], "bad1\t12.50\t25.00\t25.00\t50.00");
  EXPECT_EQ(lines[6], "invalid\t25.00\t25.00\t0.00\t0.00");
  EXPECT_EQ(lines[14], "density\t75.00");
  ASSERT_NE(window.densityLine(), nullptr);
  EXPECT_EQ(window.densityLine()->text(),
            "稠密 (dense)：无估计的像素取同一行左右最近估计中较小者（背景填充）后再计算。密度 75.00 %");
}

struct TruthRefusal {
  const char* name;
  int truthRows, truthColumns;
  bool badMask;
  const char* problem;  // the start of the refusal
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it, a failure would print the raw bytes of the row.
void PrintTo(const TruthRefusal& row, std::ostream* out) { *out << row.name; }

class TruthRefusalTest : public TruthTest, public ::testing::WithParamInterface<TruthRefusal> {};

TEST_P(TruthRefusalTest, TheDialogSaysWhyAndStaysOpen) {
  const TruthRefusal& row = GetParam();
  Run();
  QString truthPath;
  // Zero rows stand for no file at all: the path stays empty and the dialog is accepted without a
  // truth.
  if (row.truthRows > 0) truthPath = Pfm("truth.pfm", vora::DisparityImage(row.truthRows, row.truthColumns));
  QString maskPath;
  if (row.badMask) {
    vora::GreyImage mask(30, 40);
    mask.at(3, 5) = 7;
    maskPath = Png("mask.png", mask);
  }
  CTruthDlg dialog(Estimate());
  // QDialog emits finished whenever it is accepted or rejected, so a count of 0 after accept()
  // proves that the refusal kept the dialog open. The spy must be connected before accept() is
  // called.
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.SetTruthPath(truthPath);
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.SetMaskPath(maskPath);
  dialog.accept();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dialog.problemLine()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.problemLine()->text().startsWith(QString::fromUtf8(row.problem)))
      << dialog.problemLine()->text().toStdString();
}

// The wrong size is a single column too many, and the message gives width before height: 30 rows
// by 41 columns read as 41 x 30. The names become parts of test names, so they can't contain
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Truth, TruthRefusalTest,
    ::testing::Values(TruthRefusal{"NoFile", 0, 0, false, "请选择真值文件。"},
                      TruthRefusal{"WrongSize", 30, 41, false, "无法比较：the ground truth is 41 x 30 pixels"},
                      TruthRefusal{"BadMask", 30, 40, true, "无法比较：the mask has the value 7 at row 3, column 5"}),
    RowName<TruthRefusal>);

}  // namespace
