// SPDX-License-Identifier: Apache-2.0
#include "cli/sequence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_code.h"
#include "data/sample_pair.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"
#include "tests/cli/test_support.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::Lines;
using testing::PlaneBytes;
using testing::ReadBytes;
using testing::Runner;
using testing::RunnerName;
using testing::RunResult;
using testing::RunVoraCli;
using testing::TempDir;
using testing::WriteBytes;

// Drives sequence estimation at two levels: through the command line, and by calling the library
// functions for the estimate, the summary and the table directly. Frame pairs are built in memory,
// joined into one right and one left byte sequence, and written as raw input files for the
// command-line tests. Expected values come from single-frame runs, from the library run on a new
// store, from a one-thread run, or from literal text. A shared fixture owns the temporary folder
// and gives successive runs separate output folders. The input frames have a fixed order and
// number, on which several expectations rest.
constexpr std::size_t kPlane = PLANE_BYTES;

// One stereo frame held in memory. The name appears in failure traces and never reaches a file.
// The table of frames fills this by position, so right has to stay before left.
struct FramePair {
  const char* name;
  ImagePlane right;
  ImagePlane left;
};

ImagePlane Uniform(std::uint8_t value) {
  ImagePlane plane;
  plane.fill(value);
  return plane;
}

// Rows turned `by` places downwards.
ImagePlane RolledDown(const ImagePlane& plane, int by) {
  // Row r is copied from row (r + 256 - by) mod 256. With by = 100, row 0 comes from row 156 and
  // row 100 from row 0, so the rows pushed off the bottom reappear at the top. Adding IMAGE_SIDE
  // before the subtraction keeps the left operand of % from going negative as long as by is at
  // most 256.
  ImagePlane rolled;
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    std::copy_n(plane.begin() + ((r + IMAGE_SIDE - by) % IMAGE_SIDE) * IMAGE_SIDE, IMAGE_SIDE,
                rolled.begin() + r * IMAGE_SIDE);
  }
  return rolled;
}

// Frames that reach every corner of a run: the pair's own disparities, negative ones (whose flat reads
// start in the right plane), uniform images (whose +32 reads end in the rendered disparity plane), a
// perfect match (infinite PSNR) and a pair with nothing in common.
std::vector<FramePair> VariedFrames() {
  const sample::SamplePair pair = sample::MakeSamplePair();
  // Order and number matter to the callers: index 4 is used elsewhere as the perfect match, the
  // first three and four frames become the short inputs, and the terminal test expects six frames
  // in its progress text. A frame added or moved here means updating those places too.
  return {
      {"sample pair", pair.right, pair.left},
      {"swapped: negative disparities", pair.left, pair.right},
      {"uniform: +32 everywhere", Uniform(100), Uniform(100)},
      {"rolled down 100 rows", RolledDown(pair.right, 100), RolledDown(pair.left, 100)},
      {"left equals right", pair.right, pair.right},
      {"black against white", Uniform(0), Uniform(255)},
  };
}

// The pointer to member picks the plane, so one function builds both files of a sequence. Frames
// follow each other without header or gap, which puts frame k at byte k * kPlane.
std::vector<std::uint8_t> Concatenated(const std::vector<FramePair>& frames, ImagePlane FramePair::*side) {
  std::vector<std::uint8_t> bytes;
  for (const FramePair& frame : frames) bytes.insert(bytes.end(), (frame.*side).begin(), (frame.*side).end());
  return bytes;
}

// Copies frame k out of joined output: k = 2 gives bytes 131072 to 196607. There is no bounds
// check, so the caller has to have established that the sequence holds at least k + 1 planes.
std::vector<std::uint8_t> FrameOf(const std::vector<std::uint8_t>& sequence, std::size_t k) {
  const auto begin = sequence.begin() + static_cast<std::ptrdiff_t>(k * kPlane);
  return {begin, begin + static_cast<std::ptrdiff_t>(kPlane)};
}

// One frame as the library runs it on a new document: the expectation for the summaries.
FrameQuality LibraryQuality(const FramePair& frame, int blockSize) {
  // A store made for this one frame means nothing from an earlier frame can affect the expected
  // value.
  const auto store = std::make_unique<PlaneStore>();
  std::ranges::copy(frame.right, store->right().begin());
  std::ranges::copy(frame.left, store->left().begin());
  // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and this
  // one has to return a FrameQuality.
  EXPECT_TRUE(RunEstimationInStore(*store, blockSize).ok());
  // Both measures compare the right plane with the ivr plane that the estimation has just filled,
  // so they have to come after the run.
  return {MeanSquaredError(store->right(), store->ivr()), ComputePsnr(store->right(), store->ivr())};
}

