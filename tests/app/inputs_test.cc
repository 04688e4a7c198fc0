// SPDX-License-Identifier: Apache-2.0
// What the pair and ground-truth dialogs take and refuse, in the program's words: the raw rule (a file of
// no known format is raw only by its name or its 65536 bytes), each reader's refusal in Chinese with the
// file named once, a raw file of another length read with its warning, a mask refused as a mask, the
// scale of an 8-bit ground truth asked for, and the refusal line gone once the input changes.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "app/framework/scripted_prompts.h"
#include "app/image_files.h"
#include "app/pairdlg.h"
#include "app/truthdlg.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "tests/app/dialog_probes.h"
#include "tests/app/view_harness.h"

namespace {

using namespace vora_app_testing;

// Drives the pair and ground-truth dialogs with no user present and checks the text they show for
// small files made on the spot. The fixture writes the files into a temporary directory; a test
// hands their paths to a dialog, waits for the reads, presses OK and waits again, since pressing
// OK can depend on reads too. Whether a dialog accepted is seen from the count of its finished
// signals, and why it refused from its problem line. The last test uses no dialog: it feeds errors
// straight to ReaderReason, including those the decoders give for bytes held in memory.
class InputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    // A fatal failure in SetUp keeps the test body from running, so the helpers can rely on the
    // directory.
    ASSERT_TRUE(m_dir.isValid());
  }
  // Writes the bytes exactly as given, replacing a file of the same name. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before its path is
  // returned.
  QString Bytes(const QString& name, const std::string& bytes) {
    const QString path = m_dir.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
  }
  // A failed write is recorded but does not stop the test: the path is returned either way.
  QString Png(const QString& name, const vora::GreyImage& image) {
    const QString path = m_dir.filePath(name);
    EXPECT_TRUE(vora::imageio::WriteGreyPng(path.toStdString(), image));
    return path;
  }
  // Gets the encoded bytes by way of a file, so each call leaves whole.png behind in the
  // directory.
  std::string PngBytes(const vora::GreyImage& image) { return ReadFileText(Png(QStringLiteral("whole.png"), image)); }
  // Stream buffer iterators keep whitespace bytes, which a formatted read would skip. A file that
  // does not open gives an empty string.
  static std::string ReadFileText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Each test has its own fixture object and so its own directory, deleted with its contents at
  // the end. That is why tests can use fixed file names.
  QTemporaryDir m_dir;
};

