// SPDX-License-Identifier: Apache-2.0
#include "app/framework/resources.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// Checks resource lookup by id against a small constant set. The fixture installs that set before
// each of its tests and clears it afterwards, and the last test looks at the answers when no set
// is installed.
const StringResource kStrings[] = {{1, "第一"}, {2, ""}, {57344, "Vora"}};
const MenuItem kItems[] = {{MenuItem::kCommand, "新建(&N)\tCtrl+N", ID_FILE_NEW}};
const MenuItem kPopups[] = {{MenuItem::kPopup, "文件(&F)", 0, false, kItems}};
// Both menus hold the same popups, so only the id tells them apart: a lookup of 129 that returned
// the first entry would fail.
const MenuResource kMenus[] = {{128, kPopups}, {129, kPopups}};
const Accelerator kKeys[] = {{"Ctrl+N", ID_FILE_NEW}};
const AcceleratorResource kAccelerators[] = {{128, kKeys}};
const ResourceSet kSet{kStrings, kMenus, kAccelerators, {}, {}, {}};

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetResources(&kSet); }
  void TearDown() override { SetResources(nullptr); }
};

TEST_F(ResourcesTest, FindsByIdAndAnswersNullForWhatIsNotDeclared) {
  ASSERT_NE(FindMenu(129), nullptr);
  EXPECT_EQ(FindMenu(129)->id, 129);
  EXPECT_EQ(FindMenu(130), nullptr);
  ASSERT_NE(FindAccelerators(128), nullptr);
  EXPECT_EQ(FindAccelerators(128)->entries.front().keys, "Ctrl+N");
  EXPECT_EQ(FindAccelerators(129), nullptr);
  EXPECT_EQ(FindToolbar(128), nullptr);
  EXPECT_EQ(FindIcon(128), nullptr);
  EXPECT_EQ(FindDialog(100), nullptr);
}

TEST_F(ResourcesTest, LoadStringGivesTheTextOrEmpty) {
  EXPECT_EQ(LoadString(1), "第一");
  EXPECT_EQ(LoadString(57344), "Vora");
  // Id 2 is declared with an empty text and id 3 not at all. LoadString answers both alike, so its
  // result cannot tell a caller which case it met.
  EXPECT_EQ(LoadString(2), "");
  EXPECT_EQ(LoadString(3), "");
}

TEST(ResourcesUnset, EverythingIsMissingUntilTheProgramDeclaresIt) {
  SetResources(nullptr);
  EXPECT_TRUE(Resources().strings.empty());
  EXPECT_EQ(FindMenu(128), nullptr);
  EXPECT_EQ(LoadString(57344), "");
}

}  // namespace
}  // namespace fw
