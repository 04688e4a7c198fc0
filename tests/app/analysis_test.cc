// SPDX-License-Identifier: Apache-2.0
// The three analysis commands of the view, driven through its command routing with scripted prompts:
// what the user is shown and in which order, and what the planes and the result files hold afterwards.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <malloc.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/prompts.h"
#include "app/framework/scripted_prompts.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/voradoc.h"
#include "app/voraview.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/psnr.h"
#include "tests/app/view_harness.h"
#include "tests/common/test_images.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORA_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VORA_ADDRESS_SANITIZER
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using fw::ScriptedPrompts;
using namespace vora_app_testing;
namespace ts = vora::test_support;

// One prompt of a flow, in the order the user meets it, with the answer the user gives.
struct Prompt {
  enum What {
    kBox,         // a message box with `text`, answered OK
    kBadBlock,    // the refusal of block size `number`
    kCannotOpen,  // the message that file `text` of the working folder cannot be opened
    kPsnr,        // the result box; `text` names the reference plane: "right" or "original"
    kParameters,  // the parameter dialog opens; `text` typed into the block-size box, `number` pressed
    kRetry,       // the same dialog, still open after a refusal: `text` typed (if any), `number` pressed
    kPick,        // a file dialog; `text` is the file picked in the working folder, "" cancels
  } what;
  std::string text;
  int number = 0;
};

Prompt Box(const char* text) { return {Prompt::kBox, text}; }
Prompt BadBlock(int size) { return {Prompt::kBadBlock, {}, size}; }
Prompt CannotOpen(const char* name) { return {Prompt::kCannotOpen, name}; }
Prompt PsnrAgainst(const char* reference) { return {Prompt::kPsnr, reference}; }
Prompt Parameters(const char* block, int button = fw::IDOK) { return {Prompt::kParameters, block, button}; }
Prompt Retry(const char* block, int button = fw::IDOK) { return {Prompt::kRetry, block, button}; }
Prompt Pick(const char* name) { return {Prompt::kPick, name}; }
Prompt NoPick() { return {Prompt::kPick, ""}; }

// Where a plane's bytes come from after the flow: what it held before, or a file of the working folder.
enum class From { kBefore, kRightFile, kLeftFile, kResultFile };

// The planes after the flow, and the estimation that ran.
struct After {
  From right = From::kBefore;
  From left = From::kBefore;
  From original = From::kBefore;
  int estimatedWith = 0;  // the block size of the estimation that ran; 0: none ran
};

// Both files picked and the estimation run with `block`.
After Picked(int block, From original = From::kBefore) {
  return {From::kRightFile, From::kLeftFile, original, block};
}

struct Flow {
  const char* name;
  std::vector<int> commands;
  std::vector<Prompt> prompts;
  After after;
};

// The prompts of a complete select-input run with block size `block` that picks both files.
std::vector<Prompt> SelectBoth(const char* block) {
  return {Parameters(block),           Box(msg::kSelectRightImage), Pick("right.raw"),
          Box(msg::kRightImagePicked), Box(msg::kSelectLeftImage),  Pick("left.raw")};
}