struct Refused {
  const char* name;
  const char* file;
  const char* reason;  // after "无法读取图像文件“<path>”：", exactly
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refused. Without it a failing row would be printed as raw bytes.
void PrintTo(const Refused& row, std::ostream* out) { *out << row.name; }

class InputRefusalTest : public InputsTest, public ::testing::WithParamInterface<Refused> {};

// Every row writes all the files and then picks one of them by name; absent.pgm is the one that is
// not written. The file under test is the right image, beside a good left one.
TEST_P(InputRefusalTest, ThePairDialogRefusesWithTheReasonInChinese) {
  const Refused& row = GetParam();
  // Rows come first, then columns: GreyImage(4, 6) is reported as 6 × 4, width before height.
  vora::GreyImage image(4, 6);
  std::string png = PngBytes(image);
  Bytes(QStringLiteral("bitmap.bmp"), "BM" + std::string(60, '\x01'));
  Bytes(QStringLiteral("notes.txt"), "a note of twenty-seven byte");
  Bytes(QStringLiteral("fake.png"), "this is no picture at all\n");
  // The signature at the front stays, so the file still counts as a PNG. The cut takes the 12-byte
  // IEND chunk and the last 8 bytes before it.
  Bytes(QStringLiteral("cut.png"), png.substr(0, png.size() - 20));
  const QString good = Png(QStringLiteral("good.png"), image);

  CPairDlg dialog;
  QSignalSpy finished(&dialog, &QDialog::finished);
  const QString path = m_dir.filePath(QString::fromUtf8(row.file));
  dialog.SetPaths(path, good);
  ASSERT_TRUE(WaitForProbes(dialog));
  // Before OK the info line says only that the right image cannot be read; the reason is looked
  // for on the problem line after OK.
  EXPECT_EQ(dialog.infoLine()->text(), QStringLiteral("右图像：无法读取　　左图像：6 × 4，PNG"));
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  // Both values go into one arg call, which substitutes them in a single pass, so a percent sign
  // and digit in the path could not be taken for a placeholder.
  EXPECT_EQ(dialog.problemLine()->text(), QStringLiteral("无法读取图像文件“%1”：%2").arg(path, QString::fromUtf8(row.reason)));
  // The readers' own sentences begin with the file name, so a reason copied whole would name the
  // path twice.
  EXPECT_EQ(dialog.problemLine()->text().count(path), 1);
}

// The bitmap and the note share a reason: neither is in a known format, ends in .raw or has 65536
// bytes (they have 62 and 27). fake.png holds text as well, but its name claims a format, so it
// gets a different reason.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InputRefusalTest,
    ::testing::Values(
        Refused{"Bitmap", "bitmap.bmp",
                "不是可识别的图像格式（PNG、JPEG、PGM、PPM）；无文件头的灰度文件须以 .raw 结尾，或恰为 65536 字节"},
        Refused{"ShortText", "notes.txt",
                "不是可识别的图像格式（PNG、JPEG、PGM、PPM）；无文件头的灰度文件须以 .raw 结尾，或恰为 65536 字节"},
        Refused{"NamedPngHoldingText", "fake.png", "文件名表明是 PNG 文件，但内容不是 PNG 格式"},
        Refused{"TruncatedPng", "cut.png", "PNG 文件不完整（已被截断）"},
        Refused{"Absent", "absent.pgm", "文件不存在"}),
    RowName<Refused>);

// plain.dat counts as raw by its 65536 bytes (256 × 256) alone, the other two by their names
// alone, whatever the case of the suffix.
TEST_F(InputsTest, ARawFileIsOneByItsNameOrByItsLength) {
  const QString exact = Bytes(QStringLiteral("plain.dat"), std::string(65536, '\x20'));
  const QString shortRaw = Bytes(QStringLiteral("short.raw"), std::string(100, '\x20'));
  const QString longRaw = Bytes(QStringLiteral("long.RAW"), std::string(70000, '\x20'));
  CPairDlg dialog;
  dialog.SetPaths(exact, shortRaw);
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(),
            QStringLiteral("右图像：256 × 256，RAW　　左图像：256 × 256，RAW\n"
                           "“short.raw”为 100 字节，不足 65536 字节：图像其余部分为 0。"));
  // The file with the odd length is now on the right, so the warning is checked for either side.
  dialog.SetPaths(longRaw, exact);
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.infoLine()->text(),
            QStringLiteral("右图像：256 × 256，RAW　　左图像：256 × 256，RAW\n"
                           "“long.RAW”为 70000 字节，超过 65536 字节：只使用前 65536 字节。"));
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 1);  // read all the same, as vora-cli reads them
}

TEST_F(InputsTest, TheRefusalLineGoesWhenTheInputChanges) {
  const vora::GreyImage image(30, 40);
  const QString right = Png(QStringLiteral("r.png"), image);
  const QString left = Png(QStringLiteral("l.png"), image);
  CPairDlg dialog;
  dialog.SetPaths(right, left);
  ASSERT_TRUE(WaitForProbes(dialog));
  // The images are 40 columns wide, so a range of 41 is one too many and OK is refused.
  dialog.rangeBox()->setValue(41);
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  // The dialog is never shown, so isVisible would be false throughout. isVisibleTo tells whether
  // the line would appear if the dialog were shown.
  ASSERT_TRUE(dialog.problemLine()->isVisibleTo(&dialog));
  dialog.rangeBox()->setValue(16);
  // Checked without waiting: the line has to go with the change itself, not with a later read.
  EXPECT_FALSE(dialog.problemLine()->isVisibleTo(&dialog));

  dialog.SetPaths(m_dir.filePath(QStringLiteral("absent.png")), left);
  ASSERT_TRUE(WaitForProbes(dialog));
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  ASSERT_TRUE(dialog.problemLine()->isVisibleTo(&dialog));
  dialog.pathBox(CPairDlg::kRight)->setFocus();
  // A key press edits the path as a user would, where SetPaths sets it from code.
  QTest::keyClick(dialog.pathBox(CPairDlg::kRight), Qt::Key_Backspace);
  EXPECT_FALSE(dialog.problemLine()->isVisibleTo(&dialog));
}

