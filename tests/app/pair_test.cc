// SPDX-License-Identifier: Apache-2.0
// The real-data road in the desktop program: the pair dialog's picks and refusals, the run off the
// user-interface thread (equal to a direct run, never two runs mixed), a run's grid at its size (layout,
// zoom, scroll range, colouring, legend), the readout, the exports read back, and the copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QCheckBox>
#include <QSettings>
#include <QUrl>
#include <QDropEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/colour_choice.h"
#include "app/framework/scripted_prompts.h"
#include "app/grid_geometry.h"
#include "app/grid_painter.h"
#include "app/image_files.h"
#include "app/messages.h"
#include "app/pairdlg.h"
#include "imaging/match_presets.h"
#include "app/readout.h"
#include "app/resources.h"
#include "app/stereo_run.h"
#include "app/stereo_worker.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imageio/psnr_text.h"
#include "imageio/read_disparities.h"
#include "imageio/write_image.h"
#include "imaging/colour_map.h"
#include "imaging/psnr.h"
#include "imaging/image_store.h"
#include "imaging/stereo.h"
#include "tests/app/dialog_probes.h"
#include "tests/app/view_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;

// A texture and its copy moved `shift` columns to the right (edge columns repeated): every block whose
// moved copy stays inside matches at disparity `shift`.
struct Pair {
  // Callers brace-initialize this in order, right image first, as
  // ThePairsStoreGoesToTheRunWithItsSides does for DirectRun. Swapping the two members would still
  // compile and would silently exchange the sides.
  vora::GreyImage right, left;
};

// Each left pixel is taken from the right column `shift` places earlier, held inside the image.
// With shift 3, left column 10 is right column 7, and left columns 0 to 3 all repeat right column
// 0. A negative shift moves the texture the other way, with the repeats at the right edge. The
// same seed gives the same texture each time, so a test can build a pair twice and compare.
Pair ShiftedPair(int rows, int columns, int shift, std::uint32_t seed) {
  Pair pair{vora::GreyImage(rows, columns), vora::GreyImage(rows, columns)};
  std::mt19937 random(seed);
  // The generator yields 32 bits, and the shift keeps the top eight, so a value lies between 0 and
  // 255 and the cast loses nothing.
  for (auto& value : pair.right.values) value = std::uint8_t(random() >> 24);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) pair.left.at(r, c) = pair.right.at(r, std::clamp(c - shift, 0, columns - 1));
  return pair;
}

// Writes the binary PGM form: a text header with the width before the height, then one byte per
// pixel, row by row. Binary mode matters because a pixel of value 10 must not be turned into a
// line ending of another length.
void WritePgm(const QString& path, const vora::GreyImage& image) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << "P5\n" << image.columns << ' ' << image.rows << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.values.data()), std::streamsize(image.values.size()));
}

// Makes the choice that the dialog would otherwise hand over, so run tests need no files. The two
// paths are plain labels here and are not written to disk. The choice's store is left unassigned,
// so the pixels travel in the choice's own right and left images.
PairChoice ChoiceOf(const Pair& pair, int blockSize = 8, int range = 16, bool leftReference = false) {
  PairChoice choice;
  choice.rightPath = QStringLiteral("right.pgm");
  choice.leftPath = QStringLiteral("left.pgm");
  choice.right = pair.right;
  choice.left = pair.left;
  choice.blockSize = blockSize;
  choice.range = range;
  choice.leftReference = leftReference;
  return choice;
}

// The engine run directly, as vora-cli makes it.
struct Direct {
  vora::ImageStore store;
  vora::StereoResult result;
};
// Sets up the reference result for the worker and document tests: it sizes a store by the right
// image, copies both images into their planes and lets the engine work on that store. The left
// image must have the right one's size, since the copies do not check bounds. The store is
// returned together with the result because SamePlanes needs the planes and other checks need the
// blocks and the PSNR.
Direct DirectRun(const Pair& pair, int blockSize, int range, bool leftReference) {
  Direct direct{vora::ImageStore(pair.right.rows, pair.right.columns), {}};
  std::ranges::copy(pair.right.values, direct.store.right().begin());
  std::ranges::copy(pair.left.values, direct.store.left().begin());
  vora::StereoOptions options;
  options.blockSize = blockSize;
  options.range = range;
  options.reference = leftReference ? vora::ReferenceSide::kLeft : vora::ReferenceSide::kRight;
  direct.result = vora::EstimateStereo(direct.store, options);
  return direct;
}

// Compares planes 0 to 3 byte for byte, so a shown pane and the engine's plane must share their
// numbering. The length comes from the expected store alone and the run's side is read through a
// bare pointer, so the run must be at least as large. Tests that depend on the size check it on
// its own.
bool SamePlanes(const StereoRun& run, const vora::ImageStore& store) {
  for (int plane = 0; plane < 4; ++plane) {
    const auto expected = store.plane(vora::ImageStore::Plane(plane));
    if (!std::equal(expected.begin(), expected.end(), run.plane(plane))) return false;
  }
  return true;
}

// Reads a written disparity file back (PFM, or KITTI PNG: value / 256, none outside 0 to 256).
void ExpectDisparityFile(const QString& path, const vora::DisparityImage& expected, ExportFormat format) {
  const vora::imageio::ReadResult<vora::DisparityImage> result = vora::imageio::ReadDisparities(path.toStdString());
  ASSERT_TRUE(result) << result.error().message;
  const vora::DisparityImage& read = result->image;
  ASSERT_EQ(read.rows, expected.rows);
  ASSERT_EQ(read.columns, expected.columns);
  // Mismatches are counted and reported once, so a wholly wrong file gives one failure instead of
  // one per pixel.
  int wrong = 0;
  for (std::size_t i = 0; i < expected.values.size(); ++i) {
    const float want = expected.values[i];
    const float got = read.values[i];
    // The range test is written as a negation so that NaN also counts as a hole, as do infinities
    // and negative values. A wanted -5 must therefore read back as not finite, while a wanted 5,
    // stored as 1280, must read back as exactly 5. For PFM there are no holes, and an infinity has
    // to come back as the same infinity.
    const bool kittiHole = format == ExportFormat::kKittiPng && !(want >= 0 && want < 256);
    if (kittiHole ? std::isfinite(got) : got != want) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << path.toStdString();
}

// A chosen image, wherever the dialog put it: in the store of a pair read together, or its own.
vora::GreyImage ChosenImage(const PairChoice& choice, int side) {
  // Without a store, the choice owns two separate images and the wanted one is returned directly.
  // With a store, the plane is copied into a fresh image, so the result can be compared with ==
  // and stays valid after the choice has been moved into a run.
  if (!choice.store) return side == CPairDlg::kRight ? choice.right : choice.left;
  vora::GreyImage image(choice.store->rows(), choice.store->columns());
  const auto plane = side == CPairDlg::kRight ? choice.store->right() : choice.store->left();
  std::ranges::copy(plane, image.values.begin());
  return image;
}

// GoogleTest builds a new fixture for each test, so each has an empty folder of its own and names
// such as r.pgm can be reused without clashing.
class PairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to write files
    // into a folder that could not be made.
    ASSERT_TRUE(m_dir.isValid());
    // The colouring is shared by the whole program and also remembered in the settings, so it is
    // set here and again in TearDown. Otherwise a test that picks turbo or jet would change what
    // the next one renders.
    SetCurrentColourMap(vora::ColourMap::kGrey);
  }
  void TearDown() override { SetCurrentColourMap(vora::ColourMap::kGrey); }

  // Writes the image under the given name in the test's folder and returns the full path, ready
  // for a path box. Using a name again replaces the earlier file.
  QString File(const QString& name, const vora::GreyImage& image) {
    const QString path = m_dir.filePath(name);
    WritePgm(path, image);
    return path;
  }

  // The folder and its files are removed when the fixture is destroyed, so tests do not clean up
  // after themselves.
  QTemporaryDir m_dir;
};

// ---------------------------------------------------------------------------------------------------
// The dialog

// A pair read as the dialog reads two files picked together: each side on a thread of its own, into
// one store.
struct ReadTogether {
  // The two threads write different members, left on the second thread and right on this one, and
  // join comes before the constructor returns, so a finished object can be read without locking.
  // The PairStore ends with the constructor, so the outcomes are examined after it has gone.
  ReadTogether(const QString& rightPath, const QString& leftPath) {
    vora::imageio::PairStore store;
    std::thread other([&] { left = LoadImageFile(leftPath, store, vora::ImageStore::kLeft); });
    right = LoadImageFile(rightPath, store, vora::ImageStore::kRight);
    other.join();
  }
  LoadOutcome right, left;
};

