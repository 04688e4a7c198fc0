// SPDX-License-Identifier: Apache-2.0
// The dialogs read the files their user picks on workers (app/file_probes.h). A test that picks a file
// waits for the reads of the current picks to end (the event loop turning meanwhile, so their answers and
// any OK pressed during them take effect) before it looks at what the dialog shows.
//   dialog.SetPaths(right, left);
//   ASSERT_TRUE(WaitForProbes(dialog));
#pragma once

#include <QTest>

namespace vora_app_testing {

template <typename Dialog>
[[nodiscard]] bool WaitForProbes(const Dialog& dialog) {
  return QTest::qWaitFor([&dialog] { return !dialog.Probing(); }, 30000);
}

}  // namespace vora_app_testing
