// SPDX-License-Identifier: Apache-2.0
// The 3-D window: opened from a pane's context menu on the latest estimation, its camera by stated
// defaults or from a calib.txt as vora-cli takes it, its PLY export byte for byte vora-cli's, and a
// picture that shows the cloud and turns with the mouse.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <random>

#include "app/cloud_view.h"
#include "app/cloud_window.h"
#include "app/framework/scripted_prompts.h"
#include "app/pairdlg.h"
#include "imageio/ply_file.h"
#include "imaging/point_cloud.h"
#include "tests/app/view_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;

// Each test starts from a finished stereo run on a small synthetic pair, opens the point cloud
// window from the view's menu and compares what it holds with values computed independently. The
// expected clouds come from calling MakePointCloud directly on the run's disparity and the right
// image, and the exported file is also compared with the command-line program's output. SetUp has
// to finish the estimation before Open is called, because the tests read the document's run
// straight away.
class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVoraResources();
    ASSERT_TRUE(m_dir.isValid());
    // A textured plane shifted by 4 columns: one depth everywhere but at the edges.
    m_right = vora::GreyImage(48, 64);
    // With a shift of 4, left column 10 repeats right column 6; left columns 0 to 4 all repeat
    // right column 0, since the source index is clamped at the edge.
    m_left = vora::GreyImage(48, 64);
    // The fixed seed gives the same texture in every run; the shift by 24 keeps the top byte of
    // each 32-bit number, so values span 0 to 255.
    std::mt19937 random(5);
    for (auto& v : m_right.values) v = std::uint8_t(random() >> 24);
    for (int r = 0; r < 48; ++r)
      for (int c = 0; c < 64; ++c) m_left.at(r, c) = m_right.at(r, std::max(0, c - 4));
    PairChoice choice;
    choice.rightPath = Pgm("r.pgm", m_right);
    choice.leftPath = Pgm("l.pgm", m_left);
    choice.right = m_right;
    choice.left = m_left;
    // Blocks of 8 divide both 48 and 64, and a range of 16 covers the shift of 4. The export test
    // passes the same two numbers to the command-line program, so they must change together.
    choice.blockSize = 8;
    choice.range = 16;
    m_windows.document().StartStereo(std::move(choice));
    // The estimation runs on a worker; without this wait the run could still be null below.
    m_windows.document().worker().Wait();
    ASSERT_NE(m_windows.document().run(), nullptr);
  }
  // Writes a binary PGM: a text header with columns before rows, then the raw values. The stream
  // closes on return, so the file is complete before anyone uses the path.
  QString Pgm(const char* name, const vora::GreyImage& image) {
    const QString path = m_dir.filePath(QString::fromLatin1(name));
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "P5\n" << image.columns << ' ' << image.rows << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.values.data()), std::streamsize(image.values.size()));
    return path;
  }
  CCloudWindow& Open() {
    std::unique_ptr<QMenu> menu = m_windows.view().ContextMenu(2);
    // The entry is taken by position, so reordering the pane's menu breaks every test here. The
    // menu is deleted on return, while the window is reached through the view.
    menu->actions()[3]->trigger();  // 三维点云…
    CCloudWindow* window = m_windows.view().cloudWindow();
    EXPECT_NE(window, nullptr);
    return *window;
  }

  QTemporaryDir m_dir;
  vora::GreyImage m_right, m_left;
  // Declared last and so destroyed first, while the temporary folder with the pair's files still
  // exists.
  DocumentWindows m_windows;
};

TEST_F(CloudTest, OpensWithTheStatedDefaultCamera) {
  CCloudWindow& window = Open();
  EXPECT_DOUBLE_EQ(window.focalBox()->value(), 64);
  EXPECT_DOUBLE_EQ(window.baselineBox()->value(), 1);
  EXPECT_DOUBLE_EQ(window.doffsBox()->value(), 0);
  // The centre is counted between pixel centres: (64 - 1) / 2 = 31.5 and, for 48 rows, (48 - 1) /
  // 2 = 23.5.
  EXPECT_DOUBLE_EQ(window.cxBox()->value(), 31.5);
  EXPECT_DOUBLE_EQ(window.cyBox()->value(), 23.5);
  EXPECT_EQ(window.defaultsLine()->text(),
            "未给出标定文件时的默认相机：焦距 = 图像宽度（64 像素），基线 = 1，doffs = 0，主点 = 图像中心。"
            "点云的形状正确，尺度只是相对的。");
  const std::vector<vora::CloudPoint> expected =
      vora::MakePointCloud(m_windows.document().run()->disparity, m_right, {64, 31.5, 23.5, 1, 0});
  // Keeps the comparison below from passing on two empty clouds.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(window.points(), expected);
  EXPECT_EQ(window.countLine()->text(), QStringLiteral("%1 个点").arg(expected.size()));

  window.focalBox()->setValue(0);
  EXPECT_EQ(window.problemLine()->text(), "无法生成点云：焦距必须为正数");
  EXPECT_EQ(window.points(), expected);  // the last cloud stays
  window.close();
}