// Two files picked together are read at once and handed to the run in the store they were decoded
// into; each outcome, its error and its warnings are what reading the file alone gives.
TEST_F(PairTest, APairReadTogetherGivesWhatEachFileReadAloneGives) {
  // Each of the large images has 700 × 800 = 560,000 pixels, so the two together hold 1,120,000
  // bytes against the 1,048,576 of 1 MiB. Shrinking them could drop the pair below the size that
  // this test wants to reach.
  const Pair small = ShiftedPair(30, 40, 3, 5);
  // Large enough (over 1 MiB together) to be read on two threads.
  const Pair large = ShiftedPair(700, 800, 4, 6);
  for (const auto& [name, image] : {std::pair{"small.png", &small.right}, std::pair{"large_r.png", &large.right},
                                    std::pair{"large_l.png", &large.left}}) {
    ASSERT_TRUE(vora::imageio::WriteGreyPng(m_dir.filePath(name).toStdString(), *image));
  }
  // This file has the size of small.png but another format, which lets a case show that two
  // formats can share one store.
  File("small.pgm", small.left);
  // 40 rows of 30 columns hold the same 1,200 pixels as the small images' 30 rows of 40. Comparing
  // pixel counts would accept this file beside small.png, so the case proves that rows and columns
  // are compared separately.
  File("tall.pgm", vora::GreyImage(40, 30));
  QFile cut(m_dir.filePath("cut.png"));
  const QByteArray whole = [&] {
    QFile file(m_dir.filePath("large_l.png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(whole.left(whole.size() / 2));  // fails midway through its image data
  cut.close();
  QFile text(m_dir.filePath("notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no image");
  text.close();
  QFile shortRaw(m_dir.filePath("short.raw"));
  ASSERT_TRUE(shortRaw.open(QIODevice::WriteOnly));
  // A raw file carries no header. These 100 bytes are far fewer than the 65,536 of a 256 × 256
  // image, yet the case below expects the file to load, with a warning, at the size of full.raw
  // and to share a store with it.
  shortRaw.write(QByteArray(100, '\x11'));
  shortRaw.close();
  QFile fullRaw(m_dir.filePath("full.raw"));
  ASSERT_TRUE(fullRaw.open(QIODevice::WriteOnly));
  fullRaw.write(QByteArray(65536, '\x22'));
  fullRaw.close();

  const struct {
    const char* right;
    const char* left;
    bool together;  // both read, of one size: in one store
  } cases[] = {
      {"small.png", "small.pgm", true},   {"large_r.png", "large_l.png", true}, {"large_r.png", "cut.png", false},
      {"cut.png", "large_r.png", false},  {"absent.png", "small.png", false},  {"small.png", "notes.txt", false},
      {"short.raw", "full.raw", true},    {"small.png", "tall.pgm", false},    {"absent.png", "cut.png", false},
  };
  // For each case, the pair is read on two threads and then each side is read again alone. Error,
  // warnings, format, size and pixels must agree, which shows that neither side is affected by the
  // other, even when the other fails at once or midway.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.right) + " " + c.left);
    const QString paths[] = {m_dir.filePath(c.right), m_dir.filePath(c.left)};
    const ReadTogether pair(paths[0], paths[1]);
    const LoadOutcome* together[] = {&pair.right, &pair.left};
    for (int side = 0; side < 2; ++side) {
      const LoadOutcome alone = LoadImageFile(paths[side]);
      const LoadOutcome& read = *together[side];
      EXPECT_EQ(read.error, alone.error);
      EXPECT_EQ(read.warnings, alone.warnings);
      // Both outcomes must agree on success before either is opened. This is an ASSERT because the
      // lines below read the loaded image of each.
      ASSERT_EQ(read.loaded.has_value(), alone.loaded.has_value());
      // A side that failed in both readings has no pixels to compare. Its error and warnings have
      // been compared already.
      if (!read.loaded) continue;
      EXPECT_EQ(read.loaded->format, alone.loaded->format);
      EXPECT_EQ(read.loaded->rows(), alone.loaded->image.rows);
      EXPECT_EQ(read.loaded->columns(), alone.loaded->image.columns);
      const std::span<const std::uint8_t> pixels = read.loaded->pixels();
      EXPECT_TRUE(std::ranges::equal(pixels, alone.loaded->image.values));
    }
    // Two sides share a store when both loaded and both point at the same one. The test for a null
    // pointer is needed because two separately held images would have equal null pointers and
    // would count as shared. For small.png with tall.pgm, both load but the result must be false.
    const bool shared = pair.right.loaded && pair.left.loaded && pair.right.loaded->pair &&
                        pair.right.loaded->pair == pair.left.loaded->pair;
    EXPECT_EQ(shared, c.together);
  }
  // The messages themselves: the same as a file read alone gives.
  const ReadTogether failed(m_dir.filePath("large_r.png"), m_dir.filePath("cut.png"));
  EXPECT_EQ(failed.left.error, QStringLiteral("无法读取图像文件“%1”：PNG 文件不完整（已被截断）").arg(m_dir.filePath("cut.png")));
  const ReadTogether raw(m_dir.filePath("short.raw"), m_dir.filePath("full.raw"));
  ASSERT_EQ(raw.right.warnings.size(), 1);
  EXPECT_TRUE(raw.right.warnings[0].contains(QStringLiteral("short.raw"))) << raw.right.warnings[0].toStdString();
}

// The dialog hands a pair read together to the run in its store, its planes exchanged with the sides;
// a side read again afterwards takes both images out of the store into images of their own.
TEST_F(PairTest, ThePairsStoreGoesToTheRunWithItsSides) {
  // The right and left textures differ by the shift, so an exchange of the sides shows up in the
  // pixel comparison. The third file repeats the right image, so after it is read again the
  // expected pixels stay the same and just the way they are stored changes.
  const Pair pair = ShiftedPair(30, 40, 3, 9);
  const QString right = File("r.pgm", pair.right);
  const QString left = File("l.pgm", pair.left);
  const QString other = File("o.pgm", pair.right);
  enum Step { kAsPicked, kSwapped, kRightReadAgain };
  for (const Step step : {kAsPicked, kSwapped, kRightReadAgain}) {
    SCOPED_TRACE(int(step));
    CPairDlg dialog;
    dialog.rangeBox()->setValue(8);
    dialog.SetPaths(right, left);
    ASSERT_TRUE(WaitForProbes(dialog));
    if (step == kSwapped) dialog.SwapImages();
    if (step == kRightReadAgain) {
      // Setting the text of a line edit from code does not emit editingFinished, so the signal is
      // emitted by hand to act as a user leaving the box. The new reading runs on its own, which
      // is why the probes are awaited before OK is clicked.
      dialog.pathBox(CPairDlg::kRight)->setText(other);
      emit dialog.pathBox(CPairDlg::kRight)->editingFinished();
      ASSERT_TRUE(WaitForProbes(dialog));
    }
    dialog.okButton()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.problemLine()->text().toStdString();
    PairChoice choice = dialog.TakeChoice();
    // A swap keeps the shared store and exchanges its sides. Reading one side again must leave the
    // store empty, as the new image was not decoded into it.
    EXPECT_EQ(choice.store != nullptr, step != kRightReadAgain);
    const bool swapped = step == kSwapped;
    EXPECT_EQ(ChosenImage(choice, CPairDlg::kRight), swapped ? pair.left : pair.right);
    EXPECT_EQ(ChosenImage(choice, CPairDlg::kLeft), swapped ? pair.right : pair.left);
    // The run takes the store as it is, and gives what a run on the two images gives.
    const Direct direct = DirectRun({ChosenImage(choice, CPairDlg::kRight), ChosenImage(choice, CPairDlg::kLeft)},
                                    choice.blockSize, choice.range, false);
    // The direct run is made first because it reads the choice's images and settings, and this
    // move gives the choice away.
    const std::shared_ptr<const StereoRun> run = RunStereo(std::move(choice));
    ASSERT_TRUE(run && run->error.isEmpty());
    EXPECT_TRUE(SamePlanes(*run, direct.store));
  }
}

// Follows the line under the path boxes through three states: nothing chosen, one file read, and
// one file that cannot be read. Sizes are shown as width × height, so the image built with 30 rows
// and 40 columns appears as 40 × 30. The failure on the left must leave the right side's text as
// it was.
TEST_F(PairTest, TheDialogShowsEachPickedFilesSizeAndFormat) {
  const Pair pair = ShiftedPair(30, 40, 3, 1);
  CPairDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "打开立体图像对");
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：未选择　　左图像：未选择");
  EXPECT_EQ(dialog.blockSizeBox()->value(), 16);
  EXPECT_EQ(dialog.rangeBox()->value(), 32);
  EXPECT_EQ(dialog.rangeBox()->maximum(), 1024);
  EXPECT_EQ(dialog.referenceBox()->currentText(), "右");

  dialog.pathBox(CPairDlg::kRight)->setText(File("r.pgm", pair.right));
  emit dialog.pathBox(CPairDlg::kRight)->editingFinished();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：40 × 30，PGM/PPM　　左图像：未选择");
  dialog.pathBox(CPairDlg::kLeft)->setText(m_dir.filePath("absent.pgm"));
  emit dialog.pathBox(CPairDlg::kLeft)->editingFinished();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：40 × 30，PGM/PPM　　左图像：无法读取");
}

// What the dialog hands over is what its controls show: both files as read, the block size and range,
// and the reference picked (左 is the left image), offscreen, without the end-to-end run.
TEST_F(PairTest, TheDialogsChoiceIsWhatItsControlsShow) {
  // The block size 6 and range 12 used below differ from the dialog's starting values of 16 and
  // 32, so a choice that ignored the boxes would be noticed. The loop runs both references, so
  // neither can pass merely by being the default.
  const Pair pair = ShiftedPair(30, 40, 3, 2);
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left);
    CPairDlg dialog;
    dialog.SetPaths(File("r.pgm", pair.right), File("l.pgm", pair.left));
    ASSERT_TRUE(WaitForProbes(dialog));
    dialog.blockSizeBox()->setValue(6);
    dialog.rangeBox()->setValue(12);
    dialog.referenceBox()->setCurrentText(left ? QStringLiteral("左") : QStringLiteral("右"));
    ASSERT_TRUE(dialog.okButton()->isEnabled()) << dialog.problemLine()->text().toStdString();
    dialog.okButton()->click();
    ASSERT_TRUE(WaitForProbes(dialog));
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.problemLine()->text().toStdString();
    const PairChoice choice = dialog.TakeChoice();
    EXPECT_EQ(choice.leftReference, left);
    EXPECT_EQ(choice.blockSize, 6);
    EXPECT_EQ(choice.range, 12);
    EXPECT_EQ(ChosenImage(choice, CPairDlg::kRight), pair.right);
    EXPECT_EQ(ChosenImage(choice, CPairDlg::kLeft), pair.left);
  }
}

