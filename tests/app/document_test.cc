// SPDX-License-Identifier: Apache-2.0
// The document through the framework: opening a file checks its length and reads nothing, saving
// writes nothing over an image, the recent-file list, a dropped file, and the document's select-input
// flow with its prompts.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "app/framework/recent_files.h"
#include "app/messages.h"
#include "app/resources.h"
#include "tests/app/shell_harness.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_shell_testing;

constexpr qint64 kPlane = vora::PLANE_BYTES;

bool AllZero(const CVoraDoc& document) {
  const auto bytes = document.m_store.bytes();
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

class DocumentTest : public ShellTest {
 protected:
  CVoraDoc* Open(const QString& path) { return dynamic_cast<CVoraDoc*>(theApp.OpenDocumentFile(path)); }

  // A file whose length is that of an image plus `extra` (negative: shorter), sparse where it is large.
  QString FileOfLength(const QString& name, qint64 length) {
    if (length <= 2 * kPlane) return MakeFile(name, length);
    const QString path = m_dir.filePath(name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
    return path;
  }
};

// Only the length is checked, over all 64 bits, and no image data is read: the planes stay as a new
// document has them whatever the file holds.
TEST_F(DocumentTest, OpeningChecksTheLengthOnly) {
  struct Row {
    const char* name;
    qint64 length;
    bool warned;
  };
  const Row rows[] = {
      {"exact.raw", kPlane, false},
      {"short.raw", kPlane - 1, true},
      {"long.raw", kPlane + 1, true},
      {"empty.raw", 0, true},
      {"above32bits.raw", kPlane + (qint64(1) << 32), true},  // equal to 65536 in its low 32 bits
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = FileOfLength(row.name, row.length);
    ScriptedPrompts script;
    if (row.warned) script.Expect(ScriptedPrompts::MessageBox(msg::kNotImageSize));
    fw::ScopedPrompts installed(script);

    CVoraDoc* document = Open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.shown().size(), row.warned ? 1u : 0u);
    if (row.warned) {
      EXPECT_EQ(script.shown().front().caption, "Vora");
    }
    EXPECT_EQ(document->GetPathName(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(document->GetTitle(), row.name);
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(AllZero(*document));
    EXPECT_EQ(frame().MDIGetActive()->GetActiveDocument(), document);
    EXPECT_EQ(QFileInfo(path).size(), row.length);  // the file is never written
  }
}

TEST_F(DocumentTest, NewDocumentsAreNumberedAndBlank) {
  CVoraDoc& first = NewDocument();
  CVoraDoc& second = NewDocument();
  EXPECT_TRUE(first.GetTitle().startsWith("Vora"));
  EXPECT_NE(first.GetTitle(), second.GetTitle());
  EXPECT_TRUE(first.GetPathName().isEmpty());
  EXPECT_TRUE(AllZero(first));
  EXPECT_TRUE(AllZero(second));
  EXPECT_NE(first.m_store.bytes().data(), second.m_store.bytes().data());
}

// The document has no stored form: saving over an image leaves it byte for byte, under either command.
TEST_F(DocumentTest, SavingLeavesAnImageFileAsItWas) {
  QByteArray image(kPlane, '\0');
  for (qint64 i = 0; i < kPlane; ++i) image[i] = char(i * 7 + i / 256);
  const QString path = m_dir.filePath("image.raw");
  const QString other = m_dir.filePath("other.raw");
  for (const QString& target : {path, other}) {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
  }

  CVoraDoc* document = Open(path);
  ASSERT_NE(document, nullptr);
  document->m_right[0] = 200;  // planes that differ from the file do not reach it
  document->SetModifiedFlag(true);

  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_SAVE));
  EXPECT_EQ(Contents(path), image);
  EXPECT_FALSE(document->IsModified());

  m_script.Expect(ScriptedPrompts::File(other));
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_SAVE_AS));
  EXPECT_EQ(Contents(other), image);
  EXPECT_EQ(document->GetPathName(), QFileInfo(other).absoluteFilePath());
  EXPECT_TRUE(m_script.done());
}

