// SPDX-License-Identifier: Apache-2.0
#include "imageio/temporary_registry.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace vora {
namespace {

// Tracks temporary paths in slots claimed by atomic operations, so threads can enter files without
// a lock while a handler walks the table. A slot goes from kFree through kFilling to kLive, and
// visitors skip it until it is kLive.
enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kTemporaryPathBytes] = {};
};

Slot slots[kTemporarySlots];
std::string owner;

}  // namespace

int RegisterTemporary(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= kTemporaryPathBytes) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
      // The length check above leaves room for the terminating null.
      std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
      // Release pairs with the acquire in ForEachTemporary: whoever sees kLive also sees the
      // complete path.
      slots[i].state.store(kLive, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) slots[slot].state.store(kFree, std::memory_order_release);
}

void ForEachTemporary(void (*visit)(const char* path)) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kLive) visit(slot.path);
  }
}

void SetTemporaryOwner(std::string tag) { owner = std::move(tag); }

const std::string& TemporaryOwner() { return owner; }

}  // namespace vora
