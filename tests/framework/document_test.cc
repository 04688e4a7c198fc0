// SPDX-License-Identifier: Apache-2.0
#include "app/framework/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "app/framework/archive.h"
#include "tests/framework/core_fixture.h"

namespace fw::coretest {
namespace {

// Covers the file wrapper handed to Serialize and the life of a document: opening, saving, saving
// under a new name and closing. Commands go through the main frame, and the answers to the prompts
// they raise are queued beforehand, with done() confirming that the script was used up. Files live
// in a temporary folder. The inode number tells a file left in place from one replaced by another
// of the same name, and it is 0 when the file cannot be examined.
ino_t InodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(Archive, LengthIsReadOverSixtyFourBits) {
  // A sparse file one raw image plus 2^32 bytes long: its length differs from 65536 only above bit 31.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("sparse.raw"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The sum is 4295032832. Cut to 32 bits it would read as 65536, a believable size for an image,
  // so the error would go unnoticed.
  const std::uint64_t length = 65536 + (std::uint64_t{1} << 32);
  // Sets the length without writing the data, so the 4 GiB take up no real space. A file system
  // that refuses this skips the test.
  if (::ftruncate(file.handle(), static_cast<off_t>(length)) != 0) GTEST_SKIP() << "no sparse files here";
  CFile archiveFile(file, path);
  EXPECT_EQ(archiveFile.GetLength(), length);
  EXPECT_NE(static_cast<std::uint32_t>(archiveFile.GetLength()), archiveFile.GetLength());
  EXPECT_EQ(archiveFile.GetFilePath(), path);
}

TEST(Archive, ReadsWhatThereIsAndWritesAll) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  CFile file(buffer);
  ASSERT_TRUE(file.Write("abcdef", 6));
  EXPECT_EQ(file.GetLength(), 6u);
  // The write left the position at 6, and reading starts from the device's position, so without
  // this the first read would find nothing.
  buffer.seek(0);
  // Zero-filled and longer than the text, so the six bytes read are followed by the terminator
  // that EXPECT_STREQ needs.
  char out[10] = {};
  EXPECT_EQ(file.Read(out, sizeof out), 6u);  // a short file gives its bytes, not an error
  EXPECT_STREQ(out, "abcdef");
  EXPECT_EQ(file.Read(out, sizeof out), 0u);  // then the end

