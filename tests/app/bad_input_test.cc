// SPDX-License-Identifier: Apache-2.0
// The desktop program's rows of the bad-input table, through its real commands: the main frame routes
// each command to the active document's view, and every prompt is answered from a script. What the user
// gets, every row: the prompts and messages in order (a failure names the file and says why), the planes
// and the files afterwards, and a program that goes on. The flows' own cases (cancelled picks, the order
// of the prompts, a refused size corrected) are in analysis_test.cc and paradlg_test.cc; the lengths of
// opened documents and saving over a whole image in document_test.cc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/framework/scripted_prompts.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/psnr.h"
#include "tests/app/shell_harness.h"
#include "tests/app/view_harness.h"
#include "tests/common/small_filesystem.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace {

using fw::ScriptedPrompts;
using vora_app_testing::ReadBytes;
using vora_app_testing::SameBytes;
using vora_app_testing::WorkingFolder;
using vora_app_testing::WritePlane;
using namespace vora_shell_testing;

constexpr qint64 kPlane = vora::PLANE_BYTES;

// Writes to a FIFO until its reader hangs up; a reader that never came is let in once at the end, so
// that the thread ends either way.
class EndlessWriter {
 public:
  explicit EndlessWriter(const std::filesystem::path& fifo) : m_fifo(fifo) {
    m_previous = std::signal(SIGPIPE, SIG_IGN);
    m_thread = std::thread([this] {
      const int fd = ::open(m_fifo.c_str(), O_WRONLY);
      const std::vector<char> chunk(4096, 0x42);
      while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~EndlessWriter() {
    const int fd = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    m_thread.join();
    std::signal(SIGPIPE, m_previous);
  }

 private:
  std::filesystem::path m_fifo;
  std::thread m_thread;
  void (*m_previous)(int) = SIG_DFL;
};

// "box|text" for a message box, "dialog|caption", "file": what the user saw, in a readable form.
std::vector<std::string> Seen(const ScriptedPrompts& script) {
  std::vector<std::string> seen;
  for (const ScriptedPrompts::Shown& shown : script.shown()) {
    switch (shown.kind) {
      case ScriptedPrompts::Kind::kMessageBox:
        seen.push_back("box|" + shown.text.toStdString());
        break;
      case ScriptedPrompts::Kind::kDialog:
        seen.push_back("dialog|" + shown.text.toStdString());
        break;
      case ScriptedPrompts::Kind::kFile:
        seen.push_back("file");
        break;
      default:
        seen.push_back("other|" + shown.text.toStdString());
        break;
    }
  }
  return seen;
}

std::string Box(const QString& text) { return "box|" + text.toStdString(); }
std::string Box(const char* text) { return std::string("box|") + text; }

QString Path(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

class AppBadInputTest : public ShellTest {
 protected:
  CVoraDoc& Document() {
    CVoraDoc& document = NewDocument();
    std::fill(document.m_right.begin(), document.m_right.end(), 0x5A);
    return document;
  }
  CVoraView& ActiveView() { return *dynamic_cast<CVoraView*>(frame().MDIGetActive()->GetActiveView()); }

  // Runs one command with its own script; the script must be used up exactly.
  std::vector<std::string> Run(int command, ScriptedPrompts& script) {
    {
      fw::ScopedPrompts installed(script);
      EXPECT_TRUE(frame().SendCommand(command));
      Settle();
    }
    EXPECT_TRUE(script.done()) << (script.mismatches().empty() ? "steps left over"
                                                               : script.mismatches().front().toStdString());
    return Seen(script);
  }

  static ScriptedPrompts::Step Block(const char* text, int button = fw::IDOK) {
    return ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, Utf8(text)}}, button);
  }

  // The user's picture of the files in the working folder: what each result file holds.
  void ExpectResultFilesHold(const CVoraDoc& document) {
    EXPECT_TRUE(SameBytes(ReadBytes(m_work / vora::RESULT_FILE), document.m_ivr));
    EXPECT_TRUE(SameBytes(ReadBytes(m_work / vora::DISPARITY_RESULT_FILE), document.m_disparity));
  }

  void RunIntoUnwritableFolder(const std::filesystem::path& folder, const char* failing, std::errc error);

  WorkingFolder m_work;
  const std::string m_dialog = vora_app_testing::ParameterDialogCaption();
};

// Each file, picked as the right image in "选择输入" and as the original in "PSNR与原始中间视频": a file
// that cannot be read is named with the reason and leaves its plane, and the flow goes on; a file of
// another length fills the plane as far as it goes, without a word (a raw image has no header to check).
TEST_F(AppBadInputTest, PickedFiles) {
  WritePlane(m_work / "left.raw", vora::test_support::RandomTexture(4));
  struct Row {
    const char* reason;
    std::function<std::filesystem::path()> make;
    std::errc error;  // std::errc(): the file reads
    qint64 bytesRead;
    std::uint8_t fill;  // what the file holds
  };
  const auto file = [this](const char* name, qint64 length) {
    MakeFile(Utf8(name), length, '\x30');
    return std::filesystem::path(m_dir.filePath(Utf8(name)).toStdString());
  };
  std::optional<EndlessWriter> writer;
  const Row rows[] = {
      {"missing", [this] { return std::filesystem::path(m_dir.filePath("missing.raw").toStdString()); },
       std::errc::no_such_file_or_directory, 0, 0},
      {"a folder", [this] { return std::filesystem::path(m_dir.path().toStdString()); },
       std::errc::is_a_directory, 0, 0},
      // Root reads through permission bits; nobody can read below a regular file.
      {"unreadable: below a regular file", [&] { return file("plain", 3) / "right.raw"; },
       std::errc::not_a_directory, 0, 0},
      {"empty", [&] { return file("empty.raw", 0); }, std::errc(), 0, 0x30},
      {"one byte", [&] { return file("one.raw", 1); }, std::errc(), 1, 0x30},
      {"one byte short", [&] { return file("short.raw", kPlane - 1); }, std::errc(), kPlane - 1, 0x30},
      {"one byte long", [&] { return file("long.raw", kPlane + 1); }, std::errc(), kPlane, 0x30},
      {"a plane and 4 GiB, sparse",
       [&] {
         const std::filesystem::path path = file("huge.raw", kPlane);
         std::filesystem::resize_file(path, kPlane + (qint64(1) << 32));
         return path;
       },
       std::errc(), kPlane, 0x30},
      {"a device that never ends", [] { return std::filesystem::path("/dev/zero"); }, std::errc(), kPlane, 0},
      {"a FIFO whose writer never stops",
       [&] {
         const std::filesystem::path fifo = m_dir.filePath("pipe.raw").toStdString();
         if (!std::filesystem::exists(fifo)) {
           EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         }
         writer.emplace(fifo);
         return fifo;
       },
       std::errc(), kPlane, 0x42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    // The plane each pick should leave: the file's bytes as far as they go, the earlier content after.
    vora::ImagePlane expected;
    expected.fill(0x5A);
    std::fill_n(expected.begin(), row.bytesRead, row.fill);
    std::vector<std::string> cannotRead;

    CVoraDoc& document = Document();
    const std::filesystem::path picked = row.make();
    if (row.error != std::errc())
      cannotRead.push_back(Box(msg::CannotOpenImageText(Path(picked), std::make_error_code(row.error))));
    ScriptedPrompts select;
    select.Expect(Block("16"))
        .Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
        .Expect(ScriptedPrompts::File(Path(picked)))
        .Expect(ScriptedPrompts::MessageBox(msg::kRightImagePicked));
    if (!cannotRead.empty()) select.Expect(ScriptedPrompts::MessageBox());
    select.Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
        .Expect(ScriptedPrompts::File(Path(m_work / "left.raw")));
    std::vector<std::string> seen{"dialog|" + m_dialog, Box(msg::kSelectRightImage), "file",
                                  Box(msg::kRightImagePicked)};
    seen.insert(seen.end(), cannotRead.begin(), cannotRead.end());
    seen.insert(seen.end(), {Box(msg::kSelectLeftImage), "file"});
    EXPECT_EQ(Run(ID_SELECT_INPUT, select), seen);
    writer.reset();
    EXPECT_TRUE(SameBytes(document.m_right, expected));
    ExpectResultFilesHold(document);

    CVoraView& view = ActiveView();
    std::fill(view.m_original.begin(), view.m_original.end(), 0x5A);
    const std::filesystem::path original = row.make();
    ScriptedPrompts psnr;
    psnr.Expect(ScriptedPrompts::MessageBox(msg::kSelectOriginalImage))
        .Expect(ScriptedPrompts::File(Path(original)));
    if (!cannotRead.empty()) psnr.Expect(ScriptedPrompts::MessageBox());
    psnr.Expect(ScriptedPrompts::MessageBox());
    seen = {Box(msg::kSelectOriginalImage), "file"};
    seen.insert(seen.end(), cannotRead.begin(), cannotRead.end());
    seen.push_back(
        Box(QString::fromStdString(vora::FormatPsnrResult(vora::ComputePsnr(expected, document.m_ivr)))));
    EXPECT_EQ(Run(ID_PSNR_ORIGINAL, psnr), seen);
    writer.reset();
    EXPECT_TRUE(SameBytes(view.m_original, expected));
    CloseAllDocuments();
  }
}

// Typed into the parameter dialog of "选择输入": a value that is no number, in any of the four boxes, or
// a block size the estimation cannot take, is refused and the dialog stays open (the script's second
// dialog step, a cancel, is taken only by a dialog still open). Nothing else follows and no file appears.
TEST_F(AppBadInputTest, ParameterDialogEntries) {
  const QString admissible = QString::fromStdString(vora::AdmissibleBlockSizesText());
  struct Row {
    int box;
    const char* text;
    QString refusal;
  };
  const QString integer = QStringLiteral("请输入一个整数。");
  const Row rows[] = {
      {IDC_ALPHA, "abc", QStringLiteral("请输入一个数字。")},
      {IDC_BLOCK_SIZE, "sixteen", integer},
      {IDC_SEARCH_RANGE, "32px", integer},
      {IDC_EXT_RANGE, "", integer},
      {IDC_BLOCK_SIZE, "0", msg::BadBlockSizeText(0, admissible)},
      {IDC_BLOCK_SIZE, "-8", msg::BadBlockSizeText(-8, admissible)},
      {IDC_BLOCK_SIZE, "21", msg::BadBlockSizeText(21, admissible)},
      {IDC_BLOCK_SIZE, "50", msg::BadBlockSizeText(50, admissible)},
      {IDC_BLOCK_SIZE, "273", msg::BadBlockSizeText(273, admissible)},
      {IDC_BLOCK_SIZE, "2147483648", integer},  // beyond int: no number of the field's type
  };
  CVoraDoc& document = Document();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.box) + " \"" + row.text + "\"");
    std::map<int, QString> texts{{IDC_BLOCK_SIZE, QStringLiteral("16")}};
    texts[row.box] = Utf8(row.text);
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::Dialog(texts, fw::IDOK))
        .Expect(ScriptedPrompts::MessageBox(row.refusal))
        .Expect(ScriptedPrompts::Dialog({}, fw::IDCANCEL));
    EXPECT_EQ(Run(ID_SELECT_INPUT, script),
              (std::vector<std::string>{"dialog|" + m_dialog, Box(row.refusal)}));
    EXPECT_TRUE(std::filesystem::is_empty(m_work.path()));
  }
  EXPECT_TRUE(
      std::all_of(document.m_ivr.begin(), document.m_ivr.end(), [](std::uint8_t b) { return b == 0; }));

  // 257 is admissible: one block larger than the image. The run renders nothing and writes both files.
  ScriptedPrompts accepted;
  accepted.Expect(Block("257"))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
      .Expect(ScriptedPrompts::File(std::nullopt))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
      .Expect(ScriptedPrompts::File(std::nullopt));
  EXPECT_EQ(Run(ID_SELECT_INPUT, accepted).size(), 5u);
  ExpectResultFilesHold(document);
}

