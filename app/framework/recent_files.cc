// SPDX-License-Identifier: Apache-2.0
#include "app/framework/recent_files.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace fw {
namespace {

// Keeps a capped, most-recent-first list of absolute paths in memory and copies it to and from the
// settings keys File1, File2 and so on. Add and Remove change memory only, so WriteList must
// follow for a change to persist; ReadList replaces whatever the list held.
constexpr char kGroup[] = "Recent File List";

QString Key(int index) { return QStringLiteral("File%1").arg(index + 1); }

QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

// A negative capacity becomes 0, which makes Add do nothing.
CRecentFileList::CRecentFileList(int capacity) : m_capacity(std::max(capacity, 0)) {}

void CRecentFileList::Add(const QString& path) {
  if (path.isEmpty() || m_capacity == 0) return;
  const QString absolute = Absolute(path);
  // Removing first moves a known path to the front: adding b to [a, b] gives [b, a].
  m_entries.removeAll(absolute);
  m_entries.prepend(absolute);
  while (m_entries.size() > m_capacity) m_entries.removeLast();
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < m_entries.size()) m_entries.removeAt(index);
}

void CRecentFileList::ReadList() {
  m_entries.clear();
  QSettings settings;
  settings.beginGroup(kGroup);
  for (int i = 0; i < m_capacity; ++i) {
    const QString path = settings.value(Key(i)).toString();
    // Gaps close up: File1 and File3 load as entries 0 and 1.
    if (path.isEmpty()) continue;
    const QString absolute = Absolute(path);
    if (!m_entries.contains(absolute)) m_entries.append(absolute);
  }
}

void CRecentFileList::WriteList() const {
  QSettings settings;
  settings.beginGroup(kGroup);
  settings.remove(QString());  // drops entries beyond the list, e.g. of a larger earlier capacity
  for (int i = 0; i < m_entries.size(); ++i) settings.setValue(Key(i), m_entries[i]);
}

}  // namespace fw