// The method and the presets, the options under 更多选项, and the choice remembered by the next dialog; a
// semi-global run shows its pixels without a disparity in the legend.
TEST_F(PairTest, TheDialogOffersTheMethodAndPresetsAndRemembersThem) {
  const QStringList keys = {"PairDialog/Method", "PairDialog/Preset", "PairDialog/Cost", "PairDialog/LeftRight",
                            "PairDialog/Fill"};
  // The dialog starts from the last accepted choice, so leftovers from earlier runs have to go
  // before the default values can be checked. They are removed again at the end, for the tests
  // that follow.
  for (const QString& key : keys) QSettings().remove(key);
  const Pair pair = ShiftedPair(30, 40, 3, 2);
  {
    // This dialog lives in a block of its own and is destroyed before the second one opens, so
    // what the second shows can come from the settings alone.
    CPairDlg dialog;
    EXPECT_EQ(dialog.methodBox()->currentText(), "块匹配 (block)");
    EXPECT_TRUE(dialog.presetBox()->isEnabled());
    EXPECT_FALSE(dialog.costBox()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.Matcher().method, vora::MatchMethod::kBlock);
    // The fast preset is the block method: the method box shows it, the block size becomes the preset's.
    dialog.presetBox()->setCurrentText(QStringLiteral("快速 (fast)"));
    EXPECT_EQ(dialog.methodBox()->currentText(), "块匹配 (block)");
    EXPECT_FALSE(dialog.methodBox()->isEnabled());
    EXPECT_TRUE(dialog.blockSizeBox()->isEnabled());
    EXPECT_EQ(dialog.blockSizeBox()->value(), 8);
    EXPECT_TRUE(dialog.Matcher().refineBlocks);
    EXPECT_EQ(dialog.Matcher().cost, vora::MatchCost::kSobel);
    dialog.presetBox()->setCurrentText(QStringLiteral("无"));
    // Leaving the preset gives the method box back to the user. The semi-global method has no use
    // for a block size, so choosing it by hand must disable that box.
    EXPECT_TRUE(dialog.methodBox()->isEnabled());
    dialog.methodBox()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.blockSizeBox()->isEnabled());
    dialog.presetBox()->setCurrentText(QStringLiteral("精确 (accurate)"));
    EXPECT_EQ(dialog.methodBox()->currentText(), "半全局匹配 (sgm)");
    dialog.moreButton()->click();
    EXPECT_TRUE(dialog.costBox()->isVisibleTo(&dialog));
    dialog.fillBox()->setChecked(true);
    dialog.SetPaths(File("r.pgm", pair.right), File("l.pgm", pair.left));
    ASSERT_TRUE(WaitForProbes(dialog));
    dialog.rangeBox()->setValue(8);
    dialog.okButton()->click();
    ASSERT_TRUE(WaitForProbes(dialog));
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.problemLine()->text().toStdString();
    PairChoice choice = dialog.TakeChoice();
    // The expected options are taken from the engine's own preset function rather than written
    // out, so retuning the preset does not break this test. What it checks is that the dialog
    // passes the preset on unchanged, with the fill option added on top.
    vora::StereoOptions expected = vora::WithPreset(vora::StereoOptions{}, vora::MatchPreset::kAccurate);
    EXPECT_EQ(choice.matcher.method, vora::MatchMethod::kSgm);
    EXPECT_EQ(choice.matcher.census, expected.census);
    EXPECT_EQ(choice.matcher.leftRightCheck, expected.leftRightCheck);
    EXPECT_TRUE(choice.matcher.fillBackground);

    StereoWorker worker;
    QSignalSpy finished(&worker, &StereoWorker::finished);
    // Filling was checked on the dialog's choice above. It is turned off for the run so that
    // rejected pixels stay without a disparity and can be counted below.
    choice.matcher.fillBackground = false;
    worker.Start(std::move(choice));
    worker.Wait();
    ASSERT_EQ(finished.count(), 1);
    // The signal carries the run as a shared pointer inside a variant. The first index picks the
    // recorded emission and the second its first argument.
    const auto run = finished.at(0).at(0).value<std::shared_ptr<const StereoRun>>();
    ASSERT_TRUE(run && run->error.isEmpty());
    EXPECT_EQ(run->method, vora::MatchMethod::kSgm);
    EXPECT_GT(run->invalidPixels, 0);  // the left-right check rejects the left edge the right view lacks
  }
  {
    CPairDlg dialog;  // the last choice again
    EXPECT_EQ(dialog.methodBox()->currentText(), "半全局匹配 (sgm)");
    EXPECT_EQ(dialog.presetBox()->currentText(), "精确 (accurate)");
    EXPECT_TRUE(dialog.fillBox()->isChecked());
    EXPECT_FALSE(dialog.blockSizeBox()->isEnabled());
  }
  for (const QString& key : keys) QSettings().remove(key);
}

// The prompt's answer is queued before the button is clicked, because the click runs the whole
// file dialog before it returns. The scope object is declared after the script, so it is destroyed
// first and the script outlives its use. An empty queue at the end proves that the dialog really
// asked.
TEST_F(PairTest, TheBrowseButtonPicksThroughAFileDialog) {
  const Pair pair = ShiftedPair(30, 40, 3, 1);
  const QString right = File("r.pgm", pair.right);
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::File(right));
  fw::ScopedPrompts installed(script);
  CPairDlg dialog;
  dialog.browseButton(CPairDlg::kRight)->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_TRUE(script.done());
  ASSERT_EQ(script.shown().size(), 1u);
  EXPECT_EQ(script.shown()[0].text, "选择右图像");
  EXPECT_EQ(dialog.pathBox(CPairDlg::kRight)->text(), right);
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：40 × 30，PGM/PPM　　左图像：未选择");
}

// One row of the refusal table: what is put in the dialog and what it must answer. The text may
// contain %DIR%, which the test replaces by its temporary folder, since that path differs from run
// to run.
struct Refusal {
  const char* name;
  const char* right;  // file names of the test's folder; "" leaves the box empty
  const char* left;
  int blockSize, range;
  const char* problem;  // the whole text, or its start when it ends in "…"
};

// GoogleTest finds this overload through the argument's type and prints the row's name in its
// messages instead of the raw contents of the structure.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

// Joins the fixture's folder and helpers with a table row as the parameter, so each refusal runs
// as a separate test with fresh files.
class RefusalTest : public PairTest, public ::testing::WithParamInterface<Refusal> {};