// Owns the folder in which a test keeps its inputs and outputs. Sequence runs made through
// RunSequence get numbered folders, while tests that need one known output place, for example one
// with stale results, use OutDir.
class SequenceTest : public ::testing::Test {
 protected:
  // m_dir is a member, so it is already constructed when this body creates the folder inside it.
  SequenceTest() { std::filesystem::create_directory(OutDir()); }

  std::filesystem::path OutDir() const { return m_dir / "out"; }

  // Writes the two sequence files of `frames` and returns their paths.
  std::pair<std::string, std::string> WriteSequences(const std::vector<FramePair>& frames,
                                                     const std::string& stem = "seq") const {
    // The stem keeps two sequences of one test apart. A second call with the same stem overwrites
    // the first pair of files, so earlier inputs must no longer be needed by then.
    const std::filesystem::path right = m_dir / (stem + "-right.raw");
    const std::filesystem::path left = m_dir / (stem + "-left.raw");
    WriteBytes(right, Concatenated(frames, &FramePair::right));
    WriteBytes(left, Concatenated(frames, &FramePair::left));
    return {right.string(), left.string()};
  }

  // Runs `estimate --block B --sequence` into a fresh folder and collects everything it wrote.
  struct SequenceRun {
    // After a failed run only this field is filled; the byte vectors and the CSV text stay empty.
    // Callers therefore check the exit code before they look at the others.
    RunResult run;
    std::vector<std::uint8_t> result;
    std::vector<std::uint8_t> disparityResult;
    std::string csv;
  };
  // Passes the two sequence files with their output folder and CSV, appends the extra options at
  // the end, and reads the outputs back into memory. Results of several runs can thus be compared
  // after all of them have finished.
  SequenceRun RunSequence(Runner runner, const std::pair<std::string, std::string>& inputs, int blockSize,
                          std::vector<std::string> extra = {}) {
    // The counter gives every call its own folder, so files of an earlier run can neither satisfy
    // nor disturb the check of the folder's entries below.
    const std::filesystem::path dir = m_dir / ("run-" + std::to_string(m_runs++));
    std::filesystem::create_directory(dir);
    std::vector<std::string> args{"estimate",
                                  "--block",
                                  std::to_string(blockSize),
                                  "--sequence",
                                  inputs.first,
                                  inputs.second,
                                  "--out",
                                  dir.string(),
                                  "--csv",
                                  (dir / "frames.csv").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    SequenceRun result{RunVoraCli(runner, args), {}, {}, {}};
    // A failed run may have left no files to read. Returning here leaves the exit code and the
    // error text for the caller to report.
    if (result.run.exitCode != kExitOk) return result;
    // The whole list is compared, not just the presence of the three names, so a leftover
    // temporary file would fail the test as well.
    EXPECT_EQ(FolderEntries(dir),
              (std::vector<std::string>{DISPARITY_RESULT_FILE, "frames.csv", RESULT_FILE}));
    result.result = ReadBytes(dir / RESULT_FILE);
    result.disparityResult = ReadBytes(dir / DISPARITY_RESULT_FILE);
    const std::vector<std::uint8_t> csv = ReadBytes(dir / "frames.csv");
    result.csv.assign(csv.begin(), csv.end());
    return result;
  }

  TempDir m_dir;
  // Numbers the run folders within one test. GoogleTest makes a new fixture object for each test,
  // so it starts again from 0 in a new m_dir.
  int m_runs = 0;
};

// Frame k of every output is what a single run on frame k's own two files gives, byte for byte; the
// CSV row is its printed PSNR. Block 3 leaves row and column 255 outside the rendered grid, which must
// be those of a new document.
TEST_F(SequenceTest, EveryFrameIsASingleRunOnItsOwnFiles) {
  const std::vector<FramePair> frames = VariedFrames();
  const auto inputs = WriteSequences(frames);
  for (const int block : {3, 16}) {
    SCOPED_TRACE("block " + std::to_string(block));
    // Six frames on at most three workers mean that some worker has to take more than one, so
    // anything it carried over from one frame to the next would show up in the comparison with the
    // single runs.
    const SequenceRun sequence = RunSequence(Runner::kInProcess, inputs, block, {"--threads", "3"});
    ASSERT_EQ(sequence.run.exitCode, kExitOk) << sequence.run.err;
    EXPECT_EQ(sequence.run.err, "");
    // Asserted before the loop because FrameOf slices without a bounds check. For the six frames
    // this is 6 * 65536 = 393216 bytes.
    ASSERT_EQ(sequence.result.size(), frames.size() * kPlane);
    ASSERT_EQ(sequence.disparityResult.size(), frames.size() * kPlane);
    const std::vector<std::string> rows = Lines(sequence.csv);
    // One header row comes before the frames, which is why frame k is compared with rows[k + 1]
    // further down.
    ASSERT_EQ(rows.size(), frames.size() + 1);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      SCOPED_TRACE(std::string("frame ") + std::to_string(k) + ", " + frames[k].name);
      // The two input files are overwritten for each frame and the single run reads them at once,
      // so one pair of names is enough.
      WriteBytes(m_dir / "right.raw", PlaneBytes(frames[k].right));
      WriteBytes(m_dir / "left.raw", PlaneBytes(frames[k].left));
      const std::filesystem::path single = m_dir / "single";
      // create_directories accepts a folder that already exists, as it does from the second frame
      // on. The single run then replaces the results that the previous frame left there.
      std::filesystem::create_directories(single);
      const RunResult run = RunVoraCli(
          Runner::kInProcess, {"estimate", "--block", std::to_string(block), (m_dir / "right.raw").string(),
                               (m_dir / "left.raw").string(), "--out", single.string()});
      ASSERT_EQ(run.exitCode, kExitOk) << run.err;
      // The comparison sits inside EXPECT_TRUE so that a mismatch reports one line and does not
      // print 65536 bytes.
      EXPECT_TRUE(FrameOf(sequence.result, k) == ReadBytes(single / RESULT_FILE));
      EXPECT_TRUE(FrameOf(sequence.disparityResult, k) == ReadBytes(single / DISPARITY_RESULT_FILE));
      // Lines has taken the line end off the row while run.out still has its own, so it is added
      // back here. If the single run for frame 4 prints "inf" and a newline, the row has to be
      // "4,inf".
      EXPECT_EQ(rows[k + 1] + "\n", std::to_string(k) + "," + run.out);
    }
  }
}