TEST_F(InputsTest, TheTruthDialogAsksForTheScaleAndNamesABadMaskAsAMask) {
  const vora::DisparityImage estimate(3, 4);
  vora::GreyImage levels(3, 4);
  for (auto& value : levels.values) value = 40;
  const QString truth = Png(QStringLiteral("truth.png"), levels);
  const QString mask = Bytes(QStringLiteral("mask.png"), "no mask\n");

  CTruthDlg dialog(estimate);
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.SetTruthPath(truth);
  ASSERT_TRUE(WaitForProbes(dialog));
  // The box shows words in place of a number until a scale is given, which is what makes the first
  // OK fail.
  EXPECT_EQ(dialog.scaleBox()->text(), QStringLiteral("未指定"));
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(dialog.problemLine()->text(),
            QStringLiteral("此真值为 8 位灰度，文件本身不说明比例：请给出比例 K（视差 = 灰度 / K，灰度 0 表示无真值）。"));
  dialog.scaleBox()->setValue(4);
  EXPECT_FALSE(dialog.problemLine()->isVisibleTo(&dialog));

  dialog.SetMaskPath(mask);
  // OK is pressed without waiting for the mask to be read; the wait that follows covers both the
  // read and the pending OK.
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(dialog.problemLine()->text(),
            QStringLiteral("无法读取遮罩“%1”：文件名表明是 PNG 文件，但内容不是 PNG 格式").arg(mask));
  // The mask is optional: with its path cleared, the same truth and scale are accepted.
  dialog.SetMaskPath(QString());
  dialog.okButton()->click();
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(finished.count(), 1);
  // Grey level 40 at scale K = 4 gives a disparity of 40 / 4 = 10.
  EXPECT_FLOAT_EQ(dialog.truth().values[0], 10.0f);
}

TEST_F(InputsTest, TheSwapButtonExchangesTheImagesAsRead) {
  const QString wide = Png(QStringLiteral("wide.png"), vora::GreyImage(4, 6));
  const QString tall = Png(QStringLiteral("tall.png"), vora::GreyImage(6, 4));
  CPairDlg dialog;
  dialog.SetPaths(wide, tall);
  ASSERT_TRUE(WaitForProbes(dialog));
  EXPECT_EQ(dialog.swapButton()->text(), QStringLiteral("交换左右图像(&W)"));
  dialog.swapButton()->click();
  // There is no wait after the click: paths and sizes must have changed places at once, from what
  // was already read.
  EXPECT_EQ(dialog.pathBox(CPairDlg::kRight)->text(), tall);
  EXPECT_EQ(dialog.pathBox(CPairDlg::kLeft)->text(), wide);
  EXPECT_EQ(dialog.infoLine()->text(), QStringLiteral("右图像：4 × 6，PNG　　左图像：6 × 4，PNG"));
  // The swap button is not among the first stops of the keyboard's order: right box, 浏览…, left box,
  // 浏览…, then the parameters.
  auto nextStop = [](QWidget* from) {
    // The focus chain also holds widgets that Tab passes over, so the loop skips them. The chain
    // is a ring, and the loop ends only because some widget in it takes Tab focus.
    QWidget* next = from->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
  };
  EXPECT_EQ(nextStop(dialog.browseButton(CPairDlg::kRight)), dialog.pathBox(CPairDlg::kLeft));
  EXPECT_EQ(nextStop(dialog.browseButton(CPairDlg::kLeft)), dialog.blockSizeBox());
}