  QBuffer readOnly;
  readOnly.open(QIODevice::ReadOnly);
  CFile refusing(readOnly);
  EXPECT_FALSE(refusing.Write("x", 1));
}

using DocumentTest = CoreFixture;

TEST_F(DocumentTest, OpenRefusesWhatIsNoReadableFileAndLeavesNothingBehind) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe"))).constData(), 0600), 0);
  ASSERT_TRUE(WriteFile(Path(QStringLiteral("locked.raw")), "x"));
  // Leaves only the right to write, so the file exists and is a regular one but cannot be read.
  QFile::setPermissions(Path(QStringLiteral("locked.raw")), QFileDevice::WriteOwner);
  struct Case {
    const char* name;
    const char* reason;
    bool needsNonRoot;  // root reads every file whatever its permissions
  };
  const Case cases[] = {
      {"missing.raw", "文件不存在。", false},
      {"folder", "这是一个文件夹，不是文件。", false},
      {"pipe", "这不是普通文件。", false},  // opening it would wait for a writer forever
      {"locked.raw", "没有读取权限。", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && ::geteuid() == 0) continue;
    const QString path = Path(QString::fromUtf8(c.name));
    // A script for each case, installed over the fixture's, so shown() holds only this case's
    // message.
    ScriptedPrompts local;
    ScopedPrompts installed(local);
    local.Expect(ScriptedPrompts::MessageBox(
        QStringLiteral("无法打开“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.reason))));
    EXPECT_EQ(docTemplate().OpenDocumentFile(path), nullptr);
    EXPECT_TRUE(local.done()) << local.mismatches().size();
    ASSERT_EQ(local.shown().size(), 1u);
    EXPECT_EQ(local.shown()[0].caption, QString::fromUtf8(kAppTitle));
    EXPECT_EQ(documentCount(), 0u);
    ProcessEvents();
    EXPECT_TRUE(frame->mdiArea()->subWindowList().isEmpty());
  }
  // A failed open must not enter its path in the list of recent files.
  EXPECT_TRUE(app->recentFiles()->entries().isEmpty());
}

TEST_F(DocumentTest, OpenHandsTheFileToSerializeAndNamesTheDocumentAfterIt) {
  const QString path = Path(QStringLiteral("pair.raw"));
  // One byte more than 65536, so a length that was rounded or assumed would show up in
  // loadedLength.
  ASSERT_TRUE(WriteFile(path, QByteArray(65537, 'a')));
  auto* doc = static_cast<TestDoc*>(docTemplate().OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->loadedLength, 65537u);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("pair.raw"));
  EXPECT_EQ(doc->GetPathName(), QFileInfo(path).absoluteFilePath());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnInitialUpdate"}));  // opened, not initialised as new
  EXPECT_TRUE(script.done());
}

TEST_F(DocumentTest, SaveOfAnEmptyStoredFormLeavesTheExistingFileByteForByte) {
  const QString path = Path(QStringLiteral("image.raw"));
  const QByteArray original(65536, '\x7f');
  ASSERT_TRUE(WriteFile(path, original));
  const ino_t before = InodeOf(path);
  TestDoc* doc = static_cast<TestDoc*>(docTemplate().OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  // Set by hand so that its clearing by the save can be observed. Nothing is put in stored, so
  // serializing yields no bytes, and the save then keeps the file instead of emptying it.
  doc->SetModifiedFlag(true);

  ASSERT_TRUE(frame->SendCommand(ID_FILE_SAVE));
  EXPECT_EQ(ReadAll(path), original);
  EXPECT_EQ(InodeOf(path), before);  // not even replaced by a copy
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(script.done());
}

TEST_F(DocumentTest, SaveOfStoredBytesReplacesTheFileWholeByRename) {
  const QString path = Path(QStringLiteral("image.raw"));
  ASSERT_TRUE(WriteFile(path, "old contents"));
  const ino_t before = InodeOf(path);
  TestDoc* doc = static_cast<TestDoc*>(docTemplate().OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  // These are the bytes the document writes when it is saved. Being non-empty, they make the save
  // replace the file.
  doc->stored = "new";

  ASSERT_TRUE(frame->SendCommand(ID_FILE_SAVE));
  EXPECT_EQ(ReadAll(path), QByteArray("new"));
  EXPECT_NE(InodeOf(path), before);  // a new file renamed over the old one
  // Hidden files are listed too, so a temporary file left over from the save would be found.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("image.raw")});
}

TEST_F(DocumentTest, SaveOfAnUntitledDocumentAsksAsSaveAsWithTheTemplatesFilter) {
  // Records each file request for the checks below and takes the place of the fixture's script
  // while it is installed.
  FileRequestPrompts files;
  ScopedPrompts installed(files);
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  const QString chosen = Path(QStringLiteral("saved.raw"));
  files.Expect(ScriptedPrompts::File(chosen));

  ASSERT_TRUE(frame->SendCommand(ID_FILE_SAVE));
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_FALSE(files.requests[0].open);
  EXPECT_EQ(files.requests[0].filter, QStringLiteral("RAW文件 (*.raw)"));
  // The suggested name is the title, Test1, followed by the template's extension, .raw.
  EXPECT_EQ(files.requests[0].initialPath, QStringLiteral("Test1.raw"));
  EXPECT_EQ(doc->GetPathName(), chosen);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("saved.raw"));
  EXPECT_TRUE(QFileInfo::exists(chosen));  // an empty stored form may make a new, empty file
  EXPECT_EQ(app->recentFiles()->entries(), QStringList{chosen});
  EXPECT_TRUE(files.done());
}

TEST_F(DocumentTest, SaveAsThatIsCancelledChangesNothing) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  doc->stored = "bytes";
  doc->SetModifiedFlag(true);
  // An empty optional stands for a file dialog that the user cancelled.
  script.Expect(ScriptedPrompts::File(std::nullopt));
  // True although nothing was saved: the result says that the command was handled, not that it
  // succeeded.
  ASSERT_TRUE(frame->SendCommand(ID_FILE_SAVE_AS));
  EXPECT_TRUE(doc->GetPathName().isEmpty());
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("Test1"));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_TRUE(script.done());
}

TEST_F(DocumentTest, SaveThatCannotWriteIsReportedAndKeepsTheDocumentModified) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  doc->stored = "bytes";
  doc->SetModifiedFlag(true);
  const QString target = Path(QStringLiteral("no/such/folder/out.raw"));
  // The order matters: the file dialog is answered first, and the failed write then raises the
  // message box.
  script.Expect(ScriptedPrompts::File(target))
      .Expect(ScriptedPrompts::MessageBox(
          QStringLiteral("无法保存“%1”：文件夹不存在。").arg(QDir::toNativeSeparators(target))));
  ASSERT_TRUE(frame->SendCommand(ID_FILE_SAVE_AS));
  EXPECT_TRUE(doc->IsModified());
  // The path is taken over only after a successful write, so the document still counts as
  // untitled.
  EXPECT_TRUE(doc->GetPathName().isEmpty());
  EXPECT_TRUE(script.done()) << (script.mismatches().empty() ? "" : qPrintable(script.mismatches()[0]));
}