// Puts one bad input in the dialog, clicks OK and expects a visible reason and no finished signal.
// Then it corrects the input in the same dialog and expects acceptance, which shows that a refusal
// leaves nothing behind that blocks a later attempt.
TEST_P(RefusalTest, TheDialogSaysWhyAndStaysOpen) {
  const Refusal& row = GetParam();
  File("a.pgm", ShiftedPair(30, 40, 3, 1).right);
  File("b.pgm", ShiftedPair(30, 40, 3, 2).right);
  File("wide.pgm", ShiftedPair(30, 41, 3, 3).right);
  // An empty name must give an empty string and not the folder's own path, because the rows
  // without images test an empty box.
  auto path = [&](const char* name) { return *name ? m_dir.filePath(name) : QString(); };
  CPairDlg dialog;
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.SetPaths(path(row.right), path(row.left));
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.blockSizeBox()->setValue(row.blockSize);
  dialog.rangeBox()->setValue(row.range);
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dialog.problemLine()->isVisibleTo(&dialog));
  QString expected = QString::fromUtf8(row.problem).replace(QStringLiteral("%DIR%"), m_dir.path());
  // When the row's text ends in an ellipsis, that one character is cut off and the rest must open
  // the message. The part after it is the reader's own reason, which the table does not fix. The
  // other rows must match in full, so extra wording there is a failure.
  if (expected.endsWith(QStringLiteral("…")))
    EXPECT_TRUE(dialog.problemLine()->text().startsWith(expected.chopped(1))) << dialog.problemLine()->text().toStdString();
  else
    EXPECT_EQ(dialog.problemLine()->text(), expected);

  // Corrected, the same dialog accepts.
  dialog.SetPaths(path("a.pgm"), path("b.pgm"));
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.blockSizeBox()->setValue(8);
  dialog.rangeBox()->setValue(16);
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The usual images are 40 × 30, so a range of 41 is one more than the width. A block of 41 is one
// more than the longer side, which is why the offered sizes run to 40 and not to the 30 rows. The
// unequal pair is 41 columns wide against 40, the smallest difference there can be.
INSTANTIATE_TEST_SUITE_P(
    Pair, RefusalTest,
    ::testing::Values(Refusal{"NoImages", "", "", 16, 32, "请选择右图像和左图像。"},
                      Refusal{"OnlyOne", "a.pgm", "", 16, 32, "请选择右图像和左图像。"},
                      Refusal{"Unreadable", "a.pgm", "absent.pgm", 16, 32, "无法读取图像文件“%DIR%/absent.pgm”：…"},
                      Refusal{"SizesDiffer", "a.pgm", "wide.pgm", 16, 32, "右图像（40 × 30）与左图像（41 × 30）大小不同。"},
                      Refusal{"RangeAboveTheWidth", "a.pgm", "b.pgm", 8, 41,
                              "搜索范围 41 无法使用：图像宽 40 列，搜索范围可为 1 到 40。"},
                      Refusal{"BlockAboveTheImage", "a.pgm", "b.pgm", 41, 16,
                              "块大小 41 无法使用。可用的块大小为：1-40。"}),
    RowName<Refusal>);

// ---------------------------------------------------------------------------------------------------
// The run

TEST_F(PairTest, TheWorkerGivesExactlyWhatADirectRunGives) {
  // Runs the same pair through the worker and directly, once for each reference. The sides, 45 and
  // 70, are not multiples of the block size (5 × 8 + 5 and 8 × 8 + 6), so partly filled blocks at
  // the edges are compared too.
  for (bool leftReference : {false, true}) {
    const Pair pair = ShiftedPair(45, 70, leftReference ? -4 : 4, 5);
    StereoWorker worker;
    QSignalSpy finished(&worker, &StereoWorker::finished);
    worker.Start(ChoiceOf(pair, 8, 16, leftReference));
    EXPECT_TRUE(worker.busy());
    worker.Wait();
    EXPECT_FALSE(worker.busy());
    // The signal must have been delivered by the time Wait returns, since no event loop runs in
    // between. Other tests rely on this when they read a document's run directly after waiting.
    ASSERT_EQ(finished.count(), 1);
    const auto run = finished.at(0).at(0).value<std::shared_ptr<const StereoRun>>();
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->error.isEmpty()) << run->error.toStdString();
    const Direct direct = DirectRun(pair, 8, 16, leftReference);
    EXPECT_TRUE(SamePlanes(*run, direct.store));
    EXPECT_EQ(run->blocks, direct.result.blocks);
    // Both values come from the same engine on the same input, so exact equality is expected and
    // no tolerance is allowed. The run time differs each time and can just be checked for not
    // being negative.
    EXPECT_EQ(run->psnr, direct.result.psnr);
    EXPECT_EQ(run->rows(), 45);
    EXPECT_EQ(run->columns(), 70);
    EXPECT_GE(run->seconds, 0.0);
  }
}

TEST_F(PairTest, ASecondRunReplacesTheFirstWhole) {
  // The first pair has 120,000 pixels and the second 5,120, so the first run is likely to be still
  // at work when the second starts. Block size, range and image size differ as well, so any
  // mixture of the two would show in the checks.
  const Pair first = ShiftedPair(300, 400, 2, 7);
  const Pair second = ShiftedPair(64, 80, 6, 8);
  CVoraDoc document;
  QSignalSpy finished(&document.worker(), &StereoWorker::finished);
  document.StartStereo(ChoiceOf(first, 16, 32));
  document.StartStereo(ChoiceOf(second, 4, 8));
  document.worker().Wait();
  QCoreApplication::processEvents();
  // One signal for two starts means that the replaced run did not report. The planes and blocks
  // are then compared with a direct run of the second pair.
  EXPECT_EQ(finished.count(), 1);
  ASSERT_NE(document.run(), nullptr);
  const Direct direct = DirectRun(second, 4, 8, false);
  EXPECT_EQ(document.run()->blockSize, 4);
  EXPECT_EQ(document.ImageSize(), QSize(80, 64));
  EXPECT_TRUE(SamePlanes(*document.run(), direct.store));
  EXPECT_EQ(document.run()->blocks, direct.result.blocks);

  // The first run's result, when it comes, is dropped: nothing changes any more.
  QTest::qWait(50);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(document.ImageSize(), QSize(80, 64));
}

// Drops are sent as events straight to the box, and sendEvent returns after they are handled, so
// the text can be checked at once. The single file goes into the left box although it was made as
// the right image, because the target box decides and not the file.
TEST_F(PairTest, APathBoxTakesADroppedFile) {
  const QString right = File("r.pgm", ShiftedPair(30, 40, 3, 1).right);
  const QString left = File("l.pgm", ShiftedPair(30, 40, 3, 2).right);
  CPairDlg dialog;
  QMimeData one;
  one.setUrls({QUrl::fromLocalFile(right)});
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
  QDropEvent drop(QPoint(2, 2), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.pathBox(CPairDlg::kLeft), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QApplication::sendEvent(dialog.pathBox(CPairDlg::kLeft), &drop);
  EXPECT_EQ(dialog.pathBox(CPairDlg::kLeft)->text(), right);
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(), "右图像：未选择　　左图像：40 × 30，PGM/PPM");
  // Two files on either box fill both, the first as the right image.
  QMimeData two;
  // The order of the list decides the sides here, whichever box receives the drop. The file named
  // for the left comes first and must therefore end up in the right box, which also replaces what
  // the first drop had put in the left one.
  two.setUrls({QUrl::fromLocalFile(left), QUrl::fromLocalFile(right)});
  QDragEnterEvent enterBoth(QPoint(2, 2), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QDropEvent both(QPoint(2, 2), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.pathBox(CPairDlg::kLeft), &enterBoth);
  QApplication::sendEvent(dialog.pathBox(CPairDlg::kLeft), &both);
  EXPECT_EQ(dialog.pathBox(CPairDlg::kRight)->text(), left);
  EXPECT_EQ(dialog.pathBox(CPairDlg::kLeft)->text(), right);
}

// The map is stored under its text name and not as a number, so the order of the enumeration may
// change without altering what a saved setting means. The name strings themselves have to stay
// stable.
TEST_F(PairTest, TheColouringIsRememberedInTheSettings) {
  SetCurrentColourMap(vora::ColourMap::kTurbo);
  EXPECT_EQ(QSettings().value("View/DisparityColourMap").toString(), "turbo");
  EXPECT_EQ(CurrentColourMap(), vora::ColourMap::kTurbo);
  SetCurrentColourMap(vora::ColourMap::kGrey);
  EXPECT_EQ(QSettings().value("View/DisparityColourMap").toString(), "grey");
}

TEST_F(PairTest, TheSelectInputRoadShowsThePlanesAgain) {
  CVoraDoc document;
  document.StartStereo(ChoiceOf(ShiftedPair(30, 40, 2, 1)));
  document.worker().Wait();
  ASSERT_NE(document.run(), nullptr);
  // Dropping the run brings back the 256 × 256 planes. The null pointer is how the rest of the
  // program can tell that no run is shown, so both the pointer and the size are checked.
  document.ForgetRun();
  EXPECT_EQ(document.run(), nullptr);
  EXPECT_EQ(document.ImageSize(), QSize(256, 256));
}

// ---------------------------------------------------------------------------------------------------
// The grid of a run

const QRgb kBackground = qRgb(40, 160, 90);

// Draws the view into an image instead of onto the screen. The fill colour has three different
// channels, so it cannot equal a grey value, and a grey pane pixel that was not painted is found
// by the comparison.
QImage Render(CVoraView& view, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter painter(&image);
  view.RenderTo(painter);
  return image;
}

struct RunWindow {
  // Waits in the constructor, so a test that has a RunWindow can read the document's run at once.
  // The windows member is built before this body runs, which means the view is already there when
  // the result arrives.
  explicit RunWindow(const Pair& pair, int blockSize = 8, int range = 16) {
    windows.document().StartStereo(ChoiceOf(pair, blockSize, range));
    windows.document().worker().Wait();
  }
  DocumentWindows windows;
  CVoraDoc& document() { return windows.document(); }
  CVoraView& view() { return windows.view(); }
};

TEST_F(PairTest, GetPsnrShowsTheRunsOwn) {
  RunWindow window(ShiftedPair(30, 40, 2, 1));
  const StereoRun& run = *window.document().run();
  ASSERT_TRUE(run.psnr);
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::MessageBox(QString::fromStdString(vora::FormatPsnrResult(*run.psnr))));
  fw::ScopedPrompts installed(script);
  ASSERT_TRUE(window.view().OnCmdMsg(ID_GET_PSNR, nullptr));
  EXPECT_TRUE(script.done());
  ASSERT_EQ(script.shown().size(), 1u);
  EXPECT_EQ(script.shown()[0].caption, "PSNR값");

  // The PSNR leaves out the last row and the last column, so an image of one row has no pixel left
  // to measure. The block size is 1 to suit that single row. The command must explain this instead
  // of showing a number.
  RunWindow line(ShiftedPair(1, 40, 2, 1), 1, 8);
  script.Expect(ScriptedPrompts::MessageBox("图像少于 2 行或 2 列，没有 PSNR。"));
  ASSERT_TRUE(line.view().OnCmdMsg(ID_GET_PSNR, nullptr));
  EXPECT_TRUE(script.done());
}