// Records where each file dialog starts.
class StartRecordingPrompts : public fw::ScriptedPrompts {
 public:
  // Records the start before the script answers, so a cancelled dialog is recorded too.
  std::optional<QString> ChooseFile(QWidget* parent, const fw::FileDialogRequest& request) override {
    starts.push_back(request.initialPath);
    return fw::ScriptedPrompts::ChooseFile(parent, request);
  }
  std::vector<QString> starts;
};

TEST_F(InputsTest, FileDialogsStartInTheFolderLastChosenForTheirKind) {
  // Settings outlive a dialog, and a folder left by an earlier run would make the first start
  // non-empty.
  QSettings().remove(QStringLiteral("Folders"));
  QDir(m_dir.path()).mkdir(QStringLiteral("pairs"));
  const QString right = Png(QStringLiteral("pairs/r.png"), vora::GreyImage(4, 6));
  StartRecordingPrompts prompts;
  // The first file dialog is answered with the right image, the second is cancelled.
  prompts.Expect(fw::ScriptedPrompts::File(right)).Expect(fw::ScriptedPrompts::File(std::nullopt));
  {
    fw::ScopedPrompts installed(prompts);
    CPairDlg first;
    first.browseButton(CPairDlg::kRight)->click();
    ASSERT_TRUE(WaitForProbes(first));
    first.browseButton(CPairDlg::kLeft)->click();  // where the right image was picked
  }
  ASSERT_EQ(prompts.starts.size(), 2u);
  EXPECT_EQ(prompts.starts[0], QString());  // nothing chosen before: the dialog's own start
  EXPECT_EQ(prompts.starts[1], m_dir.filePath(QStringLiteral("pairs")));
  EXPECT_EQ(QSettings().value(QStringLiteral("Folders/images")).toString(), m_dir.filePath(QStringLiteral("pairs")));

  // A new dialog, as the next run of the program makes it, starts there too; other kinds do not.
  StartRecordingPrompts later;
  later.Expect(fw::ScriptedPrompts::File(std::nullopt)).Expect(fw::ScriptedPrompts::File(std::nullopt));
  {
    fw::ScopedPrompts installed(later);
    CPairDlg second;
    second.browseButton(CPairDlg::kLeft)->click();
    ASSERT_TRUE(WaitForProbes(second));
    const vora::DisparityImage estimate(4, 6);
    CTruthDlg truth(estimate);
    // Relies on this button being the first push button found among the dialog's children.
    truth.findChildren<QPushButton*>().front()->click();  // the ground truth's 浏览…
  }
  ASSERT_EQ(later.starts.size(), 2u);
  EXPECT_EQ(later.starts[0], m_dir.filePath(QStringLiteral("pairs")));
  // The folder chosen for images does not carry over to ground truths.
  EXPECT_EQ(later.starts[1], QString());
  QSettings().remove(QStringLiteral("Folders"));
}