// A result file that cannot be written is named, with the reason, once the run is over; the other file
// is whole, the planes are those of a complete run, and no temporary file is left. (A working folder
// removed under the program is in analysis_test.cc.)
void AppBadInputTest::RunIntoUnwritableFolder(const std::filesystem::path& folder, const char* failing,
                                              std::errc error) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  CVoraDoc& document = Document();
  const QString message = msg::CannotWriteResultText(Path(folder / failing), std::make_error_code(error));
  ScriptedPrompts script;
  script.Expect(Block("16"))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
      .Expect(ScriptedPrompts::File(std::nullopt))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
      .Expect(ScriptedPrompts::File(std::nullopt))
      .Expect(ScriptedPrompts::MessageBox(message));
  const std::vector<std::string> seen = Run(ID_SELECT_INPUT, script);
  std::filesystem::current_path(previous);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), Box(message));

  vora::PlaneStore expected;
  std::ranges::copy(document.m_store.bytes().first(2 * kPlane), expected.bytes().begin());
  const vora::test_support::TemporaryFolder reference;
  ASSERT_TRUE(vora::RunEstimation(expected, 16, reference.path()).ok());
  EXPECT_TRUE(std::ranges::equal(document.m_store.bytes(), expected.bytes()));
  const bool resultFails = std::string(failing) == vora::RESULT_FILE;
  const std::string whole = resultFails ? vora::DISPARITY_RESULT_FILE : vora::RESULT_FILE;
  EXPECT_TRUE(SameBytes(ReadBytes(folder / whole), resultFails ? document.m_disparity : document.m_ivr));
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != failing) entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{whole});
}

