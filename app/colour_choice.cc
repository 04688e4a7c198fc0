// SPDX-License-Identifier: Apache-2.0
#include "app/colour_choice.h"

#include <QSettings>
#include <QString>
#include <optional>
#include <string>

#include "app/messages.h"

namespace {

// Keeps the program's one colour map in a static cache in front of QSettings: the first question
// fills it, later ones are answered from memory.
constexpr char kKey[] = "View/DisparityColourMap";

// Read once: every repaint asks, and the settings change only through SetCurrentColourMap.
std::optional<vora::ColourMap>& Cached() {
  static std::optional<vora::ColourMap> cached;
  return cached;
}

}  // namespace

vora::ColourMap CurrentColourMap() {
  std::optional<vora::ColourMap>& cached = Cached();
  if (!cached) {
    const std::string name = QSettings().value(kKey).toString().toStdString();
    cached = vora::ColourMapFromName(name).value_or(vora::ColourMap::kGrey);
  }
  return *cached;
}

QString InvalidColourName(vora::ColourMap map) {
  return msg::Text(vora::InvalidColour(map) == vora::kInvalidBrown ? msg::kInvalidBrown : msg::kInvalidBlack);
}

void SetCurrentColourMap(vora::ColourMap map) {
  // The cache must change along with the setting: once filled it is not read again, so writing the
  // key alone would leave the old map in use.
  Cached() = map;
  const std::string_view name = vora::ColourMapName(map);
  QSettings().setValue(kKey, QString::fromUtf8(name.data(), qsizetype(name.size())));
}
