// SPDX-License-Identifier: Apache-2.0
// The state of the keyboard's lock keys, as the status bar's indicators show it.
#pragma once

#include <optional>

namespace fw {

struct LockKeys {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// The lock state of the display the application runs on; nothing when the platform does not tell
// (offscreen, Wayland, a build without X11).
std::optional<LockKeys> ReadLockKeys();

}  // namespace fw