TEST_F(CloudTest, TakesTheCameraFromACalibrationFile) {
  const QString calib = m_dir.filePath("calib.txt");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // window reads it. All five camera values differ from the defaults, so one that was not taken
  // over would show.
  std::ofstream(calib.toStdString()) << "cam0=[100 0 30; 0 100 20; 0 0 1]\ndoffs=2\nbaseline=50\nwidth=64\n";
  CCloudWindow& window = Open();
  window.SetCalibrationPath(calib);
  EXPECT_DOUBLE_EQ(window.focalBox()->value(), 100);
  EXPECT_DOUBLE_EQ(window.cxBox()->value(), 30);
  EXPECT_DOUBLE_EQ(window.cyBox()->value(), 20);
  EXPECT_DOUBLE_EQ(window.doffsBox()->value(), 2);
  EXPECT_DOUBLE_EQ(window.baselineBox()->value(), 50);
  EXPECT_EQ(window.defaultsLine()->text(), "相机取自“calib.txt”。");
  EXPECT_EQ(window.points(), vora::MakePointCloud(m_windows.document().run()->disparity, m_right, {100, 30, 20, 50, 2}));

  const QString bad = m_dir.filePath("bad.txt");
  std::ofstream(bad.toStdString()) << "doffs=abc\n";
  window.SetCalibrationPath(bad);
  // Only the start of the message is checked, up to the file's name; the wording of the reason is
  // left open.
  EXPECT_TRUE(window.problemLine()->text().startsWith(QStringLiteral("无法读取标定文件“%1”：").arg(bad)))
      << window.problemLine()->text().toStdString();
  window.close();
}

TEST_F(CloudTest, ExportsThePlyThatVoraCliWrites) {
  CCloudWindow& window = Open();
  ScriptedPrompts script;
  // The picked name has no extension, yet the file is read back as cloud.ply: the export has to
  // add it.
  script.Expect(ScriptedPrompts::File(m_dir.filePath("cloud")));
  {
    fw::ScopedPrompts installed(script);
    window.ExportPly();
  }
  EXPECT_TRUE(script.done());
  const std::vector<std::uint8_t> written = ReadBytes((m_dir.filePath("cloud.ply")).toStdString());
  EXPECT_EQ(written, vora::imageio::EncodePly(window.points()));

  QProcess cli;
  cli.setWorkingDirectory(m_dir.path());
  // Focal length and baseline repeat the window's defaults; the principal point and doffs are not
  // passed, so equal bytes also show that both programs default them alike. The right image comes
  // first.
  cli.start(VORA_CLI_PATH, {"estimate", "--block", "8", "--range", "16", "--ply", "cli.ply", "--focal", "64",
                            "--baseline", "1", m_dir.filePath("r.pgm"), m_dir.filePath("l.pgm")});
  ASSERT_TRUE(cli.waitForFinished(30000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(written, ReadBytes(m_dir.filePath("cli.ply").toStdString()));
  window.close();
}

TEST_F(CloudTest, ThePictureShowsTheCloudAndTurns) {
  CCloudWindow& window = Open();
  CCloudView& view = *window.cloudView();
  const QImage front = view.Render({200, 160});
  int lit = 0;
  for (int y = 0; y < front.height(); ++y)
    for (int x = 0; x < front.width(); ++x) lit += front.pixel(x, y) != qRgb(0x20, 0x20, 0x20);
  EXPECT_GT(lit, 1000);  // most of the 64 x 48 points
  // Gives the widget the size of the rendered picture, so that the mouse positions below lie
  // inside it.
  view.resize(200, 160);
  QTest::mousePress(&view, Qt::LeftButton, {}, {100, 80});
  QTest::mouseMove(&view, {150, 60});
  // A move event names no button as its cause; the held left button goes in the separate state
  // argument, which marks this as a drag, 50 pixels right and 20 up.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 60), view.mapToGlobal(QPointF(150, 60)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, {150, 60});
  EXPECT_GT(view.yaw(), 0.3);
  // Rendered at the same size as the first picture, because images of different sizes would differ
  // without any turn.
  EXPECT_NE(view.Render({200, 160}), front);
  window.close();
}

}  // namespace
