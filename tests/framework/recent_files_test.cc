// SPDX-License-Identifier: Apache-2.0
#include "app/framework/recent_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace fw {
namespace {

// Checks the recent file list in memory and in QSettings: order, capacity, duplicates, and what a
// write leaves for a later read. The fixture gives the tests settings of their own by changing the
// organisation and application names, from which QSettings derives its storage. It starts them
// empty, and afterwards puts back the names and the working directory.
class RecentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_organisation = QCoreApplication::organizationName();
    m_application = QCoreApplication::applicationName();
    m_workingDir = QDir::currentPath();
    QCoreApplication::setOrganizationName(QStringLiteral("Vora Framework Core Tests"));
    // The process id keeps test programs that run at the same time from sharing settings.
    QCoreApplication::setApplicationName(QStringLiteral("recent-files-%1").arg(QCoreApplication::applicationPid()));
    QSettings().clear();
  }
  void TearDown() override {
    // This must come before the names are restored: the file name depends on them, and afterwards
    // it would point to the settings of the surrounding program.
    QFile::remove(QSettings().fileName());
    QCoreApplication::setOrganizationName(m_organisation);
    QCoreApplication::setApplicationName(m_application);
    QDir::setCurrent(m_workingDir);
  }

 private:
  QString m_organisation, m_application, m_workingDir;
};

TEST_F(RecentFilesTest, MostRecentFirstCappedAndWithoutDuplicates) {
  // Traced with room for three: a, b, c gives c b a; the second b gives b c a; d then gives d b c
  // and pushes a out.
  CRecentFileList list(3);
  for (const char* path : {"/d/a.raw", "/d/b.raw", "/d/c.raw", "/d/./b.raw", "/d/x/../d.raw", ""}) list.Add(path);
  // b again moved to the front, the same file under another spelling; a fell off the end; "" is nothing
  EXPECT_EQ(list.entries(), (QStringList{"/d/d.raw", "/d/b.raw", "/d/c.raw"}));

  // With this working directory the bare name and the full path mean the same file, so two
  // additions must leave one absolute entry.
  QDir::setCurrent(QDir::tempPath());
  CRecentFileList relative(2);
  relative.Add(QStringLiteral("r.raw"));
  relative.Add(QDir::temp().filePath(QStringLiteral("r.raw")));
  EXPECT_EQ(relative.entries(), QStringList{QDir::temp().absoluteFilePath(QStringLiteral("r.raw"))});

  list.Remove(1);
  list.Remove(7);  // out of range: nothing
  list.Remove(-1);
  EXPECT_EQ(list.entries(), (QStringList{"/d/d.raw", "/d/c.raw"}));

  // With no room at all, adding is allowed and keeps nothing.
  CRecentFileList none(0);
  none.Add(QStringLiteral("/d/a.raw"));
  EXPECT_TRUE(none.entries().isEmpty());
}

TEST_F(RecentFilesTest, PersistsAcrossListsUnderItsOwnGroup) {
  CRecentFileList written(4);
  written.Add(QStringLiteral("/d/one.raw"));
  written.Add(QStringLiteral("/d/two.raw"));
  written.WriteList();
  {
    // Reads the raw keys: numbering starts at File1, which holds the most recent file.
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Recent File List/File1")).toString(), QStringLiteral("/d/two.raw"));
    EXPECT_EQ(settings.value(QStringLiteral("Recent File List/File2")).toString(), QStringLiteral("/d/one.raw"));
  }

  CRecentFileList read(4);
  read.ReadList();
  EXPECT_EQ(read.entries(), written.entries());

  CRecentFileList smaller(1);  // a smaller list takes the most recent only
  smaller.ReadList();
  EXPECT_EQ(smaller.entries(), QStringList{"/d/two.raw"});
  smaller.WriteList();  // and writing it drops what it no longer holds
  // A larger list reads the store again, so a File2 left over from the first write would show up
  // here.
  CRecentFileList after(4);
  after.ReadList();
  EXPECT_EQ(after.entries(), QStringList{"/d/two.raw"});
}

TEST_F(RecentFilesTest, ReadingSkipsEmptyAndRepeatedEntries) {
  {
    QSettings settings;
    settings.beginGroup(QStringLiteral("Recent File List"));
    settings.setValue(QStringLiteral("File1"), QStringLiteral("/d/a.raw"));
    settings.setValue(QStringLiteral("File2"), QString());
    settings.setValue(QStringLiteral("File3"), QStringLiteral("/d/a.raw"));
    settings.setValue(QStringLiteral("File4"), QStringLiteral("/d/b.raw"));
  }
  CRecentFileList list(4);
  // Reading replaces what the list held before, so this entry must be gone afterwards.
  list.Add(QStringLiteral("/d/stale.raw"));
  // The empty File2 does not end the reading, and File3 repeats File1, so File4 becomes the second
  // entry.
  list.ReadList();
  EXPECT_EQ(list.entries(), (QStringList{"/d/a.raw", "/d/b.raw"}));
}

}  // namespace
}  // namespace fw
