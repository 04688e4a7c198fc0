// SPDX-License-Identifier: Apache-2.0
#include "app/framework/cmdtarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fw {
namespace {

// Checks how a command target finds an entry in its own message map and its base's, first to run a
// handler and then to query its state through a CCmdUI. Handlers append a name to this shared
// list, so it shows which one ran. Tests that read the list clear it first, since it outlives each
// of them.
std::vector<std::string> g_ran;

// OnTwo is not virtual, so it is the order in which the maps are searched, and not C++ overriding,
// that lets Derived replace it.
class Base : public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  void OnOne() { g_ran.push_back("base:1"); }
  void OnTwo() { g_ran.push_back("base:2"); }
};
VORA_MESSAGE_MAP(Base, CCmdTarget, OnCommand<&Base::OnOne>(1), OnCommand<&Base::OnTwo>(2))

class Derived : public Base {
  VORA_DECLARE_MESSAGE_MAP()

 public:
  void OnTwo() { g_ran.push_back("derived:2"); }
  void OnThree() { g_ran.push_back("derived:3"); }
  void UpdateThree(CCmdUI& ui) {
    ui.Enable(threeEnabled);
    ui.SetCheck(true);
  }
  bool threeEnabled = false;
};
VORA_MESSAGE_MAP(Derived, Base, OnCommand<&Derived::OnTwo>(2),
                 OnCommand<&Derived::OnThree, &Derived::UpdateThree>(3))

class Empty : public CCmdTarget {
  VORA_DECLARE_MESSAGE_MAP()
};
VORA_MESSAGE_MAP(Empty, CCmdTarget)

TEST(DispatchOwn, MostDerivedEntryWinsAndBaseEntriesStillServe) {
  struct Case {
    int id;
    bool handled;
    const char* ran;  // empty: nothing ran
  };
  const Case cases[] = {
      {1, true, "base:1"},     // only the base declares it
      {2, true, "derived:2"},  // both declare it: the derived class is asked first
      {3, true, "derived:3"},
      {4, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Derived target;
    g_ran.clear();
    EXPECT_EQ(target.DispatchOwn(c.id, nullptr), c.handled);
    // An empty string in the table becomes an empty list, so a handler that ran by mistake would
    // fail the comparison.
    EXPECT_EQ(g_ran, c.ran[0] ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
  }
}

TEST(DispatchOwn, QueryRunsTheUpdateAndNeverTheHandler) {
  Derived target;
  g_ran.clear();

  CCmdUI plain(1);  // a handler without update: enabled, not checkable
  EXPECT_TRUE(target.DispatchOwn(1, &plain));
  EXPECT_TRUE(plain.enabled());
  EXPECT_FALSE(plain.checkable());

  CCmdUI updated(3);
  EXPECT_TRUE(target.DispatchOwn(3, &updated));
  EXPECT_FALSE(updated.enabled());
  EXPECT_TRUE(updated.checkable());
  EXPECT_TRUE(updated.checked());
  // The same target is asked again with a new CCmdUI, which shows that the state is worked out at
  // each query and not remembered.
  target.threeEnabled = true;
  CCmdUI again(3);
  target.DispatchOwn(3, &again);
  EXPECT_TRUE(again.enabled());

  CCmdUI unknown(9);
  EXPECT_FALSE(target.DispatchOwn(9, &unknown));
  EXPECT_TRUE(g_ran.empty());
}

TEST(DispatchOwn, AnEmptyMapHandlesNothing) {
  Empty target;
  CCmdUI ui(1);
  EXPECT_FALSE(target.DispatchOwn(1, &ui));
  EXPECT_FALSE(target.OnCmdMsg(1, nullptr));
}

}  // namespace
}  // namespace fw