// A view, not a copy: the string must live until the decoder returns, as a temporary in the same
// expression does. A literal passed here becomes a string that ends at its first zero byte.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The reason comes from the Error's code, fault and parts, not from the shape of its sentence: rows of
// Errors as the readers make them, and of what the readers give for small files.
TEST(ReaderReason, EachReaderSentenceHasItsChineseReason) {
  struct Row {
    vora::Error error;
    const char* reason;
  };
  // Takes the error by value because Fault is called on an rvalue; the format is set first so that
  // it is part of the result.
  const auto fault = [](vora::Error error, vora::FileFault kind, std::string format, std::string detail) {
    error.format = std::move(format);
    return std::move(error).Fault(kind, std::move(detail));
  };
  const Row rows[] = {
      {{vora::ErrorCode::kSystem, "cannot read d/x.png: Permission denied",
        std::make_error_code(std::errc::permission_denied), "d/x.png"},
       "没有访问权限"},
      {fault(vora::Error::Corrupt("d/x.pgm is a corrupt PGM/PPM file (maxval 0)"), vora::FileFault::kCorrupt, "PGM/PPM",
             "maxval 0"),
       "PGM/PPM 文件已损坏（maxval 0）"},
      {fault(vora::Error::Corrupt("d/x.jpg is a corrupt or unsupported JPEG file (Bogus marker)"),
             vora::FileFault::kCorruptOrUnsupported, "JPEG", "Bogus marker"),
       "JPEG 文件已损坏或格式不受支持（Bogus marker）"},
  };
  for (const Row& row : rows) EXPECT_EQ(ReaderReason(row.error), QString::fromUtf8(row.reason)) << row.error.message;

  const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  const std::string png = text(vora::imageio::EncodeGreyPng(vora::GreyImage(4, 6))->bytes);
  const std::string png16 = text(vora::imageio::EncodeKittiPng(vora::DisparityImage(1, 1))->bytes);
  // The signature and an IHDR chunk that states 9000 x 9000: refused before anything else is read.
  const std::string huge = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x23\x28\0\0\x23\x28", 24);
  // A valid image of one pixel, so refusals of it concern its kind or its name, not damage.
  const std::string pgm = "P5 1 1 255\n\x07";
  struct Read {
    vora::Error error;
    const char* message;
    const char* reason;
  };
  using vora::imageio::DecodeDisparities;
  using vora::imageio::DecodeGreyLevels;
  using vora::imageio::DecodeImage;
  // No file d/x exists: the decoders get bytes, and the name serves for its extension and the
  // message. In the first row the header's 0x2328 is 9000, and 9000 × 9000 = 81000000 pixels
  // exceeds 67108864.
  const Read reads[] = {
      {DecodeImage(AsBytes(huge), "d/x.png").error(),
       "d/x.png: 9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)",
       "图像为 9000 × 9000 像素，超过了可读取的上限"},
      {DecodeImage(AsBytes("Pf\n1 1\n-1\n0000"), "d/x.pfm").error(), "d/x.pfm holds disparities (a PFM file), not an image",
       "这是视差文件（PFM），不是图像"},
      {DecodeDisparities(AsBytes(pgm), "d/x.pgm").error(),
       "d/x.pgm is not a disparity file: give a PFM file or a KITTI 16-bit PNG",
       "不是视差文件：真值应为 PFM 文件、KITTI 16 位 PNG，或 8 位灰度 PNG/PGM"},
      {DecodeImage(AsBytes(png.substr(0, png.size() - 20)), "d/x.png").error(), "d/x.png is a truncated PNG file",
       "PNG 文件不完整（已被截断）"},
      {DecodeImage(AsBytes("P5 1 1 0\n\x07"), "d/x.pgm").error(),
       "d/x.pgm is a corrupt PGM/PPM file (maxval 0 is outside 1 to 65535)",
       "PGM/PPM 文件已损坏（maxval 0 is outside 1 to 65535）"},
      {DecodeImage(AsBytes(pgm), "d/x.png").error(), "d/x.png is not a PNG file",
       "文件名表明是 PNG 文件，但内容不是 PNG 格式"},
      {DecodeGreyLevels(AsBytes(png16), "d/x.png").error(),
       "d/x.png: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is 16-bit grey",
       "应为 8 位灰度 PNG 或 PGM 文件"},
      // No translation: the reader's words without the file's name.
      {DecodeDisparities(AsBytes(png), "d/x.png").error(),
       "d/x.png: a KITTI disparity PNG is 16-bit grey; this one is 8-bit grey",
       "a KITTI disparity PNG is 16-bit grey; this one is 8-bit grey"},
  };
  for (const Read& read : reads) {
    // The reader's English sentence is pinned beside its translation, so a change of wording shows
    // up here.
    EXPECT_EQ(read.error.message, read.message);
    EXPECT_EQ(ReaderReason(read.error), QString::fromUtf8(read.reason)) << read.error.message;
  }
}

}  // namespace