std::vector<Prompt> Then(std::vector<Prompt> first, const std::vector<Prompt>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

std::vector<Prompt> RefusedThenCancelled(const char* block, int size) {
  return {Parameters(block), BadBlock(size), Retry("", fw::IDCANCEL)};
}

const std::vector<Flow>& Flows() {
  const int kSelect = ID_SELECT_INPUT;
  const int kOriginal = ID_PSNR_ORIGINAL;
  static const std::vector<Flow> flows = {
      {"ParameterDialogCancelled", {kSelect}, {Parameters("16", fw::IDCANCEL)}, {}},
      {"BothFilesPickedBlock16", {kSelect}, SelectBoth("16"), Picked(16)},
      {"BlockSize3", {kSelect}, SelectBoth("3"), Picked(3)},
      {"BlockSize64", {kSelect}, SelectBoth("64"), Picked(64)},
      {"BothPicksCancelled",
       {kSelect},
       {Parameters("16"), Box(msg::kSelectRightImage), NoPick(), Box(msg::kSelectLeftImage), NoPick()},
       {From::kBefore, From::kBefore, From::kBefore, 16}},
      {"OnlyLeftPicked",
       {kSelect},
       {Parameters("16"), Box(msg::kSelectRightImage), NoPick(), Box(msg::kSelectLeftImage),
        Pick("left.raw")},
       {From::kBefore, From::kLeftFile, From::kBefore, 16}},
      {"BlockSize0Refused", {kSelect}, RefusedThenCancelled("0", 0), {}},
      {"BlockSizeMinus8Refused", {kSelect}, RefusedThenCancelled("-8", -8), {}},
      {"BlockSize21Refused", {kSelect}, RefusedThenCancelled("21", 21), {}},
      {"BlockSize50Refused", {kSelect}, RefusedThenCancelled("50", 50), {}},
      {"RefusedBlockSizeCorrected",
       {kSelect},
       {Parameters("50"), BadBlock(50), Retry("16"), Box(msg::kSelectRightImage), Pick("right.raw"),
        Box(msg::kRightImagePicked), Box(msg::kSelectLeftImage), Pick("left.raw")},
       Picked(16)},
      {"PickedRightFileCannotBeOpened",
       {kSelect},
       {Parameters("16"), Box(msg::kSelectRightImage), Pick("missing.raw"), Box(msg::kRightImagePicked),
        CannotOpen("missing.raw"), Box(msg::kSelectLeftImage), Pick("left.raw")},
       {From::kBefore, From::kLeftFile, From::kBefore, 16}},
      {"PsnrBeforeAnyEstimation", {ID_GET_PSNR}, {PsnrAgainst("right")}, {}},
      {"PsnrAfterEstimation", {kSelect, ID_GET_PSNR}, Then(SelectBoth("16"), {PsnrAgainst("right")}),
       Picked(16)},
      {"PsnrOriginalBeforeAnyEstimation",
       {kOriginal},
       {Box(msg::kSelectOriginalImage), Pick("right.raw"), PsnrAgainst("original")},
       {From::kBefore, From::kBefore, From::kRightFile}},
      {"PsnrOriginalCancelled",
       {kOriginal},
       {Box(msg::kSelectOriginalImage), NoPick(), PsnrAgainst("original")},
       {}},
      {"PsnrOriginalOfThisRunsResult",
       {kSelect, kOriginal},
       Then(SelectBoth("16"),
            {Box(msg::kSelectOriginalImage), Pick("result.raw"), Box("psnr은 : inf DB 입니다.")}),
       Picked(16, From::kResultFile)},
      {"PsnrOriginalFileCannotBeOpened",
       {kOriginal, kOriginal},
       {Box(msg::kSelectOriginalImage), Pick("right.raw"), PsnrAgainst("original"),
        Box(msg::kSelectOriginalImage), Pick("missing.raw"), CannotOpen("missing.raw"),
        PsnrAgainst("original")},
       {From::kBefore, From::kBefore, From::kRightFile}},
  };
  return flows;
}

// The absolute path of a file in the working folder, as a file dialog gives it.
QString PathIn(const WorkingFolder& folder, const std::string& name) {
  return QString::fromStdString((folder / name).string());
}

std::string FirstMismatch(const ScriptedPrompts& script) {
  return script.mismatches().empty() ? "steps left over" : script.mismatches().front().toStdString();
}

// The planes before each flow and the two files to pick; all different, so that any mix-up shows.
struct Scene {
  vora::ImagePlane right = ts::PeriodicPattern();
  vora::ImagePlane left = ts::SmoothGradient();
  vora::ImagePlane disparity = ts::UniformPlane(200);
  vora::ImagePlane ivr = ts::UniformPlane(100);
  vora::ImagePlane rightFile = ts::RandomTexture(7);
  vora::ImagePlane leftFile = ts::ShiftedBy(rightFile, 5);
  vora::ImagePlane resultSentinel = ts::UniformPlane(11);
  vora::ImagePlane disparitySentinel = ts::UniformPlane(22);

  void Prepare(const WorkingFolder& folder, CVoraDoc& document) const {
    WritePlane(folder / "right.raw", rightFile);
    WritePlane(folder / "left.raw", leftFile);
    WritePlane(folder / vora::RESULT_FILE, resultSentinel);
    WritePlane(folder / vora::DISPARITY_RESULT_FILE, disparitySentinel);
    std::ranges::copy(right, document.m_right.begin());
    std::ranges::copy(left, document.m_left.begin());
    std::ranges::copy(disparity, document.m_disparity.begin());
    std::ranges::copy(ivr, document.m_ivr.begin());
  }
};

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override { UseVoraResources(); }
};

