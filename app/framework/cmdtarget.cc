// SPDX-License-Identifier: Apache-2.0
#include "app/framework/cmdtarget.h"

namespace fw {

// Finds a command's entry by walking static message maps from the most derived class to this empty
// root, whose null base ends the walk.
const MessageMap* CCmdTarget::StaticMessageMap() {
  static const MessageMap kMap{nullptr, {}};
  return &kMap;
}

bool CCmdTarget::DispatchOwn(int id, CCmdUI* ui) {
  for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (const MessageMapEntry& entry : map->entries) {
      if (entry.id != id) continue;
      if (ui != nullptr) {
        if (entry.update != nullptr) entry.update(*this, *ui);
      } else if (entry.handler != nullptr) {
        entry.handler(*this);
      }
      // A match with a null function still counts as found and hides base-class entries for that
      // id.
      return true;
    }
  }
  return false;
}

}  // namespace fw
