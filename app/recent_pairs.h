// SPDX-License-Identifier: Apache-2.0
// Pairs in the recent-file list. The list holds paths; a pair's entry is a key that reads like one,
// "/photos/right.png + left.png" (the left image's full path when it lies in another folder), and its two
// paths and settings are kept beside the list in the settings, under "Recent Pairs". Entries that have
// left the list are dropped from there when the next pair is entered.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct RecentPair {
  QString right, left;
  int blockSize = 0;
  int range = 0;
  bool leftReference = false;
};

// The entry's key: the right image's absolute path, " + ", then the left image's name, or its absolute
// path when the two are not in one folder.
QString RecentPairKey(const QString& right, const QString& left);
// Keeps pair under its key; listed: the recent-file list's entries, whose pairs are kept.
void RememberRecentPair(const QString& key, const RecentPair& pair, const QStringList& listed);
// The pair kept under key; none when key is not a pair's (a file's entry, say).
std::optional<RecentPair> FindRecentPair(const QString& key);