// The expected value compares the right image with plane 3, the reconstruction, over 30 rows of 40
// columns. The first command uses three prompts, the second four, as its wrong-sized file brings a
// refusal before the earlier image's value is shown again. The prompts are queued in the order in
// which they must appear.
TEST_F(PairTest, PsnrWithTheOriginalOnARunTakesAnImageOfItsSize) {
  const Pair pair = ShiftedPair(30, 40, 2, 23);
  RunWindow window(pair);
  const StereoRun& run = *window.document().run();
  const QString same = File("original.pgm", pair.right);
  const QString wide = File("wide.pgm", ShiftedPair(30, 41, 2, 23).right);
  const std::optional<float> expected = vora::ComputeImagePsnr(
      pair.right.values, std::span(run.plane(3), std::size_t(30 * 40)), 30, 40);
  ASSERT_TRUE(expected);
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::MessageBox("원래의 중간 이미지를 골라 주세요"))
      .Expect(ScriptedPrompts::File(same))
      .Expect(ScriptedPrompts::MessageBox(QString::fromStdString(vora::FormatPsnrResult(*expected))))
      // Another size is refused; the image picked before is measured again.
      .Expect(ScriptedPrompts::MessageBox("원래의 중간 이미지를 골라 주세요"))
      .Expect(ScriptedPrompts::File(wide))
      .Expect(ScriptedPrompts::MessageBox("原始中间图像（41 × 30）与重建图（40 × 30）大小不同。"))
      .Expect(ScriptedPrompts::MessageBox(QString::fromStdString(vora::FormatPsnrResult(*expected))));
  fw::ScopedPrompts installed(script);
  ASSERT_TRUE(window.view().OnCmdMsg(ID_PSNR_ORIGINAL, nullptr));
  ASSERT_TRUE(window.view().OnCmdMsg(ID_PSNR_ORIGINAL, nullptr));
  EXPECT_TRUE(script.done());
}