// Save as under a new name makes an empty file: there is nothing to store. Opening it again warns.
TEST_F(DocumentTest, SaveAsANewNameMakesAnEmptyFile) {
  CVoraDoc& document = NewDocument();
  const QString path = m_dir.filePath("new.raw");
  m_script.Expect(ScriptedPrompts::File(path));
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_SAVE));  // untitled: save asks for a name
  EXPECT_TRUE(m_script.done());
  EXPECT_EQ(document.GetPathName(), QFileInfo(path).absoluteFilePath());
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(DocumentTest, RecentFilesKeepTheLastFourAndPersist) {
  QStringList opened;
  for (int i = 1; i <= 5; ++i) {
    const QString path = MakeFile(QStringLiteral("r%1.raw").arg(i), kPlane);
    ASSERT_NE(Open(path), nullptr);
    opened.prepend(QFileInfo(path).absoluteFilePath());
  }
  const QStringList expected = opened.mid(0, 4);  // the most recent first
  EXPECT_EQ(theApp.recentFiles()->capacity(), 4);
  EXPECT_EQ(theApp.recentFiles()->entries(), expected);

  fw::CRecentFileList reread(4);
  reread.ReadList();
  EXPECT_EQ(reread.entries(), expected);
  EXPECT_TRUE(QSettings().fileName().contains("Local AppWizard-Generated Applications"));

  // The File menu lists them where the placeholder stood, each opening its file.
  for (int i = 0; i < 4; ++i) {
    QAction* item = frame().action(fw::ID_FILE_MRU_FILE1 + i);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text().endsWith(expected[i])) << item->text().toStdString();
  }
  CloseAllDocuments();
  EXPECT_TRUE(frame().SendCommand(fw::ID_FILE_MRU_FILE1 + 3));
  ASSERT_EQ(OpenDocuments().size(), 1u);
  EXPECT_EQ(OpenDocuments().front()->GetPathName(), expected[3]);
  EXPECT_EQ(theApp.recentFiles()->entries().front(), expected[3]);
}

TEST_F(DocumentTest, ADroppedFileOpensAsADocument) {
  const QString path = MakeFile("dropped.raw", kPlane + 1);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint centre(frame().width() / 2, frame().height() / 2);
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  m_script.Expect(ScriptedPrompts::MessageBox(msg::kNotImageSize));
  EXPECT_TRUE(frame().acceptDrops());
  QCoreApplication::sendEvent(&frame(), &enter);  // the drop goes where the drag was accepted
  EXPECT_TRUE(enter.isAccepted());
  QCoreApplication::sendEvent(&frame(), &drop);
  Settle();
  ASSERT_EQ(OpenDocuments().size(), 1u);
  EXPECT_EQ(OpenDocuments().front()->GetPathName(), QFileInfo(path).absoluteFilePath());
  EXPECT_TRUE(m_script.done());
}

// The prompts of the select-input flow and what each pick does to the right and the left plane.
TEST_F(DocumentTest, SelectInputImagesAsksForTheRightThenTheLeftImage) {
  const QString right = MakeFile("right.raw", kPlane, '\x11');
  const QString left = MakeFile("left.raw", kPlane, '\x22');
  const QString missing = m_dir.filePath("missing.raw");
  const QString folder = m_dir.path();
  // A message box with its text, or a file dialog answered with a path (none: cancelled).
  struct Prompt {
    QString box;
    std::optional<QString> pick = std::nullopt;
  };
  auto box = [](const QString& text) { return Prompt{text}; };
  auto pick = [](std::optional<QString> path) { return Prompt{QString(), std::move(path)}; };
  const QString askRight = msg::kSelectRightImage, picked = msg::kRightImagePicked,
                askLeft = msg::kSelectLeftImage;
  struct Row {
    const char* name;
    std::vector<Prompt> prompts;
    std::uint8_t rightAfter, leftAfter;
  };
  const Row rows[] = {
      {"both picked", {box(askRight), pick(right), box(picked), box(askLeft), pick(left)}, 0x11, 0x22},
      {"both cancelled", {box(askRight), pick(std::nullopt), box(askLeft), pick(std::nullopt)}, 0x33, 0x44},
      {"right missing, left a folder",
       {box(askRight), pick(missing), box(picked),
        box(msg::CannotOpenImageText(missing, std::make_error_code(std::errc::no_such_file_or_directory))),
        box(askLeft), pick(folder),
        box(msg::CannotOpenImageText(folder, std::make_error_code(std::errc::is_a_directory)))},
       0x33, 0x44},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVoraDoc document;
    std::fill(document.m_right.begin(), document.m_right.end(), 0x33);
    std::fill(document.m_left.begin(), document.m_left.end(), 0x44);
    ScriptedPrompts script;
    for (const Prompt& prompt : row.prompts)
      script.Expect(prompt.box.isEmpty() ? ScriptedPrompts::File(prompt.pick)
                                         : ScriptedPrompts::MessageBox(prompt.box));
    fw::ScopedPrompts installed(script);
    document.SelectInputImages();

    EXPECT_TRUE(script.done());
    for (const QString& mismatch : script.mismatches()) ADD_FAILURE() << mismatch.toStdString();
    EXPECT_EQ(script.shown().size(), row.prompts.size());
    for (const ScriptedPrompts::Shown& shown : script.shown())
      if (shown.kind == ScriptedPrompts::Kind::kMessageBox) {
        EXPECT_EQ(shown.caption, "Vora");
      }
    EXPECT_TRUE(std::all_of(document.m_right.begin(), document.m_right.end(),
                            [&](std::uint8_t b) { return b == row.rightAfter; }));
    EXPECT_TRUE(std::all_of(document.m_left.begin(), document.m_left.end(),
                            [&](std::uint8_t b) { return b == row.leftAfter; }));
    EXPECT_TRUE(
        std::all_of(document.m_ivr.begin(), document.m_ivr.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

}  // namespace
