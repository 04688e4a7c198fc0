// SPDX-License-Identifier: Apache-2.0
#include "app/recent_pairs.h"

#include <QFileInfo>
#include <QSettings>
#include <vector>

namespace {

// Stores image pairs as an array in QSettings, so that a recent-file entry, which is only a
// string, can be turned back into two paths and their settings. RememberRecentPair rewrites the
// array from what ReadAll returns, newest first, and FindRecentPair scans it by key; nothing is
// cached between calls.
constexpr char kGroup[] = "Recent Pairs";

struct Kept {
  QString key;
  RecentPair pair;
};

std::vector<Kept> ReadAll() {
  QSettings settings;
  std::vector<Kept> kept;
  const int count = settings.beginReadArray(QLatin1String(kGroup));
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    Kept entry;
    entry.key = settings.value(QStringLiteral("key")).toString();
    entry.pair.right = settings.value(QStringLiteral("right")).toString();
    entry.pair.left = settings.value(QStringLiteral("left")).toString();
    entry.pair.blockSize = settings.value(QStringLiteral("blockSize")).toInt();
    entry.pair.range = settings.value(QStringLiteral("range")).toInt();
    entry.pair.leftReference = settings.value(QStringLiteral("leftReference")).toBool();
    // An entry lacking its key or either path is skipped here, and so disappears from the settings
    // at the next rewrite.
    if (!entry.key.isEmpty() && !entry.pair.right.isEmpty() && !entry.pair.left.isEmpty()) kept.push_back(entry);
  }
  settings.endArray();
  return kept;
}

}  // namespace

QString RecentPairKey(const QString& right, const QString& left) {
  const QFileInfo rightInfo(right);
  const QFileInfo leftInfo(left);
  // absolutePath() is the folder alone: /a/r.png with /b/l.png gives "/a/r.png + /b/l.png".
  const QString leftShown =
      leftInfo.absolutePath() == rightInfo.absolutePath() ? leftInfo.fileName() : leftInfo.absoluteFilePath();
  return rightInfo.absoluteFilePath() + QStringLiteral(" + ") + leftShown;
}

void RememberRecentPair(const QString& key, const RecentPair& pair, const QStringList& listed) {
  // The new pair is kept even when listed lacks its key; an older entry with that key is replaced.
  std::vector<Kept> kept{{key, pair}};
  for (const Kept& entry : ReadAll())
    if (entry.key != key && listed.contains(entry.key)) kept.push_back(entry);
  QSettings settings;
  // Clears the old array first: shrinking from five entries to three would otherwise leave the
  // last two in the settings.
  settings.remove(QLatin1String(kGroup));
  settings.beginWriteArray(QLatin1String(kGroup), static_cast<int>(kept.size()));
  for (int i = 0; i < static_cast<int>(kept.size()); ++i) {
    settings.setArrayIndex(i);
    const Kept& entry = kept[std::size_t(i)];
    settings.setValue(QStringLiteral("key"), entry.key);
    settings.setValue(QStringLiteral("right"), entry.pair.right);
    settings.setValue(QStringLiteral("left"), entry.pair.left);
    settings.setValue(QStringLiteral("blockSize"), entry.pair.blockSize);
    settings.setValue(QStringLiteral("range"), entry.pair.range);
    settings.setValue(QStringLiteral("leftReference"), entry.pair.leftReference);
  }
  settings.endArray();
}

std::optional<RecentPair> FindRecentPair(const QString& key) {
  for (const Kept& entry : ReadAll())
    if (entry.key == key) return entry.pair;
  return std::nullopt;
}