void PrintTo(const Flow& row, std::ostream* out) { *out << row.name; }

class FlowTest : public AnalysisTest, public ::testing::WithParamInterface<Flow> {};

TEST_P(FlowTest, ShowsItsPromptsAndLeavesThePlanesAndFiles) {
  const Flow& flow = GetParam();
  WorkingFolder folder;
  DocumentWindows windows;
  CVoraDoc& document = windows.document();
  const Scene scene;
  scene.Prepare(folder, document);

  // What the flow should end with: the planes as the imaging library computes them from the same inputs.
  const auto source = [&](From from, const vora::ImagePlane& before) -> vora::ImagePlane {
    switch (from) {
      case From::kBefore: return before;
      case From::kRightFile: return scene.rightFile;
      case From::kLeftFile: return scene.leftFile;
      case From::kResultFile: return {};  // filled in below, from the estimation
    }
    return before;
  };
  vora::PlaneStore expected;
  std::ranges::copy(source(flow.after.right, scene.right), expected.right().begin());
  std::ranges::copy(source(flow.after.left, scene.left), expected.left().begin());
  std::ranges::copy(scene.disparity, expected.disparity().begin());
  std::ranges::copy(scene.ivr, expected.ivr().begin());
  QTemporaryDir referenceFolder;
  if (flow.after.estimatedWith != 0) {
    const vora::EstimationReport report =
        vora::RunEstimation(expected, flow.after.estimatedWith, referenceFolder.path().toStdString());
    ASSERT_TRUE(report.ok());
  }
  const vora::ImagePlane expectedOriginal = flow.after.original == From::kResultFile
                                                ? PlaneOf(expected.ivr())
                                                : source(flow.after.original, vora::ImagePlane{});

  RecordingPrompts script;
  std::vector<std::string> expectedShown;
  const QString title = AppTitle();
  const auto box = [&](const QString& text, const QString& caption) {
    script.Expect(ScriptedPrompts::MessageBox(text));
    expectedShown.push_back("box|" + text.toStdString() + "|" + caption.toStdString());
  };
  for (const Prompt& prompt : flow.prompts) {
    switch (prompt.what) {
      case Prompt::kBox:
        box(QString::fromStdString(prompt.text),
            prompt.text.starts_with("psnr") ? QString::fromUtf8(msg::kPsnrCaption) : title);
        break;
      case Prompt::kBadBlock:
        box(msg::BadBlockSizeText(prompt.number, QString::fromStdString(vora::AdmissibleBlockSizesText())),
            title);
        break;
      case Prompt::kCannotOpen:
        box(msg::CannotOpenImageText(PathIn(folder, prompt.text),
                                     std::make_error_code(std::errc::no_such_file_or_directory)),
            title);
        break;
      case Prompt::kPsnr: {
        const vora::ConstPlaneSpan reference = prompt.text == "right"
                                                   ? vora::ConstPlaneSpan(expected.right())
                                                   : vora::ConstPlaneSpan(expectedOriginal);
        box(QString::fromStdString(vora::FormatPsnrResult(vora::ComputePsnr(reference, expected.ivr()))),
            QString::fromUtf8(msg::kPsnrCaption));
        break;
      }
      case Prompt::kParameters:
        expectedShown.push_back("dialog|" + ParameterDialogCaption());
        [[fallthrough]];
      case Prompt::kRetry: {
        std::map<int, QString> typed;
        if (!prompt.text.empty()) typed[IDC_BLOCK_SIZE] = QString::fromStdString(prompt.text);
        script.Expect(ScriptedPrompts::Dialog(typed, prompt.number));
        break;
      }
      case Prompt::kPick:
        script.Expect(ScriptedPrompts::File(
            prompt.text.empty() ? std::nullopt : std::optional<QString>(PathIn(folder, prompt.text))));
        expectedShown.push_back("file");
        break;
    }
  }

  {
    fw::ScopedPrompts installed(script);
    for (int command : flow.commands) EXPECT_TRUE(windows.view().OnCmdMsg(command, nullptr)) << command;
  }

  EXPECT_EQ(Describe(script.shown()), expectedShown);
  EXPECT_TRUE(script.done()) << FirstMismatch(script);
  EXPECT_TRUE(SameBytes(document.m_right, expected.right())) << "right";
  EXPECT_TRUE(SameBytes(document.m_left, expected.left())) << "left";
  EXPECT_TRUE(SameBytes(document.m_disparity, expected.disparity())) << "disparity";
  EXPECT_TRUE(SameBytes(document.m_ivr, expected.ivr())) << "ivr";
  EXPECT_TRUE(SameBytes(windows.view().m_original, expectedOriginal)) << "original";
  if (flow.after.estimatedWith != 0) {
    const std::filesystem::path reference = referenceFolder.path().toStdString();
    EXPECT_EQ(ReadBytes(folder / vora::RESULT_FILE), ReadBytes(reference / vora::RESULT_FILE));
    EXPECT_EQ(ReadBytes(folder / vora::DISPARITY_RESULT_FILE),
              ReadBytes(reference / vora::DISPARITY_RESULT_FILE));
    EXPECT_TRUE(SameBytes(ReadBytes(folder / vora::RESULT_FILE), expected.ivr()));
  } else {
    EXPECT_TRUE(SameBytes(ReadBytes(folder / vora::RESULT_FILE), scene.resultSentinel))
        << "result file touched";
    EXPECT_TRUE(SameBytes(ReadBytes(folder / vora::DISPARITY_RESULT_FILE), scene.disparitySentinel))
        << "disparity result file touched";
  }
}