TEST_F(PairTest, ARunShowsItsFourImagesAtTheirSizeWithALegend) {
  const Pair pair = ShiftedPair(60, 90, 4, 11);
  RunWindow window(pair);
  const StereoRun& run = *window.document().run();
  // At 100 % one image pixel is one drawn pixel, so panes can be compared without scaling. The
  // zoom is set explicitly because a small pair opens enlarged.
  window.view().ZoomAround(1.0, {});
  const QImage image = Render(window.view(), {400, 400});
  const grid::Layout layout = grid::LayOut({90, 60}, true);
  for (int pane = 0; pane < 4; ++pane) {
    const QPoint origin = layout.panes[std::size_t(pane)].topLeft();
    int wrong = 0;
    for (int r = 0; r < 60; ++r)
      for (int c = 0; c < 90; ++c) {
        // Planes are stored row by row, so row r and column c lie at r × 90 + c. Sizes given to
        // the grid are width first, {90, 60}, while images are built rows first, which is easy to
        // mix up in this test.
        const int v = run.plane(pane)[std::size_t(r * 90 + c)];
        if (image.pixel(origin + QPoint(c, r)) != qRgb(v, v, v)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "pane " << pane;
  }
  // The colour bar: grey from -15 (left end) to 16 (right end), the ends of the search range.
  const std::vector<vora::Rgb> bar = LegendColours(vora::ColourMap::kGrey, 16, grid::kLegendMinWidth - 16);
  // The bar starts 8 pixels in from the legend's left edge and 15 below its top, and entry i of
  // the colour list is drawn i pixels further right. Entry 200 is thus found 208 pixels from the
  // legend's edge. The list is 16 shorter than the legend's least width, which leaves 8 at each
  // end.
  const QPoint barStart = layout.legend.topLeft() + QPoint(8, 8 + 7);
  EXPECT_EQ(image.pixel(barStart + QPoint(1, 0)), qRgb(bar[1].red, bar[1].green, bar[1].blue));
  EXPECT_EQ(image.pixel(barStart + QPoint(200, 0)), qRgb(bar[200].red, bar[200].green, bar[200].blue));
}

TEST_F(PairTest, PaneThreeTakesTheChosenColouring) {
  const Pair pair = ShiftedPair(40, 64, 5, 12);
  RunWindow window(pair);
  const StereoRun& run = *window.document().run();
  window.view().ZoomAround(1.0, {});
  const grid::Layout layout = grid::LayOut({64, 40}, true);
  for (auto [command, map] : {std::pair{ID_COLOUR_KITTI, vora::ColourMap::kKitti},
                              std::pair{ID_COLOUR_TURBO, vora::ColourMap::kTurbo},
                              std::pair{ID_COLOUR_JET, vora::ColourMap::kJet}}) {
    ASSERT_TRUE(window.view().OnCmdMsg(command, nullptr));
    // The same function serves two purposes. With a null pointer it carries out the command, and
    // with a CCmdUI it only reports the menu item's state, here that the chosen map is ticked.
    fw::CCmdUI ui(command);
    window.view().OnCmdMsg(command, &ui);
    EXPECT_TRUE(ui.checked());
    EXPECT_EQ(CurrentColourMap(), map);
    // Over the run's own disparities (1st to 99th percentile), not the whole search range.
    const vora::RgbImage expected = vora::ColourDisparity(run.disparity, map, vora::ValidColourRange(run.disparity, 16), 16);
    const QImage image = Render(window.view(), {400, 400});
    int wrong = 0;
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 64; ++c)
        if (image.pixel(layout.panes[2].topLeft() + QPoint(c, r)) !=
            qRgb(expected.at(r, c, 0), expected.at(r, c, 1), expected.at(r, c, 2)))
          ++wrong;
    EXPECT_EQ(wrong, 0) << vora::ColourMapName(map);
  }
  // The other panes stay grey.
  const QImage image = Render(window.view(), {400, 400});
  // Pane 1 starts at the very corner of the drawing, so pixel (0, 0) is its first value. Jet is
  // still chosen at this point, so a grey result shows that the colouring is confined to the
  // disparity pane.
  const int v = run.plane(0)[0];
  EXPECT_EQ(image.pixel(0, 0), qRgb(v, v, v));
}

// A per-pixel run's pixels without a disparity: the grey pane is the rendering with those pixels brown
// (its own low end is near-black), the legend names the colour of the colouring shown and counts them over
// the whole map, and says how many of them the PSNR left out when some lie in its last row or column.
TEST_F(PairTest, APerPixelRunsHolesTakeTheColouringsInvalidColourThatTheLegendNames) {
  const Pair pair = ShiftedPair(40, 64, 5, 12);
  PairChoice choice = ChoiceOf(pair);
  choice.matcher = vora::WithPreset(choice.matcher, vora::MatchPreset::kAccurate);
  DocumentWindows windows;
  windows.document().StartStereo(std::move(choice));
  windows.document().worker().Wait();
  const StereoRun& run = *windows.document().run();
  // The holes are counted from the disparity map itself, where infinity marks a pixel without a
  // value, so the legend's numbers are checked against an independent count.
  long long invalid = 0, inWindow = 0;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 64; ++c)
      if (std::isinf(run.disparity.at(r, c))) {
        ++invalid;
        // The PSNR covers rows 0 to 38 and columns 0 to 62 of this 40 × 64 image. A hole at row
        // 10, column 63 therefore adds to the total but not to this count, while one at row 10,
        // column 60 adds to both.
        inWindow += r < 39 && c < 63;
      }
  // The right view's last 5 columns have no match in the left view: the check rejects them, the last
  // column among them, which the PSNR never counts.
  ASSERT_GT(inWindow, 0);
  ASSERT_GT(invalid, inWindow);
  // The total fills the first place and the count inside the PSNR's window the second. Every
  // colouring shares this ending and differs just in the colour's name, so it is built once.
  const QString tail = QStringLiteral("：无视差 %1 像素，%2 像素未计入 PSNR（其余在 PSNR 本不计的最后一行或最后一列）")
                           .arg(invalid)
                           .arg(inWindow);
  EXPECT_EQ(RunHolesText(run, vora::ColourMap::kGrey), QStringLiteral("棕色") + tail);
  EXPECT_EQ(RunHolesText(run, vora::ColourMap::kKitti), QStringLiteral("棕色") + tail);
  EXPECT_EQ(RunHolesText(run, vora::ColourMap::kTurbo), QStringLiteral("棕色") + tail);
  EXPECT_EQ(RunHolesText(run, vora::ColourMap::kJet), QStringLiteral("黑色") + tail);
  EXPECT_TRUE(RunSummaryText(run).startsWith(QStringLiteral("半全局匹配　搜索范围 16　参考图像 右　用时 ")));

  StereoRun whole;
  whole.method = vora::MatchMethod::kSgm;
  EXPECT_EQ(RunHolesText(whole, vora::ColourMap::kGrey), QStringLiteral("每个像素都有视差"));
  // With both counts equal, no hole lies in the last row or column, and the text takes its shorter
  // form without the explanation of the rest. A hand-made run is enough here, as the text is made
  // from the method and the counts.
  whole.invalidPixels = whole.psnrExcludedPixels = 7;
  EXPECT_EQ(RunHolesText(whole, vora::ColourMap::kJet), QStringLiteral("黑色：无视差 7 像素，均未计入 PSNR"));
  whole.method = vora::MatchMethod::kBlock;  // a block run says nothing of holes it has not got
  whole.invalidPixels = whole.psnrExcludedPixels = 0;
  EXPECT_EQ(RunHolesText(whole, vora::ColourMap::kJet), QString());

  windows.view().ZoomAround(1.0, {});
  const QImage image = Render(windows.view(), {400, 400});
  const QPoint origin = grid::LayOut({64, 40}, true).panes[2].topLeft();
  int wrong = 0;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 64; ++c) {
      const int v = run.plane(2)[std::size_t(r * 64 + c)];
      // The expected colour is chosen from the disparity and not from the rendered byte. A dark
      // grey byte may be a real low disparity, so the grey value alone could not tell a hole from
      // a match.
      const QRgb expected = std::isinf(run.disparity.at(r, c)) ? qRgb(128, 96, 0) : qRgb(v, v, v);
      if (image.pixel(origin + QPoint(c, r)) != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);

  // Exported as PGM, the grey pane is the rendering's own bytes; as PNG, what the pane shows.
  ScriptedPrompts script;
  fw::ScopedPrompts installed(script);
  // The same command runs twice, and the extension of the answered name decides what is written:
  // the plain bytes for .pgm, the coloured view for .png.
  script.Expect(ScriptedPrompts::File(m_dir.filePath("d.pgm"))).Expect(ScriptedPrompts::File(m_dir.filePath("d.png")));
  ASSERT_TRUE(windows.view().OnCmdMsg(ID_EXPORT_PANE_DISPARITY, nullptr));
  ASSERT_TRUE(windows.view().OnCmdMsg(ID_EXPORT_PANE_DISPARITY, nullptr));
  const LoadOutcome pgm = LoadImageFile(m_dir.filePath("d.pgm"));
  ASSERT_TRUE(pgm.loaded) << pgm.error.toStdString();
  EXPECT_TRUE(std::equal(pgm.loaded->image.values.begin(), pgm.loaded->image.values.end(), run.plane(2)));
  const QImage png(m_dir.filePath("d.png"));
  // Column 63 is among the last five, which have no partner at a shift of 5, so its first row must
  // show the brown of a hole in the PNG.
  EXPECT_EQ(png.pixel(63, 0), qRgb(128, 96, 0));
}

TEST_F(PairTest, TheScrollRangeCoversTheWholeGridAtAnyZoom) {
  RunWindow window(ShiftedPair(400, 600, 3, 13), 16, 32);
  CVoraView& view = window.view();
  // The viewport gets its final size when the window is shown and its events are handled. The size
  // is read after that, because the expected scroll ranges are calculated from it.
  view.show();
  QApplication::processEvents();
  const QSize client = view.viewport()->size();
  for (double zoom : {1.0, 0.5, 2.0, 1.0 / 8}) {
    view.ZoomAround(zoom, {});
    // The expected range is whatever part of the laid-out grid does not fit in the viewport, and
    // zero when all of it fits. The grid is laid out again for each zoom, since its extent is more
    // than the images' own size multiplied by the zoom.
    const QSize extent = grid::LayOut(grid::ShownSize({600, 400}, zoom), true).extent;
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), std::max(0, extent.width() - client.width())) << zoom;
    EXPECT_EQ(view.verticalScrollBar()->maximum(), std::max(0, extent.height() - client.height())) << zoom;
  }
  // Fitted: everything in view, no scrolling.
  ASSERT_TRUE(view.OnCmdMsg(ID_VIEW_ZOOM_FIT, nullptr));
  EXPECT_TRUE(view.fitted());
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST_F(PairTest, ASmallPairOpensAtTheLargestStepThatFits) {
  RunWindow window(ShiftedPair(36, 48, 2, 19), 4, 8);
  CVoraView& view = window.view();
  const QSize client = view.viewport()->size();
  const double fit = grid::FitZoom(client, {48, 36}, true);
  // The rest of the test makes sense just when the pair is smaller than the window, so this is
  // asserted first. The view then takes a fixed zoom step and not the exact fit, which is why it
  // does not report itself as fitted.
  ASSERT_GT(fit, 1.0);
  EXPECT_FALSE(view.fitted());
  EXPECT_DOUBLE_EQ(view.zoom(), grid::StepAtOrBelow(fit));
  EXPECT_GT(view.zoom(), 1.0);
  const QSize extent = grid::LayOut(grid::ShownSize({48, 36}, view.zoom()), true).extent;
  EXPECT_LE(extent.width(), client.width());
  EXPECT_LE(extent.height(), client.height());
}

TEST_F(PairTest, ANewWindowOnARunOpensAsTheFirstDid) {
  RunWindow window(ShiftedPair(400, 600, 3, 22), 16, 32);
  ASSERT_TRUE(window.view().fitted());
  // The second view is set up by hand in the order a window would use: document, size, then the
  // initial update. The size has to be there before the update, since the fitting zoom is
  // calculated from it, and it must suit the first window for the two zooms to agree.
  CVoraView second;
  second.AttachDocument(&window.document());
  second.resize(680, 660);
  second.OnInitialUpdate();
  EXPECT_TRUE(second.fitted());
  EXPECT_DOUBLE_EQ(second.zoom(), window.view().zoom());
  second.AttachDocument(nullptr);
}

