// SPDX-License-Identifier: Apache-2.0
// Resources as data: menus, accelerators, toolbars, strings, dialog templates and icons, each declared
// once by the program (in its own resource source) and read by the framework's frames, dialogs and
// status bar, and by tests. The framework owns the types; the program owns the values.
//
// Texts are UTF-8. A menu text may hold "&" before its mnemonic letter and "\t" before the key shown at
// its right, as the program's menus are written.
#pragma once

#include <span>
#include <string_view>

namespace fw {

// Standard command and control ids the framework itself handles or shows.
inline constexpr int ID_SEPARATOR = 0;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PAGE_SETUP = 57605;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_FILE_MRU_LAST = 57631;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;
inline constexpr int ID_VIEW_TOOLBAR = 59392;  // also the toolbar's child id
inline constexpr int ID_VIEW_STATUS_BAR = 59393;  // also the status bar's child id
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

struct StringResource {
  int id;
  std::string_view text;
};

// One menu entry. A popup has children and no id; a separator has kind kSeparator.
struct MenuItem {
  enum Kind { kCommand, kSeparator, kPopup };
  Kind kind;
  std::string_view text;          // empty for a separator
  int id = 0;                     // command id of a kCommand item
  bool grayed = false;            // shown disabled whatever the routing says (the recent-file placeholder)
  std::span<const MenuItem> children = {};  // items of a kPopup
};

struct MenuResource {
  int id;
  std::span<const MenuItem> popups;  // the menu bar, left to right: every entry a kPopup
};

// A key combination as Qt's portable text ("Ctrl+N", "Alt+Backspace", "Shift+F6").
struct Accelerator {
  std::string_view keys;
  int command;
};

struct AcceleratorResource {
  int id;
  std::span<const Accelerator> entries;
};

// Toolbar: button ids in order, ID_SEPARATOR for a gap; the bitmap holds one image per button,
// side by side, in the order of the buttons (separators have none).
struct ToolbarResource {
  int id;
  int buttonWidth;
  int buttonHeight;
  std::span<const int> buttons;
  std::span<const char* const> bitmapXpm;  // XPM image data of the whole strip
};

struct IconResource {
  int id;
  std::span<const char* const> largeXpm;  // 32 x 32
  std::span<const char* const> smallXpm;  // 16 x 16
};

// Dialog templates, positions and sizes in dialog units.
enum class ControlKind { kDefPushButton, kPushButton, kEdit, kStatic, kIcon };

// Style flags of a control that change what it looks like or how it behaves here.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kTabStop = 1u << 0,
  kGroup = 1u << 1,
  kBorder = 1u << 2,
  kAutoHScroll = 1u << 3,
  kCenter = 1u << 4,       // static text centred
  kNoPrefix = 1u << 5,     // "&" shown as is
  kStaticEdge = 1u << 6,   // sunken edges
  kClientEdge = 1u << 7,
  kRtlReading = 1u << 8,
};

struct DialogControl {
  ControlKind kind;
  int id;
  std::string_view text;  // for kIcon: the icon resource id as decimal text
  int x, y, width, height;
  unsigned styles = kStyleNone;
};

struct DialogResource {
  int id;
  std::string_view caption;
  int x, y, width, height;
  std::string_view fontFace;  // may name a face the machine lacks: the default face then serves
  int pointSize;
  std::span<const DialogControl> controls;  // template order, which is also the tab order
};

// Everything the program declares. The framework keeps a pointer to it (SetResources).
struct ResourceSet {
  std::span<const StringResource> strings;
  std::span<const MenuResource> menus;
  std::span<const AcceleratorResource> accelerators;
  std::span<const ToolbarResource> toolbars;
  std::span<const IconResource> icons;
  std::span<const DialogResource> dialogs;
  // The language the texts are written in, as a Qt locale name ("zh_CN"): Qt's own dialogs and buttons
  // speak it too. Empty: Qt's own texts stay as they are.
  std::string_view language = {};
};

void SetResources(const ResourceSet* resources);
const ResourceSet& Resources();

// Look-ups by id; null when the program declares none with that id.
const MenuResource* FindMenu(int id);
const AcceleratorResource* FindAccelerators(int id);
const ToolbarResource* FindToolbar(int id);
const IconResource* FindIcon(int id);
const DialogResource* FindDialog(int id);
// The string with this id, empty when none.
std::string_view LoadString(int id);

}  // namespace fw
