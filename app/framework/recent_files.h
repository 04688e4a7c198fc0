// SPDX-License-Identifier: Apache-2.0
// The recent-file list: the most recent first, at most its capacity, no duplicates (paths compared as
// absolute paths), persisted in the application's settings under "Recent File List".
#pragma once

#include <QString>
#include <QStringList>

namespace fw {

class CRecentFileList {
 public:
  explicit CRecentFileList(int capacity);
  void Add(const QString& path);
  void Remove(int index);
  const QStringList& entries() const { return m_entries; }
  int capacity() const { return m_capacity; }
  void ReadList();   // from the settings
  void WriteList() const;

 private:
  int m_capacity;
  QStringList m_entries;
};

}  // namespace fw
