// SPDX-License-Identifier: Apache-2.0
// Prints the MIME type the shared MIME database gives each file named on the command line, one a line,
// for the packaging test that checks our type against the camera raw type.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QMimeDatabase database;
  for (int i = 1; i < argc; ++i)
    std::printf("%s\n", qPrintable(database.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name()));
  return 0;
}
