// SPDX-License-Identifier: Apache-2.0
#include "app/framework/lock_keys.h"

#include <QGuiApplication>

// X11's headers define macros (Bool, None, Status, KeyPress) that collide with Qt's names, so they are
// kept to this file, after every Qt header.
#if defined(VORA_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define VORA_LOCK_KEYS_X11 1
#endif

namespace fw {

#ifdef VORA_LOCK_KEYS_X11
namespace {

// Asked by name: which indicator bit carries which lock is the keymap's choice, not fixed.
bool IndicatorOn(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == 0) return false;  // the server knows no indicator of that name
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on != False;
}

}  // namespace
#endif

std::optional<LockKeys> ReadLockKeys() {
#ifdef VORA_LOCK_KEYS_X11
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return std::nullopt;
  LockKeys keys;
  keys.caps = IndicatorOn(display, "Caps Lock");
  keys.num = IndicatorOn(display, "Num Lock");
  keys.scroll = IndicatorOn(display, "Scroll Lock");
  return keys;
#else
  return std::nullopt;
#endif
}

}  // namespace fw
