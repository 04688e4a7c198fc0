// SPDX-License-Identifier: Apache-2.0
#include "app/framework/resources.h"

#include <algorithm>

namespace fw {
namespace {

// Looks up resources by id in one registered ResourceSet. The set is held by pointer, not copied,
// so it and the data its spans view must outlive the look-ups. While no set is registered, an
// empty one stands in and look-ups find nothing.
const ResourceSet* g_resources = nullptr;

template <class T>
const T* FindById(std::span<const T> table, int id) {
  // The first entry wins if an id occurs twice, and the result points into the table itself.
  auto it = std::find_if(table.begin(), table.end(), [id](const T& entry) { return entry.id == id; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

void SetResources(const ResourceSet* resources) { g_resources = resources; }

const ResourceSet& Resources() {
  static const ResourceSet kNone{};
  return g_resources != nullptr ? *g_resources : kNone;
}

const MenuResource* FindMenu(int id) { return FindById(Resources().menus, id); }
const AcceleratorResource* FindAccelerators(int id) { return FindById(Resources().accelerators, id); }
const ToolbarResource* FindToolbar(int id) { return FindById(Resources().toolbars, id); }
const IconResource* FindIcon(int id) { return FindById(Resources().icons, id); }
const DialogResource* FindDialog(int id) { return FindById(Resources().dialogs, id); }

std::string_view LoadString(int id) {
  const StringResource* found = FindById(Resources().strings, id);
  return found != nullptr ? found->text : std::string_view();
}

}  // namespace fw