INSTANTIATE_TEST_SUITE_P(AnalysisCommands, FlowTest, ::testing::ValuesIn(Flows()), RowName<Flow>);

TEST_F(AnalysisTest, EverySelectInputOpensTheParameterDialogWithItsInitialValues) {
  WorkingFolder folder;
  DocumentWindows windows;
  RecordingPrompts script;
  for (const char* block : {"16", "8"}) {
    script.Expect(ScriptedPrompts::Dialog(
        {{IDC_ALPHA, "0.5"}, {IDC_BLOCK_SIZE, block}, {IDC_SEARCH_RANGE, "7"}, {IDC_EXT_RANGE, "9"}},
        fw::IDOK));
    script.Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
        .Expect(ScriptedPrompts::File(std::nullopt))
        .Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
        .Expect(ScriptedPrompts::File(std::nullopt));
  }
  fw::ScopedPrompts installed(script);
  windows.view().OnSelectInput();
  windows.view().OnSelectInput();

  EXPECT_TRUE(script.done());
  const std::vector<QString> zeros(4, QStringLiteral("0"));
  EXPECT_EQ(script.openedWith(), (std::vector<std::vector<QString>>{zeros, zeros}));
}

// As root, permissions do not stop a write, so the working folder is one that no longer exists: removed
// while the process stands in it, which makes every create in it fail for any user. This is also what a
// user meets when the folder the program was started in is deleted under it.
TEST_F(AnalysisTest, ResultFilesThatCannotBeWrittenAreReportedAndThePlanesStillComplete) {
  WorkingFolder parent;
  const std::filesystem::path gone = parent / "gone";
  std::filesystem::create_directory(gone);
  WritePlane(parent / "right.raw", ts::RandomTexture(3));
  WritePlane(parent / "left.raw", ts::ShiftedBy(ts::RandomTexture(3), 4));
  std::filesystem::current_path(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);

  DocumentWindows windows;
  CVoraDoc& document = windows.document();
  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, "16"}}, fw::IDOK))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
      .Expect(ScriptedPrompts::File(PathIn(parent, "right.raw")))
      .Expect(ScriptedPrompts::MessageBox(msg::kRightImagePicked))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
      .Expect(ScriptedPrompts::File(PathIn(parent, "left.raw")))
      .Expect(ScriptedPrompts::MessageBox());  // the failure, checked below
  {
    fw::ScopedPrompts installed(script);
    windows.view().OnSelectInput();
  }
  ASSERT_TRUE(script.done()) << FirstMismatch(script);
  ASSERT_EQ(script.shown().size(), 7u);
  const QString failure = script.shown().back().text;
  EXPECT_TRUE(failure.contains(QLatin1String(vora::RESULT_FILE))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(QLatin1String(vora::DISPARITY_RESULT_FILE))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(msg::ReasonText(std::make_error_code(std::errc::no_such_file_or_directory))))
      << failure.toStdString();

  vora::PlaneStore expected;
  std::ranges::copy(document.m_right, expected.right().begin());
  std::ranges::copy(document.m_left, expected.left().begin());
  QTemporaryDir referenceFolder;
  ASSERT_TRUE(vora::RunEstimation(expected, 16, referenceFolder.path().toStdString()).ok());
  EXPECT_TRUE(SameBytes(document.m_disparity, expected.disparity()));
  EXPECT_TRUE(SameBytes(document.m_ivr, expected.ivr()));
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

