// SPDX-License-Identifier: Apache-2.0
// A long session of the desktop program: 50 rounds of the three analysis commands through the main
// frame's routing, with both files picked, the window repainted after each, and prompts answered from a
// script. The process must hold no more memory at the end than after the first rounds. A leak of one
// plane per round would hold over 3 MiB more after 50; the margin is a third of that.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "app/framework/scripted_prompts.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/voraview.h"
#include "imageio/result_files.h"
#include "tests/app/shell_harness.h"
#include "tests/app/view_harness.h"
#include "tests/common/memory_in_use.h"
#include "tests/common/test_images.h"

namespace {

using fw::ScriptedPrompts;
using namespace vora_shell_testing;

constexpr std::size_t kMiB = 1024 * 1024;

class AppRepetitionTest : public ShellTest {};

TEST_F(AppRepetitionTest, FiftyRoundsOfTheAnalysisCommandsHoldNoMoreMemory) {
  vora_app_testing::WorkingFolder work;
  vora_app_testing::WritePlane(work / "right.raw", vora::test_support::RandomTexture(8));
  vora_app_testing::WritePlane(work / "left.raw",
                               vora::test_support::ShiftedBy(vora::test_support::RandomTexture(8), 6));
  const QString right = QString::fromStdString((work / "right.raw").string());
  const QString left = QString::fromStdString((work / "left.raw").string());
  NewDocument();
  fw::CView* view = frame().MDIGetActive()->GetActiveView();
  ASSERT_NE(view, nullptr);

  const auto round = [&](int i) {
    ScriptedPrompts script;
    // Block sizes alternate, so that the matrices of one round are not the size of the last one's.
    script
        .Expect(
            ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, i % 2 ? QStringLiteral("16") : QStringLiteral("3")}},
                                    fw::IDOK))
        .Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
        .Expect(ScriptedPrompts::File(right))
        .Expect(ScriptedPrompts::MessageBox(msg::kRightImagePicked))
        .Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
        .Expect(ScriptedPrompts::File(left))
        .Expect(ScriptedPrompts::MessageBox())  // the PSNR against the right image
        .Expect(ScriptedPrompts::MessageBox(msg::kSelectOriginalImage))
        .Expect(ScriptedPrompts::File(QString::fromStdString((work / vora::RESULT_FILE).string())))
        .Expect(ScriptedPrompts::MessageBox());  // the PSNR against it
    fw::ScopedPrompts installed(script);
    const bool routed = frame().SendCommand(ID_SELECT_INPUT) && frame().SendCommand(ID_GET_PSNR) &&
                        frame().SendCommand(ID_PSNR_ORIGINAL);
    view->viewport()->repaint();
    Settle();
    return routed && script.done();
  };

  for (int i = 0; i < 4; ++i) ASSERT_TRUE(round(i)) << "round " << i;  // caches fill in the first rounds
  const std::size_t heapBefore = vora::test_support::HeapBytesInUse();
  const std::size_t residentBefore = vora::test_support::ResidentBytes();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(round(i)) << "round " << i;
  const std::size_t heapAfter = vora::test_support::HeapBytesInUse();
  const std::size_t residentAfter = vora::test_support::ResidentBytes();

  std::printf("heap in use: %zu -> %zu bytes; resident: %zu -> %zu bytes\n", heapBefore, heapAfter,
              residentBefore, residentAfter);
  RecordProperty("heap_before", std::to_string(heapBefore));
  RecordProperty("heap_after", std::to_string(heapAfter));
  RecordProperty("resident_before", std::to_string(residentBefore));
  RecordProperty("resident_after", std::to_string(residentAfter));
  EXPECT_LT(heapAfter, heapBefore + kMiB);
  if (!vora::test_support::kUnderAddressSanitizer) {
    EXPECT_LT(residentAfter, residentBefore + kMiB);
  }
}

}  // namespace
