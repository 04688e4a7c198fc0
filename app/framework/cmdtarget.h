// SPDX-License-Identifier: Apache-2.0
// Command routing by command id.
//
// Every command target declares its handlers once, in a static table (its message map) that chains to
// its base class's table. A command id travels along a chain of targets (for a document window: the
// active view, its document, the child frame, the main frame, the application); the first target whose
// map holds the id runs its handler. The same walk, in query mode, tells whether a command is enabled:
// a command that no target handles is shown disabled.
//
// Example (in the class body, then in its source):
//   class CMyView : public fw::CScrollView { VORA_DECLARE_MESSAGE_MAP() ... void OnSelectInput(); };
//   VORA_MESSAGE_MAP(CMyView, fw::CScrollView,
//     fw::OnCommand<&CMyView::OnSelectInput>(ID_SELECT_INPUT))
#pragma once

#include <span>
#include <type_traits>

namespace fw {

class CCmdTarget;

// The state a query gives back for one command: whether it is enabled and checked, and a text.
class CCmdUI {
 public:
  explicit CCmdUI(int id) : m_id(id) {}
  int id() const { return m_id; }
  void Enable(bool on = true) { m_enabled = on; }
  void SetCheck(bool on = true) {
    m_checked = on;
    m_checkable = true;
  }
  bool enabled() const { return m_enabled; }
  bool checked() const { return m_checked; }
  // Whether the update gave a check state at all: only such commands show as checkable items.
  bool checkable() const { return m_checkable; }

 private:
  int m_id;
  bool m_enabled = true;  // a handler that exists and says nothing enables its command
  bool m_checked = false;
  bool m_checkable = false;
};

struct MessageMapEntry {
  int id;
  void (*handler)(CCmdTarget&);                  // runs the command; null: query only
  void (*update)(CCmdTarget&, CCmdUI&) = nullptr; // sets enabled/checked; null: enabled
};

struct MessageMap {
  const MessageMap* base;                  // the base class's map, or null
  std::span<const MessageMapEntry> entries;
};

namespace detail {
template <class>
struct MemberClass;
template <class C, class R, class... A>
struct MemberClass<R (C::*)(A...)> {
  using type = C;
};
}  // namespace detail

// A handler entry for `void Class::Handler()`, e.g. OnCommand<&CVoraView::OnSelectInput>(32775).
template <auto Handler>
constexpr MessageMapEntry OnCommand(int id) {
  using C = typename detail::MemberClass<decltype(Handler)>::type;
  return {id, [](CCmdTarget& t) { (static_cast<C&>(t).*Handler)(); }, nullptr};
}

// A handler entry with an update function `void Class::Update(CCmdUI&)` that decides the enabled state.
template <auto Handler, auto Update>
constexpr MessageMapEntry OnCommand(int id) {
  using C = typename detail::MemberClass<decltype(Handler)>::type;
  return {id, [](CCmdTarget& t) { (static_cast<C&>(t).*Handler)(); },
          [](CCmdTarget& t, CCmdUI& ui) { (static_cast<C&>(t).*Update)(ui); }};
}

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // This class's own map; the base of every chain.
  static const MessageMap* StaticMessageMap();
  virtual const MessageMap* GetMessageMap() const { return StaticMessageMap(); }

  // Looks the id up in this target's maps (most derived first). With ui null, runs the handler;
  // otherwise fills ui. Returns whether an entry was found.
  bool DispatchOwn(int id, CCmdUI* ui);

  // Routes along this target's chain; the default chain is the target alone. Frames, views and
  // documents override it to add the next targets. Returns whether some target handled the id.
  virtual bool OnCmdMsg(int id, CCmdUI* ui) { return DispatchOwn(id, ui); }
};

}  // namespace fw

// Declares the map functions in a class body:  VORA_DECLARE_MESSAGE_MAP()
#define VORA_DECLARE_MESSAGE_MAP()                    \
 public:                                              \
  static const ::fw::MessageMap* StaticMessageMap();  \
  const ::fw::MessageMap* GetMessageMap() const override { return StaticMessageMap(); }

// Defines the map of Class with base Base, entries given after the macro as a braced list:
//   VORA_MESSAGE_MAP(CVoraView, fw::CScrollView,
//     fw::OnCommand<&CVoraView::OnSelectInput>(ID_SELECT_INPUT),
//     fw::OnCommand<&CVoraView::OnGetPsnr>(ID_GET_PSNR))
// An empty map: VORA_MESSAGE_MAP(CChildFrame, fw::CMDIChildWnd)
#define VORA_MESSAGE_MAP(Class, Base, ...)                                           \
  const ::fw::MessageMap* Class::StaticMessageMap() {                               \
    static const ::fw::MessageMapEntry kEntries[] = {__VA_ARGS__ __VA_OPT__(, ){0, nullptr, nullptr}}; \
    static const ::fw::MessageMap kMap{Base::StaticMessageMap(),                     \
                                       std::span(kEntries, std::size(kEntries) - 1)}; \
    return &kMap;                                                                    \
  }
