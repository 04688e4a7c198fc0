// SPDX-License-Identifier: Apache-2.0
// Seams through which a test makes one operation fail that nothing else makes fail on demand: a thread
// that cannot be started, a rename or a close that the system refuses.
//
// An operation asks InjectedFault(seam) before it acts; a nonzero answer is the errno value it must
// fail with, as if the system had returned it. Nothing is injected unless a test calls InjectFault, so
// the cost in a program is one relaxed atomic load. Counters are per seam and shared by all threads.
#pragma once

namespace vora {

enum class Seam { kThreadStart, kRename, kClose, kCount };

// Makes the nth call (1 for the next) of `seam` from now on fail with the errno value `error`, and
// every later one too when `persistent`; nth 0 disarms the seam.
// Example: InjectFault(Seam::kRename, 2, EIO) fails the second rename from now on, only that one.
void InjectFault(Seam seam, int nth, int error, bool persistent = false);

// The errno value the current call of `seam` fails with, or 0 to go on.
int InjectedFault(Seam seam);

}  // namespace vora