TEST_F(DocumentTest, CloseOfAModifiedDocumentAsksFirst) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag(true);
  const QString question = QStringLiteral("是否保存对“Test1”的更改？");

  // Cancel stops the close and leaves the document modified, which is why the second close asks
  // the same question again.
  script.Expect(ScriptedPrompts::MessageBox(question, IDCANCEL));
  ASSERT_TRUE(frame->SendCommand(ID_FILE_CLOSE));
  EXPECT_EQ(documentCount(), 1u);

  // No closes the document without saving, so no file dialog is expected even though it is
  // untitled.
  script.Expect(ScriptedPrompts::MessageBox(question, IDNO));
  ASSERT_TRUE(frame->SendCommand(ID_FILE_CLOSE));
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_TRUE(script.done());
}

TEST_F(DocumentTest, ClosesWithItsLastView) {
  TestDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  CMDIChildWnd* first = frame->MDIGetActive();
  // Opens a second frame and view on the same document, not a second document.
  ASSERT_TRUE(frame->SendCommand(ID_WINDOW_NEW));
  CMDIChildWnd* second = frame->MDIGetActive();
  ASSERT_NE(first, second);
  ASSERT_EQ(doc->views().size(), 2u);
  // The :1 and :2 suffixes appear only while a document has more than one window. They go again
  // once one is left, as the later title check shows.
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Test1:1"));
  EXPECT_EQ(second->windowTitle(), QStringLiteral("Test1:2"));
  EXPECT_EQ(second->GetActiveDocument(), doc);

  first->close();
  // The closing is completed by the event loop, so the counts are valid only after the events have
  // run.
  ProcessEvents();
  ASSERT_EQ(documentCount(), 1u);
  EXPECT_EQ(doc->views().size(), 1u);
  EXPECT_EQ(second->windowTitle(), QStringLiteral("Test1"));

  second->close();
  ProcessEvents();
  // The document goes with its last view. It was never modified, so no question is asked and the
  // script stays empty.
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_TRUE(frame->mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(script.done());
}

}  // namespace
}  // namespace fw::coretest