TEST_F(AppBadInputTest, AResultFileThatIsAFolder) {
  std::filesystem::create_directory(m_work / vora::RESULT_FILE);
  RunIntoUnwritableFolder(m_work.path(), vora::RESULT_FILE, std::errc::is_a_directory);
  EXPECT_TRUE(std::filesystem::is_directory(m_work / vora::RESULT_FILE));
}

// 96 KiB hold one result file but not the second.
TEST_F(AppBadInputTest, AFullDisk) {
  const vora::test_support::SmallFilesystem disk(96);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  RunIntoUnwritableFolder(disk.path(), vora::DISPARITY_RESULT_FILE, std::errc::no_space_on_device);
  EXPECT_FALSE(std::filesystem::exists(disk / vora::DISPARITY_RESULT_FILE));
}

// Opening through "打开(&O)..." what is not a document file, and saving over what is not one: the
// framework names the file and the reason, opens nothing and writes nothing; nothing blocks the window.
TEST_F(AppBadInputTest, OpeningAndSaving) {
  const QString fifo = m_dir.filePath("pipe.raw");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // no writer: opening it would block
  const QString plain = MakeFile("plain", 3);
  struct Row {
    const char* reason;
    QString path;
    QString message;
    bool succeeds;  // the document opens, or the save is done
  };
  const auto cannotOpen = [](const QString& path, const char* reason) {
    return QStringLiteral("无法打开“%1”：%2").arg(path, Utf8(reason));
  };
  const Row opens[] = {
      {"missing", m_dir.filePath("missing.raw"), cannotOpen(m_dir.filePath("missing.raw"), "文件不存在。"),
       false},
      {"a folder", m_dir.path(), cannotOpen(m_dir.path(), "这是一个文件夹，不是文件。"), false},
      {"below a regular file", plain + "/x.raw", cannotOpen(plain + "/x.raw", "文件不存在。"), false},
      {"a FIFO", fifo, cannotOpen(fifo, "这不是普通文件。"), false},
      {"a device", QStringLiteral("/dev/zero"), cannotOpen(QStringLiteral("/dev/zero"), "这不是普通文件。"),
       false},
      {"one byte", MakeFile("one.raw", 1), Utf8(msg::kNotImageSize), true},
  };
  for (const Row& row : opens) {
    SCOPED_TRACE(row.reason);
    const std::size_t before = OpenDocuments().size();
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::File(row.path)).Expect(ScriptedPrompts::MessageBox(row.message));
    EXPECT_EQ(Run(fw::ID_FILE_OPEN, script), (std::vector<std::string>{"file", Box(row.message)}));
    EXPECT_EQ(OpenDocuments().size(), before + (row.succeeds ? 1 : 0));
  }

  // Save as: a folder or a missing folder is refused by name; a file that is not an image keeps its bytes.
  const QString small = MakeFile("small.raw", 100, '\x11');
  const auto cannotSave = [](const QString& path, const char* reason) {
    return QStringLiteral("无法保存“%1”：%2").arg(path, Utf8(reason));
  };
  const Row saves[] = {
      {"a folder", m_dir.path(), cannotSave(m_dir.path(), "这是一个文件夹。"), false},
      {"in a missing folder", m_dir.filePath("gone/x.raw"),
       cannotSave(m_dir.filePath("gone/x.raw"), "文件夹不存在。"), false},
      {"over a file of another length", small, QString(), true},
  };
  for (const Row& row : saves) {
    SCOPED_TRACE(row.reason);
    CVoraDoc& document = Document();
    document.SetModifiedFlag(true);
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::File(row.path));
    if (!row.message.isEmpty()) script.Expect(ScriptedPrompts::MessageBox(row.message));
    std::vector<std::string> seen{"file"};
    if (!row.message.isEmpty()) seen.push_back(Box(row.message));
    EXPECT_EQ(Run(fw::ID_FILE_SAVE_AS, script), seen);
    EXPECT_EQ(document.IsModified(), !row.succeeds);  // saved, or still to save
    CloseAllDocuments();
  }
  EXPECT_EQ(Contents(small), QByteArray(100, '\x11'));
  EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("gone")));
}

}  // namespace