TEST_F(PairTest, A256DocumentKeepsItsScrollRangeOnlyAt100Percent) {
  DocumentWindows windows;
  CVoraView& view = windows.view();
  view.show();
  QApplication::processEvents();
  const QSize client = view.viewport()->size();
  view.ZoomAround(2.0, {});
  // At 200 % each 256-pixel pane is 512 wide, and the gap of 44 between panes does not grow, so
  // the grid is 512 + 44 + 512 = 1068. Four equal square panes give the same figure for the
  // height.
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 1068 - client.width());
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 1068 - client.height());
  ASSERT_TRUE(view.OnCmdMsg(ID_VIEW_ZOOM_ACTUAL, nullptr));
  EXPECT_EQ(view.zoom(), 1.0);
  // At 100 % the view reports a fixed 100 × 100 and not the grid's 556 × 556 (256 + 44 + 256). A
  // change that takes the layout's extent at this zoom as well would fail here.
  EXPECT_EQ(view.GetTotalSize(), QSize(100, 100));
}

TEST_F(PairTest, ZoomCommandsAndTheWheelStepThroughTheZoom) {
  RunWindow window(ShiftedPair(400, 600, 3, 14), 16, 32);
  CVoraView& view = window.view();
  view.show();
  QApplication::processEvents();
  // Too large for the window at 100 %: the run opened fitted.
  EXPECT_TRUE(view.fitted());
  EXPECT_LT(view.zoom(), 1.0);
  ASSERT_TRUE(view.OnCmdMsg(ID_VIEW_ZOOM_ACTUAL, nullptr));
  EXPECT_FALSE(view.fitted());
  // The steps are fixed points and not a constant added to the zoom: one step in from 1 gives 1.5,
  // and two steps out from there pass 1 and reach 2/3.
  ASSERT_TRUE(view.OnCmdMsg(ID_VIEW_ZOOM_IN, nullptr));
  EXPECT_DOUBLE_EQ(view.zoom(), 1.5);
  ASSERT_TRUE(view.OnCmdMsg(ID_VIEW_ZOOM_OUT, nullptr));
  ASSERT_TRUE(view.OnCmdMsg(ID_VIEW_ZOOM_OUT, nullptr));
  EXPECT_DOUBLE_EQ(view.zoom(), 2.0 / 3);

  // Ctrl+wheel zooms around the pointer: the pixel under it stays under it.
  view.ZoomAround(1.0, {});
  const QPoint pointer(60, 40);
  // The readout text contains the pixel's coordinates, so comparing it before and after the wheel
  // turn shows whether the same pixel is still under the pointer.
  const QString before = view.ReadoutAt(pointer);
  // An angle of 120 is one notch of an ordinary wheel, so a single zoom step is expected. The Ctrl
  // modifier is part of the event, as the view's zooming depends on it.
  QWheelEvent wheel(pointer, view.viewport()->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_DOUBLE_EQ(view.zoom(), 1.5);
  EXPECT_EQ(view.ReadoutAt(pointer), before);
}

// ---------------------------------------------------------------------------------------------------
// Readout, exports, copy

TEST_F(PairTest, TheRunsTimeReadsInSecondsOrMilliseconds) {
  // From one second upwards the text has two decimals, and below that it is in milliseconds with
  // one: 0.0123 s becomes 12.3. The last case keeps a very short run from being shown as zero.
  EXPECT_EQ(msg::DurationText(1.254), "1.25 秒");
  EXPECT_EQ(msg::DurationText(0.0123), "12.3 毫秒");
  EXPECT_EQ(msg::DurationText(0.0004), "0.4 毫秒");
}

TEST_F(PairTest, TheReadoutNamesThePixelItsFourValuesAndItsBlock) {
  // The four numbers are in pane order: right, left, disparity, reconstruction. The block is given
  // as column, row and disparity, and when it is absent the text simply ends after the fourth
  // value.
  EXPECT_EQ(ReadoutText({120, 45, {123, 118, 201, 119}, BlockReadout{7, 2, 12}}),
            "像素 (120, 45)　右图像 123　左图像 118　视差图 201　重建图 119　块 (7, 2) 视差 12");
  EXPECT_EQ(ReadoutText({0, 0, {0, 255, 1, 2}, std::nullopt}), "像素 (0, 0)　右图像 0　左图像 255　视差图 1　重建图 2");

  RunWindow window(ShiftedPair(40, 64, 5, 15));
  const StereoRun& run = *window.document().run();
  window.view().ZoomAround(1.0, {});
  // Pixel (13, 9) of pane 4 at 100 %: block (1, 1) of 8-pixel blocks.
  const QPoint point(64 + 44 + 13, 40 + 44 + 9);
  // All four panes are read at the same index, 9 × 64 + 13 = 589, whichever pane the pointer is
  // over. The block follows from whole division by 8: column 13 and row 9 both give 1. Blocks are
  // indexed row first, while the readout names the column first.
  auto grey = [&](int pane) { return int(run.plane(pane)[9 * 64 + 13]); };
  const QString expected = QStringLiteral("像素 (13, 9)　右图像 %1　左图像 %2　视差图 %3　重建图 %4　块 (1, 1) 视差 %5")
                               .arg(grey(0))
                               .arg(grey(1))
                               .arg(grey(2))
                               .arg(grey(3))
                               .arg(run.blocks[1][1]);
  EXPECT_EQ(window.view().ReadoutAt(point), expected);
  EXPECT_EQ(window.view().ReadoutAt({64 + 10, 5}), QString());  // between the panes
}

TEST_F(PairTest, ExportsAreWrittenAtFullResolutionAndReadBack) {
  const Pair pair = ShiftedPair(40, 64, 5, 16);
  RunWindow window(pair);
  const StereoRun& run = *window.document().run();
  ScriptedPrompts script;
  fw::ScopedPrompts installed(script);

  // One command writes both formats, and the name's extension selects which. Reading the files
  // back and comparing whole images shows that the export uses the run's own pixels and not the
  // zoomed drawing.
  for (const char* name : {"right.png", "right.pgm"}) {
    script.Expect(ScriptedPrompts::File(m_dir.filePath(name)));
    ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_PANE_RIGHT, nullptr));
    const LoadOutcome read = LoadImageFile(m_dir.filePath(name));
    ASSERT_TRUE(read.loaded) << name << ": " << read.error.toStdString();
    EXPECT_EQ(read.loaded->image, pair.right) << name;
  }
  // A name without an extension takes the chosen filter's.
  script.Expect(ScriptedPrompts::File(m_dir.filePath("left"), QStringLiteral("PGM 图像 (*.pgm)")));
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_PANE_LEFT, nullptr));
  const LoadOutcome left = LoadImageFile(m_dir.filePath("left.pgm"));
  ASSERT_TRUE(left.loaded) << left.error.toStdString();
  EXPECT_EQ(left.loaded->image, pair.left);
  EXPECT_EQ(left.loaded->format, "PGM/PPM");

  // Pane 3 as shown: in colour under the document's colour map, over its colour range.
  window.document().SetColourMap(vora::ColourMap::kTurbo);
  script.Expect(ScriptedPrompts::File(m_dir.filePath("disparity.png")));
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_PANE_DISPARITY, nullptr));
  const QImage shown(m_dir.filePath("disparity.png"));
  const vora::RgbImage turbo =
      vora::ColourDisparity(run.disparity, vora::ColourMap::kTurbo, vora::ValidColourRange(run.disparity, 16), 16);
  ASSERT_EQ(shown.size(), QSize(64, 40));
  // QImage takes x before y, while the colour image takes row before column, so pixel (10, 20) is
  // compared with at(20, 10).
  EXPECT_EQ(shown.pixel(10, 20), qRgb(turbo.at(20, 10, 0), turbo.at(20, 10, 1), turbo.at(20, 10, 2)));

  // The values: PFM and KITTI PNG by the name and the filter chosen, and the colouring as PNG.
  script.Expect(ScriptedPrompts::File(m_dir.filePath("d.pfm")));
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_DISPARITY, nullptr));
  // A .png name fits two of the formats this command offers, so the filter settles it. This one
  // asks for the 16-bit values and the next for the coloured picture.
  script.Expect(ScriptedPrompts::File(m_dir.filePath("d.png"), QStringLiteral("KITTI 16 位 PNG (*.png)")));
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_DISPARITY, nullptr));
  script.Expect(ScriptedPrompts::File(m_dir.filePath("c.png"), QStringLiteral("彩色 PNG (*.png)")));
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_DISPARITY, nullptr));
  EXPECT_TRUE(script.done());
  ExpectDisparityFile(m_dir.filePath("d.pfm"), run.disparity, ExportFormat::kPfm);
  ExpectDisparityFile(m_dir.filePath("d.png"), run.disparity, ExportFormat::kKittiPng);
  const QImage colour(m_dir.filePath("c.png"));
  EXPECT_EQ(colour.pixel(10, 20), qRgb(turbo.at(20, 10, 0), turbo.at(20, 10, 1), turbo.at(20, 10, 2)));
}

