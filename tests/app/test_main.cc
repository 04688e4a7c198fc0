// SPDX-License-Identifier: Apache-2.0
// Runs the shell tests inside one QApplication, offscreen, with settings and the single-instance socket
// kept apart from the user's and from those of other test processes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/app/shell_harness.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QStandardPaths::setTestModeEnabled(true);
  // The single-instance socket lives in the temporary folder: a folder of this run's own keeps the tests
  // from handing files to a Vora that happens to be running, and the programs they start find the tests.
  QTemporaryDir temporary;
  if (temporary.isValid()) qputenv("TMPDIR", QFile::encodeName(temporary.path()));
  // Test processes run side by side: each keeps its settings (the recent-file list) in that folder too.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, temporary.filePath("settings"));
  int status;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
    vora_shell_testing::StopShell();  // its windows go while the QApplication still exists
  }
  return status;
}