TEST_F(AnalysisTest, TwoWindowsOnOneDocument) {
  WorkingFolder folder;
  DocumentWindows windows(2);
  const Scene scene;
  scene.Prepare(folder, windows.document());
  CVoraView& first = windows.view(0);
  CVoraView& second = windows.view(1);
  first.show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  QTest::qWait(20);  // the first paints of both windows are over before counting starts
  PaintCounter firstPaints(first.viewport());
  PaintCounter secondPaints(second.viewport());

  ScriptedPrompts script;
  script.Expect(ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, "16"}}, fw::IDOK))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectRightImage))
      .Expect(ScriptedPrompts::File(std::nullopt))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectLeftImage))
      .Expect(ScriptedPrompts::File(std::nullopt))
      .Expect(ScriptedPrompts::MessageBox(msg::kSelectOriginalImage))
      .Expect(ScriptedPrompts::File(PathIn(folder, "right.raw")))
      .Expect(ScriptedPrompts::MessageBox());
  {
    fw::ScopedPrompts installed(script);
    first.OnCmdMsg(ID_SELECT_INPUT, nullptr);
    first.OnCmdMsg(ID_PSNR_ORIGINAL, nullptr);
  }
  EXPECT_TRUE(script.done());
  QTest::qWait(50);
  EXPECT_GE(firstPaints.count, 1);
  EXPECT_EQ(secondPaints.count, 0);

  EXPECT_TRUE(SameBytes(first.m_original, scene.rightFile));
  EXPECT_TRUE(SameBytes(second.m_original, vora::ImagePlane{}));
}

// Bytes the program holds on the heap right now. The allocator's own view, not the resident set: freed
// memory that the allocator keeps (or, under the address sanitizer, quarantines) does not count.
std::size_t HeapInUse() {
#ifdef VORA_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks plus those mapped on their own (each matrix is one)
#endif
}

TEST_F(AnalysisTest, RepeatedRunsDoNotGrowTheProcess) {
  WorkingFolder folder;
  DocumentWindows windows;
  const Scene scene;
  scene.Prepare(folder, windows.document());
  const auto run = [&] {
    ScriptedPrompts script;
    script.Expect(ScriptedPrompts::Dialog({{IDC_BLOCK_SIZE, "16"}}, fw::IDOK));
    script.Expect(ScriptedPrompts::MessageBox()).Expect(ScriptedPrompts::File(PathIn(folder, "right.raw")));
    script.Expect(ScriptedPrompts::MessageBox());
    script.Expect(ScriptedPrompts::MessageBox()).Expect(ScriptedPrompts::File(PathIn(folder, "left.raw")));
    fw::ScopedPrompts installed(script);
    windows.view().OnSelectInput();
    return script.done();
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run());  // one-time allocations (caches, fonts) happen first
  const std::size_t before = HeapInUse();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(run());
  const std::size_t after = HeapInUse();
  // One run holds about 2 MiB of matrices; keeping them would grow the heap by about 100 MiB.
  EXPECT_LT(after, before + 4 * 1024 * 1024) << "heap grew from " << before << " to " << after << " bytes";
}

}  // namespace
