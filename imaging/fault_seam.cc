// SPDX-License-Identifier: Apache-2.0
#include "imaging/fault_seam.h"

#include <atomic>
#include <cstddef>

namespace vora {
namespace {

// Keeps one countdown per seam in static storage: InjectFault arms it, and InjectedFault takes a
// step of it with a compare-exchange, so that two threads never take the same step.
struct Armed {
  std::atomic<int> remaining{0};  // calls to let through before failing, plus one; 0: disarmed
  std::atomic<int> error{0};
  std::atomic<bool> persistent{false};
};

Armed armed[static_cast<std::size_t>(Seam::kCount)];

}  // namespace

void InjectFault(Seam seam, int nth, int error, bool persistent) {
  Armed& slot = armed[static_cast<std::size_t>(seam)];
  slot.error.store(error);
  slot.persistent.store(persistent);
  // Stored last: a caller whose exchange takes the new count then reads the new error.
  slot.remaining.store(nth > 0 ? nth : 0);
}

int InjectedFault(Seam seam) {
  Armed& slot = armed[static_cast<std::size_t>(seam)];
  int remaining = slot.remaining.load(std::memory_order_relaxed);
  while (remaining > 0) {
    // From 2 a call passes and leaves 1; from 1 it fails and leaves 0, or 1 again when persistent.
    const int next = remaining == 1 && slot.persistent.load() ? 1 : remaining - 1;
    if (slot.remaining.compare_exchange_weak(remaining, next)) {
      return remaining == 1 ? slot.error.load() : 0;
    }
  }
  return 0;
}

}  // namespace vora