// Which worker runs which frame changes nothing: files, table and summary are the same for any count.
TEST_F(SequenceTest, AnyNumberOfThreadsGivesTheSameOutput) {
  // The six varied frames are taken twice, which makes twelve. Five workers cannot share them
  // evenly, and 64 are more than there are frames.
  std::vector<FramePair> frames = VariedFrames();
  const std::vector<FramePair> more = VariedFrames();
  frames.insert(frames.end(), more.begin(), more.end());  // more frames than workers
  const auto inputs = WriteSequences(frames);
  // The run with one worker is the reference for all cases below. It uses the binary, so the
  // in-process cases also check that both ways of running the program agree.
  const SequenceRun serial = RunSequence(Runner::kBinary, inputs, 16, {"--threads", "1"});
  ASSERT_EQ(serial.run.exitCode, kExitOk) << serial.run.err;
  EXPECT_EQ(serial.run.err, "") << "no progress line when stderr is not a terminal";
  struct Case {
    Runner runner;
    std::vector<std::string> threads;
  };
  // With no thread option the program chooses the count itself, so that row depends on the machine
  // while its expected output does not.
  const Case cases[] = {
      {Runner::kBinary, {"--threads", "4"}},
      {Runner::kInProcess, {"--threads", "5"}},   // frames do not divide evenly
      {Runner::kInProcess, {"--threads", "64"}},  // more workers than frames
      {Runner::kBinary, {}},                      // one a core
  };
  for (const Case& c : cases) {
    // threads[1] is the number after the option. The check for empty has to come first, since the
    // default case has no elements.
    SCOPED_TRACE(std::string(RunnerName(c.runner)) + (c.threads.empty() ? " default" : " " + c.threads[1]));
    const SequenceRun parallel = RunSequence(c.runner, inputs, 16, c.threads);
    ASSERT_EQ(parallel.run.exitCode, kExitOk) << parallel.run.err;
    EXPECT_EQ(parallel.run.err, "");
    EXPECT_EQ(parallel.run.out, serial.run.out);
    EXPECT_EQ(parallel.csv, serial.csv);
    EXPECT_TRUE(parallel.result == serial.result);
    EXPECT_TRUE(parallel.disparityResult == serial.disparityResult);
  }
}