// Disparities a KITTI PNG cannot hold (a pair shifted the other way: negative everywhere) are written as
// "no value", and the export says how many, in its own words.
TEST_F(PairTest, AKittiExportOfDisparitiesOutsideItsRangeSaysHowManyWereLost) {
  RunWindow window(ShiftedPair(40, 64, -5, 18));
  const StereoRun& run = *window.document().run();
  // The number of lost pixels is taken from the encoder, so the message must agree with what was
  // really left out. Asserting that it is above zero keeps the test from passing on a pair that
  // loses nothing.
  const std::uint64_t lost = vora::imageio::EncodeKittiPng(run.disparity)->unstoredPixels;
  ASSERT_GT(lost, 0u);
  const QString target = m_dir.filePath("d.png");
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::File(target, QStringLiteral("KITTI 16 位 PNG (*.png)")))
      .Expect(ScriptedPrompts::MessageBox(
          QStringLiteral("“%1”中有 %2 个像素的视差不在 0 到 256 之间，KITTI PNG 无法存储，已写为 0（无值）。")
              .arg(target)
              .arg(qulonglong(lost))));
  fw::ScopedPrompts installed(script);
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_DISPARITY, nullptr));
  EXPECT_TRUE(script.done());
  // The message is a notice and not a refusal: the file is still written. The check accepts the
  // unstorable pixels as holes and requires the others to come back exactly.
  ExpectDisparityFile(target, run.disparity, ExportFormat::kKittiPng);
}

// A name that claims another format than the export writes is refused, and nothing is written.
TEST_F(PairTest, AnExportToANameOfAnotherFormatIsRefused) {
  RunWindow window(ShiftedPair(40, 64, 5, 16));
  // Each row answers the file dialog with a valid filter but a name ending in something else. The
  // refusal has to list the endings which that command can write, and these differ between a pane
  // and the disparities.
  struct Case {
    int command;
    const char* name;
    const char* filter;
    const char* extensions;
  };
  const Case cases[] = {
      {ID_EXPORT_PANE_RIGHT, "right.jpg", "PNG 图像 (*.png)", ".png 或 .pgm"},
      {ID_EXPORT_DISPARITY, "d.jpg", "PFM 视差 (*.pfm)", ".pfm 或 .png"},
      {ID_EXPORT_DISPARITY, "d.tif", "KITTI 16 位 PNG (*.png)", ".pfm 或 .png"},
      {ID_EXPORT_DISPARITY, "c.jpg", "彩色 PNG (*.png)", ".pfm 或 .png"},
  };
  for (const Case& c : cases) {
    const QString target = m_dir.filePath(c.name);
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::File(target, QString::fromUtf8(c.filter)))
        .Expect(ScriptedPrompts::MessageBox(
            QStringLiteral("无法导出到“%1”：文件名须以 %2 结尾，与写入的格式一致。").arg(target, QString::fromUtf8(c.extensions))));
    fw::ScopedPrompts installed(script);
    ASSERT_TRUE(window.view().OnCmdMsg(c.command, nullptr)) << c.name;
    EXPECT_TRUE(script.done()) << c.name;
    EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
  }
}

TEST_F(PairTest, AnExportThatCannotBeWrittenNamesTheFile) {
  RunWindow window(ShiftedPair(40, 64, 5, 17));
  // The folder in this path does not exist and the export must not create it, so opening the file
  // fails. The expected message box is given no text, because the wording is not fixed here. The
  // recorded prompt is searched for the path instead, at index 1, after the file dialog.
  const QString target = m_dir.filePath("missing/right.png");
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::File(target)).Expect(ScriptedPrompts::MessageBox());
  fw::ScopedPrompts installed(script);
  ASSERT_TRUE(window.view().OnCmdMsg(ID_EXPORT_PANE_RIGHT, nullptr));
  EXPECT_TRUE(script.done());
  ASSERT_EQ(script.shown().size(), 2u);
  EXPECT_TRUE(script.shown()[1].text.contains(target)) << script.shown()[1].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(PairTest, APanesContextMenuOffersItsExportTheDisparitiesAndTheCopy) {
  DocumentWindows seed;
  // Marks disabled entries in the text, so one list comparison covers the names, their order and
  // their state. Without a run, just the image export may be enabled.
  auto names = [](QMenu& menu) {
    QStringList shown;
    for (QAction* action : menu.actions()) shown << action->text() + (action->isEnabled() ? "" : " (off)");
    return shown;
  };
  EXPECT_EQ(names(*seed.view().ContextMenu(0)),
            (QStringList{"将此窗格导出为图像(&E)…", "导出视差(&D)… (off)", "复制此窗格(&C) (off)", "三维点云(&3)… (off)",
                         "配色范围(&R)… (off)"}));

  const Pair pair = ShiftedPair(40, 64, 5, 20);
  RunWindow window(pair);
  std::unique_ptr<QMenu> menu = window.view().ContextMenu(1);
  EXPECT_EQ(names(*menu), (QStringList{"将此窗格导出为图像(&E)…", "导出视差(&D)…", "复制此窗格(&C)", "三维点云(&3)…",
                                        "配色范围(&R)…"}));
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::File(m_dir.filePath("pane2.png")));
  {
    fw::ScopedPrompts installed(script);
    // Actions are picked by position, which is sound because the list above has already been
    // checked in order. The scripted prompts last for this block alone, as the copy further down
    // asks nothing.
    menu->actions()[0]->trigger();
  }
  EXPECT_TRUE(script.done());
  const LoadOutcome read = LoadImageFile(m_dir.filePath("pane2.png"));
  ASSERT_TRUE(read.loaded) << read.error.toStdString();
  EXPECT_EQ(read.loaded->image, pair.left);  // pane 2, where the menu was opened
  menu->actions()[2]->trigger();
  // The clipboard may hand the picture back in another pixel format, so it is converted to 8-bit
  // grey before the comparison with the pane.
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_Grayscale8), window.view().PaneImage(1));
}

TEST_F(PairTest, WithTheLeftReferenceTheBlockGridStartsAtTheRightEdge) {
  // 40 x 30 with 8-pixel blocks: 5 block columns exactly; 42 x 30: 6, the overhang column at the left.
  for (int columns : {40, 42}) {
    DocumentWindows windows;
    windows.document().StartStereo(ChoiceOf(ShiftedPair(30, columns, -3, 21), 8, 8, true));
    windows.document().worker().Wait();
    const StereoRun& run = *windows.document().run();
    // With the left reference, blocks are counted from the right edge. At 42 columns the last
    // block holds columns 34 to 41, column 33 belongs to the one before, and block column 0 keeps
    // just columns 0 and 1. At 40 columns the division is even and there are 5 block columns.
    const int blockColumns = run.blocks.columns();
    EXPECT_EQ(RunBlockAt(run, columns - 1, 0).column, blockColumns - 1) << columns;
    EXPECT_EQ(RunBlockAt(run, columns - 8, 0).column, blockColumns - 1) << columns;
    EXPECT_EQ(RunBlockAt(run, columns - 9, 0).column, blockColumns - 2) << columns;
    EXPECT_EQ(RunBlockAt(run, 0, 29).column, 0) << columns;
    EXPECT_EQ(RunBlockAt(run, 0, 29).row, 3) << columns;
    // Pixel (5, 9) lies in block row 1. Its block column is 0 at a width of 40 but 1 at a width of
    // 42, so the lookup is made with the column that the function returned. The next line then
    // checks that this block's disparity is the one in the per-pixel map, which takes the row
    // first.
    EXPECT_EQ(RunBlockAt(run, 5, 9).disparity, run.blocks[1][RunBlockAt(run, 5, 9).column]) << columns;
    EXPECT_EQ(float(RunBlockAt(run, 5, 9).disparity), run.disparity.at(9, 5)) << columns;
  }
}

TEST_F(PairTest, CopyTakesThePaneUnderThePointerOrPaneThree) {
  DocumentWindows seed;
  fw::CCmdUI ui(fw::ID_EDIT_COPY);
  // A false return means that the view does not handle the command at all, which differs from
  // handling it and reporting it as disabled.
  EXPECT_FALSE(seed.view().OnCmdMsg(fw::ID_EDIT_COPY, &ui));  // the 256 x 256 road has no copy

  RunWindow window(ShiftedPair(40, 64, 5, 18));
  EXPECT_TRUE(window.view().OnCmdMsg(fw::ID_EDIT_COPY, &ui));
  EXPECT_TRUE(ui.enabled());
  // With no pane under the pointer, the command copies the disparity pane, which has index 2.
  // Naming a pane directly through CopyPane must override that choice.
  ASSERT_TRUE(window.view().OnCmdMsg(fw::ID_EDIT_COPY, nullptr));
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_Grayscale8),
            window.view().PaneImage(2));
  window.view().CopyPane(1);
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_Grayscale8),
            window.view().PaneImage(1));
}

}  // namespace