TEST_F(SequenceTest, TheTableAndTheSummaryFollowTheLibrary) {
  const std::vector<FramePair> varied = VariedFrames();
  // Refers into varied, which therefore has to outlive it and stay unchanged while the cases are
  // built.
  const FramePair& perfect = varied[4];
  struct Case {
    const char* name;
    std::vector<FramePair> frames;
    // Written out by hand as a check on the test itself: the loop below counts the finite frames
    // through the library, and the two have to add up to the number of frames.
    int infinite;
  };
  const Case cases[] = {
      // The perfect match, and the uniform pair, whose ivr differs only in row 255, which is not compared.
      {"varied", varied, 2},
      {"one frame", {varied[0]}, 0},
      {"every frame infinite", {perfect, perfect, perfect}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes under the same default stem. That is fine because the run has finished and
    // its outputs are in memory before the next case replaces the inputs.
    const SequenceRun run = RunSequence(Runner::kInProcess, WriteSequences(c.frames), 16);
    ASSERT_EQ(run.run.exitCode, kExitOk) << run.run.err;

    // The expected table is built next to the sums in one pass over the frames, from the library's
    // own figures and not from the program's output.
    std::string csv = "frame,psnr\n";
    // Takes in every frame, including the perfect ones, which add 0. The mean PSNR below leaves
    // those out, so the two averages have different divisors.
    std::uint64_t mseSum = 0;
    double psnrSum = 0;
    int finite = 0;
    for (std::size_t k = 0; k < c.frames.size(); ++k) {
      const FrameQuality quality = LibraryQuality(c.frames[k], 16);
      csv += std::to_string(k) + "," + FormatPsnrValue(quality.psnr) + "\n";
      mseSum += quality.mse;
      // One infinite PSNR would make the whole sum infinite. Of the six varied frames two are
      // skipped here, and the mean is taken over four.
      if (!std::isinf(quality.psnr)) {
        psnrSum += static_cast<double>(quality.psnr);
        ++finite;
      }
    }
    EXPECT_EQ(run.csv, csv);
    EXPECT_EQ(static_cast<int>(c.frames.size()) - finite, c.infinite);
    // Stays "n/a" when no frame is finite, which also avoids a division by zero. The case with
    // three perfect frames takes this path.
    char mean[64] = "n/a";
    if (finite > 0) std::snprintf(mean, sizeof mean, "%.5f", psnrSum / finite);
    // Divides by all frames as a double, so the fraction is kept until the PSNR is computed.
    const double meanMse = static_cast<double>(mseSum) / static_cast<double>(c.frames.size());
    EXPECT_EQ(run.run.out, "frames " + std::to_string(c.frames.size()) + "\nmean_psnr " + mean +
                               "\npsnr_of_mean_mse " + FormatPsnrValue(PsnrOfMeanSquaredError(meanMse)) +
                               "\ninfinite_frames " + std::to_string(c.infinite) + "\n");
  }
}

// The definitions, pinned: the mean of the per-frame mse is not rounded to a whole number, and infinite
// frames count apart from the mean of the others.
TEST(SummariseTest, Definitions) {
  const float inf = std::numeric_limits<float>::infinity();
  // Derives the PSNR from the given mse, so the two fields of a made-up frame cannot contradict
  // each other. An mse of 0 gives infinity.
  auto frame = [](std::uint64_t mse) {
    return FrameQuality{mse, PsnrOfMeanSquaredError(static_cast<double>(mse))};
  };
  struct Case {
    const char* name;
    std::vector<FrameQuality> frames;
    std::string text;
  };
  // The expected texts follow from 10 * log10(255 * 255 / mse). For mse 4 and 5 the mean mse is
  // 4.5, which gives 41.59868; rounding it to 4 or 5 would give 42.11021 or 41.14111. In the case
  // with one perfect frame, the mean mse of 0.5 gives 51.14111, while the mean PSNR is the
  // 48.13080 of the other frame alone.
  const Case cases[] = {
      {"one frame: both are its PSNR",
       {frame(4)},
       "frames 1\nmean_psnr 42.11021\npsnr_of_mean_mse 42.11021\ninfinite_frames 0"},
      {"mean of 42.11021 and 41.14111; mse 4.5",
       {frame(4), frame(5)},
       "frames 2\nmean_psnr 41.62566\npsnr_of_mean_mse 41.59868\ninfinite_frames 0"},
      {"a perfect frame: mse 0.5 (not 0, which would be inf)",
       {frame(1), frame(0)},
       "frames 2\nmean_psnr 48.13080\npsnr_of_mean_mse 51.14111\ninfinite_frames 1"},
      {"all perfect",
       {frame(0), frame(0)},
       "frames 2\nmean_psnr n/a\npsnr_of_mean_mse inf\ninfinite_frames 2"},
      {"black against white",
       {frame(65025)},
       "frames 1\nmean_psnr 0.00000\npsnr_of_mean_mse 0.00000\ninfinite_frames 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SummaryText(Summarise(c.frames)), c.text) << c.name;
  }
  // The table writes an infinite PSNR as "inf", and its frame numbers start at 0.
  EXPECT_EQ(QualityCsv(std::vector<FrameQuality>{frame(4), {0, inf}}), "frame,psnr\n0,42.11021\n1,inf\n");
}

TEST(EstimateSequenceTest, RefusesBeforeAnyWork) {
  const std::vector<std::uint8_t> two(2 * kPlane, 7);
  const std::vector<std::uint8_t> one(kPlane, 7);
  const std::vector<std::uint8_t> ragged(kPlane + 1, 7);
  // 0xAB marks bytes that nobody has written. The checks below look for it to show that a refused
  // call left the plane alone.
  std::vector<std::uint8_t> ivr(2 * kPlane, 0xAB);
  std::vector<std::uint8_t> disparity(2 * kPlane, 0xAB);
  std::vector<FrameQuality> quality(2);
  // These outputs fit a sequence of two frames. They are views into the vectors above, so all
  // cases share the same memory and the vectors must not be resized.
  const SequenceOutputs outputs{ivr, disparity, quality};
  std::vector<FrameQuality> tooFew(1);
  struct Case {
    const char* reason;
    std::span<const std::uint8_t> right;
    std::span<const std::uint8_t> left;
    int block;
    int threads;
    SequenceOutputs outputs;
  };
  // Each row breaks one rule and keeps to the others as far as it can. The ragged row, for
  // example, also gives its output planes kPlane + 1 bytes, so that their size does not differ
  // from the input's.
  const Case cases[] = {
      {"different frame counts", two, one, 16, 2, outputs},
      {"no whole number of planes",
       ragged,
       ragged,
       16,
       2,
       {{ivr.data(), kPlane + 1}, {disparity.data(), kPlane + 1}, {quality.data(), 1}}},
      {"block size 21", two, two, 21, 2, outputs},
      {"block size 0", two, two, 0, 2, outputs},
      {"no thread", two, two, 16, 0, outputs},
      {"a quality table of the wrong size", two, two, 16, 2, {ivr, disparity, tooFew}},
      {"an output plane short", two, two, 16, 2, {{ivr.data(), kPlane}, disparity, quality}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(EstimateSequence(c.right, c.left, c.block, c.threads, c.outputs), std::invalid_argument)
        << c.reason;
    // Checked after each case, not once at the end, so the message names the call that wrote
    // something.
    EXPECT_TRUE(std::ranges::all_of(ivr, [](std::uint8_t v) { return v == 0xAB; })) << c.reason;
  }
}

// Progress comes on the calling thread and ends with every frame done; no frames is no work.
TEST(EstimateSequenceTest, ProgressAndEmptySequences) {
  const sample::SamplePair pair = sample::MakeSamplePair();
  // Five copies of one frame are enough, since this test looks at the progress calls and not at
  // the images. Two threads do not divide five evenly.
  const std::vector<FramePair> frames(5, FramePair{"sample", pair.right, pair.left});
  const std::vector<std::uint8_t> right = Concatenated(frames, &FramePair::right);
  const std::vector<std::uint8_t> left = Concatenated(frames, &FramePair::left);
  std::vector<std::uint8_t> ivr(right.size());
  std::vector<std::uint8_t> disparity(right.size());
  std::vector<FrameQuality> quality(frames.size());
  std::vector<std::pair<int, int>> calls;
  bool otherThread = false;
  const std::thread::id caller = std::this_thread::get_id();
  // The callback records what it is given, and the checks follow after the call has returned, when
  // the list is complete.
  EstimateSequence(right, left, 16, 2, {ivr, disparity, quality}, [&](int done, int total) {
    otherThread |= std::this_thread::get_id() != caller;
    calls.emplace_back(done, total);
  });
  // back() on an empty vector is undefined, so this has to stop the test before the next line.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(5, 5));
  EXPECT_FALSE(otherThread);
  // Pairs compare by their first element and then by their second, so this requires the number of
  // finished frames never to fall. Equal neighbours are allowed, and the number of calls is left
  // open.
  EXPECT_TRUE(std::ranges::is_sorted(calls));

  // All spans are empty here, the outputs too. Zero frames is accepted by the library function,
  // although the command line refuses an empty file.
  EXPECT_NO_THROW(EstimateSequence({}, {}, 16, 4, {}));
}

// Every row: "vora-cli: error: " lines only, nothing on stdout, and no output changed or left behind: the stale
// results stay as they were and no CSV appears.
TEST_F(SequenceTest, BadSequencesAreRefusedBeforeAnythingIsWritten) {
  const std::vector<FramePair> varied = VariedFrames();
  const auto [right3, left3] = WriteSequences({varied.begin(), varied.begin() + 3}, "three");
  const auto [right4, left4] = WriteSequences({varied.begin(), varied.begin() + 4}, "four");
  std::vector<std::uint8_t> ragged = ReadBytes(right3);
  // 100 bytes beyond three frames: 3 * 65536 + 100 = 196708, the size that the error message below
  // has to state.
  ragged.resize(ragged.size() + 100, 0);
  WriteBytes(m_dir / "ragged.raw", ragged);
  WriteBytes(m_dir / "empty.raw", {});
  // Short stale contents that no run could produce, so any replacement or truncation of the files
  // would be noticed.
  WriteBytes(OutDir() / RESULT_FILE, {1, 2, 3});
  WriteBytes(OutDir() / DISPARITY_RESULT_FILE, {4, 5, 6});
  // A folder whose result.raw cannot be replaced, though its disparity_result.raw could be.
  const std::filesystem::path blocked = m_dir / "blocked";
  // Creating a folder under the result's name makes that one output impossible to replace, while
  // its neighbour remains an ordinary file.
  std::filesystem::create_directories(blocked / RESULT_FILE);
  WriteBytes(blocked / DISPARITY_RESULT_FILE, {7});

  // The paths are known only at run time, so the table of cases uses these tokens and expand puts
  // the real paths in. @RESULT_AGAIN spells the result file with an extra "." in the path, so a
  // plain comparison of the two texts would not find that they are the same file.
  const std::map<std::string, std::string> places = {
      {"@R3", right3},
      {"@L3", left3},
      {"@L4", left4},
      {"@RAGGED", (m_dir / "ragged.raw").string()},
      {"@EMPTY", (m_dir / "empty.raw").string()},
      {"@MISSING", (m_dir / "missing.raw").string()},
      {"@FOLDER", m_dir.path().string()},
      {"@OUT", OutDir().string()},
      {"@BLOCKED", blocked.string()},
      {"@NOWHERE", (m_dir / "nowhere").string()},
      {"@CSV", (m_dir / "frames.csv").string()},
      {"@NOWHERE_CSV", (m_dir / "nowhere" / "frames.csv").string()},
      {"@RESULT_AGAIN", (OutDir() / "." / RESULT_FILE).string()}};
  // Words that are not in the map pass through unchanged, and the command with its block size is
  // put in front, so a case lists just what is particular to it.
  auto expand = [&](const std::vector<std::string>& args) {
    std::vector<std::string> expanded{"estimate", "--block", "16"};
    for (const std::string& arg : args) expanded.push_back(places.contains(arg) ? places.at(arg) : arg);
    return expanded;
  };
  struct Case {
    const char* reason;
    Runner runner;
    std::vector<std::string> args;
    int exitCode;
    std::string mentions;  // in the first error line
    // Defaults to one error line. The missing output folder is the exception, as both result files
    // are reported there.
    std::size_t lines = 1;
  };
  const Case cases[] = {
      {"--frames 0",
       Runner::kBinary,
       {"--frames", "0", "@R3", "@L3", "--out", "@OUT"},
       kExitUsage,
       "0 is not a frame count"},
      {"negative --frames",
       Runner::kInProcess,
       {"--frames", "-3", "@R3", "@L3", "--out", "@OUT"},
       kExitUsage,
       "-3 is not a frame count"},
      {"--frames in letters",
       Runner::kInProcess,
       {"--frames", "two", "@R3", "@L3", "--out", "@OUT"},
       kExitUsage,
       "'two' is not a whole number"},
      {"--threads 0",
       Runner::kInProcess,
       {"--sequence", "--threads", "0", "@R3", "@L3", "--out", "@OUT"},
       kExitUsage,
       "0 is not a thread count"},
      {"--frames and --sequence",
       Runner::kInProcess,
       {"--frames", "3", "--sequence", "@R3", "@L3", "--out", "@OUT"},
       kExitUsage,
       "excludes"},
      {"--csv without a sequence",
       Runner::kInProcess,
       {"@R3", "@L3", "--out", "@OUT", "--csv", "@CSV"},
       kExitUsage,
       "--csv is for sequences"},
      {"--threads without a sequence",
       Runner::kInProcess,
       {"@R3", "@L3", "--out", "@OUT", "--threads", "2"},
       kExitUsage,
       "--threads is for sequences"},
      {"the CSV is a result file",
       Runner::kInProcess,
       {"--sequence", "@R3", "@L3", "--out", "@OUT", "--csv", "@RESULT_AGAIN"},
       kExitUsage,
       "is also a result file"},
      {"unequal frame counts",
       Runner::kBinary,
       {"--sequence", "@R3", "@L4", "--out", "@OUT", "--csv", "@CSV"},
       kExitFileError,
       "has 3 frames but " + left4 + " has 4"},
      {"no whole number of frames",
       Runner::kInProcess,
       {"--sequence", "@RAGGED", "@RAGGED", "--out", "@OUT", "--csv", "@CSV"},
       kExitFileError,
       "is 196708 bytes, not a whole number of 65536-byte frames"},
      {"an empty sequence",
       Runner::kInProcess,
       {"--sequence", "@EMPTY", "@EMPTY", "--out", "@OUT"},
       kExitFileError,
       "is 0 bytes, not a whole number of 65536-byte frames (a sequence has at least one)"},
      {"--sequence of an endless device",
       Runner::kInProcess,
       {"--sequence", "/dev/zero", "@L3", "--out", "@OUT"},
       kExitFileError,
       "not a regular file; give --frames K"},
      {"shorter than --frames",
       Runner::kInProcess,
       {"--frames", "4", "@R3", "@L4", "--out", "@OUT", "--csv", "@CSV"},
       kExitFileError,
       "is 196608 bytes, too short for 4 frames of 65536 bytes (262144 bytes)"},
      {"a missing input",
       Runner::kInProcess,
       {"--sequence", "@R3", "@MISSING", "--out", "@OUT"},
       kExitFileError,
       "missing.raw: No such file or directory"},
      {"a folder as input",
       Runner::kInProcess,
       {"--frames", "1", "@FOLDER", "@L3", "--out", "@OUT"},
       kExitFileError,
       "cannot read " + m_dir.path().string() + ": Is a directory"},
      {"a missing output folder: both files named",
       Runner::kBinary,
       {"--sequence", "@R3", "@L3", "--out", "@NOWHERE", "--csv", "@CSV"},
       kExitFileError,
       "cannot write " + (m_dir / "nowhere" / RESULT_FILE).string() + ": No such file or directory",
       2},
      {"result.raw is a folder",
       Runner::kInProcess,
       {"--sequence", "@R3", "@L3", "--out", "@BLOCKED", "--csv", "@CSV"},
       kExitFileError,
       "cannot write " + (blocked / RESULT_FILE).string() + ": Is a directory"},
      {"the CSV's folder is missing",
       Runner::kInProcess,
       {"--sequence", "@R3", "@L3", "--out", "@OUT", "--csv", "@NOWHERE_CSV"},
       kExitFileError,
       "nowhere/frames.csv: No such file or directory"},
      {"the CSV is a folder",
       Runner::kInProcess,
       {"--sequence", "@R3", "@L3", "--out", "@OUT", "--csv", "@FOLDER"},
       kExitFileError,
       ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + ", " + RunnerName(c.runner));
    const RunResult run = RunVoraCli(c.runner, expand(c.args));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // Stops this test if the number of lines is wrong, because lines[0] is read below.
    ASSERT_EQ(lines.size(), c.lines) << run.err;
    // rfind with position 0 can match at the start only, so this tests for the prefix without
    // searching the rest of the line.
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("vora-cli: error: ", 0), 0u) << line;
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    // All cases share these folders, so the checks run after each one; otherwise a later case
    // would be blamed for what an earlier one left behind.
    EXPECT_EQ(FolderEntries(OutDir()), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
    EXPECT_EQ(ReadBytes(OutDir() / RESULT_FILE), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadBytes(OutDir() / DISPARITY_RESULT_FILE), (std::vector<std::uint8_t>{4, 5, 6}));
    EXPECT_EQ(FolderEntries(blocked), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
    // This file could have been replaced although result.raw could not. Finding it unchanged shows
    // that the run does not write one result when the other cannot be written.
    EXPECT_EQ(ReadBytes(blocked / DISPARITY_RESULT_FILE), std::vector<std::uint8_t>{7});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "frames.csv"));
    // A missing output folder has to stay missing: the program reports it and does not create it.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere"));
  }
}

// --frames K takes the first K frames of a longer input, with one warning, also from a device without
// end; the results are those frames' results in the whole sequence's run.
TEST_F(SequenceTest, FramesTakesTheFirstFramesOfALongerInput) {
  const std::vector<FramePair> varied = VariedFrames();
  const auto inputs = WriteSequences(varied);
  // This run over all six frames is the reference from which the first two are cut out below.
  const SequenceRun whole = RunSequence(Runner::kInProcess, inputs, 16);
  ASSERT_EQ(whole.run.exitCode, kExitOk) << whole.run.err;

  const RunResult run =
      RunVoraCli(Runner::kInProcess, {"estimate", "--block", "16", "--frames", "2", inputs.first,
                                      inputs.second, "--out", OutDir().string(), "--threads", "2"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  // 393216 is 6 * 65536, the size of each whole input file. Both files are too long, so the same
  // text is expected once for each path, the right one first.
  const std::string warning =
      " is 393216 bytes, longer than 2 frames of 65536 bytes; only the first 2 frames are used";
  EXPECT_EQ(run.err, "vora-cli: warning: " + inputs.first + warning + "\nvora-cli: warning: " + inputs.second + warning + "\n");
  const std::vector<std::uint8_t> result = ReadBytes(OutDir() / RESULT_FILE);
  // The first 2 * 65536 = 131072 bytes. Comparing whole vectors also requires that the shortened
  // run wrote nothing after its second frame.
  const std::vector<std::uint8_t> prefix(whole.result.begin(), whole.result.begin() + 2 * kPlane);
  EXPECT_TRUE(result == prefix);
  EXPECT_EQ(Lines(run.out)[0], "frames 2");

  // The device takes the place of the left input. It has no size to report, so the warning says
  // that it is more than the 131072 bytes two frames need.
  const RunResult endless = RunVoraCli(
      Runner::kInProcess,
      {"estimate", "--block", "16", "--frames", "2", inputs.first, "/dev/zero", "--out", OutDir().string()});
  EXPECT_EQ(endless.exitCode, kExitOk);
  EXPECT_NE(endless.err.find("vora-cli: warning: /dev/zero is more than 131072 bytes, longer than 2 frames"),
            std::string::npos)
      << endless.err;
}

// On a terminal a progress line is rewritten in place with carriage returns and erased at the end, so
// that the terminal is left as it was; stdout is unchanged.
TEST_F(SequenceTest, ProgressOnATerminalIsErasedAtTheEnd) {
  const auto inputs = WriteSequences(VariedFrames());
  // The program under test gets a pseudo-terminal as its stderr, and the test reads the other end.
  // O_NOCTTY keeps it from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // grantpt and unlockpt have to succeed before the child can open the terminal by its name.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
  // into a string.
  const std::string terminal = ptsname(master);
  const std::filesystem::path outFile = m_dir / "stdout";
  // argv will point into these strings, so they must neither change nor go out of scope before
  // execv has used them.
  std::vector<std::string> words{VORA_CLI_PATH, "estimate",   "--block",
                                 "16",          "--sequence", inputs.first,
                                 inputs.second, "--out",      OutDir().string()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  // Everything that allocates memory is done before the fork, so that the child has to make only a
  // few system calls before execv replaces it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
    // test process. Status 127 then shows up as a failed exit code in the parent.
    if (slave < 0 || out < 0 || dup2(slave, STDERR_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string err;
  char buffer[4096];
  // The master reads until the last holder of the terminal has closed it: then read fails with EIO.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    err.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  // The wait follows the reading, because a child that filled the terminal's buffer while nobody
  // read it would block and never exit.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitOk) << err;

  const std::string last = "estimated 6 of 6 frames";
  // The ending built below is the text, as many blanks and three carriage returns: 2 * 23 + 3 = 49
  // characters. A shorter output would make the subtraction in substr wrap around.
  ASSERT_GE(err.size(), 2 * last.size() + 3) << err;
  EXPECT_EQ(err.front(), '\r');
  // The last progress text, then blanks over its full length, then a return to the first column,
  // which leaves the line empty with the cursor at its start.
  const std::string ending = "\r" + last + "\r" + std::string(last.size(), ' ') + "\r";
  EXPECT_EQ(err.substr(err.size() - ending.size()), ending) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  const std::vector<std::uint8_t> out = ReadBytes(outFile);
  // The four lines of the summary: frames, mean_psnr, psnr_of_mean_mse and infinite_frames.
  EXPECT_EQ(Lines(std::string(out.begin(), out.end())).size(), 4u);
}

}  // namespace
}  // namespace vora::cli
