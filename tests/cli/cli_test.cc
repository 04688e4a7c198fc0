// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_code.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"
#include "imaging/search_kernels.h"
#include "imageio/raw_file.h"
#include "tests/cli/test_support.h"

namespace vora::cli {
namespace {

using testing::FolderEntries;
using testing::Lines;
using testing::PlaneBytes;
using testing::ReadBytes;
using testing::RunProgram;
using testing::Runner;
using testing::RunResult;
using testing::RunVoraCli;
using testing::SampleFile;
using testing::TempDir;
using testing::WriteBytes;

// Refuses the empty text, which std::all_of alone would accept, so a number with nothing before or
// after its point fails in IsPsnrLine. The plain comparison takes ASCII digits only, whatever the
// locale: no sign, no space and no newline.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stdout contract of a run: one line, digits, a point and five decimals, or "inf".
// (No std::regex: GCC 12's, under the sanitizers, trips its own maybe-uninitialized warning.)
bool IsPsnrLine(std::string_view text) {
  if (text == "inf\n") return true;
  // Eight characters are the shortest numeric line, such as "0.00000\n": one digit, the point,
  // five decimals and the newline. The size test also keeps back() off an empty text.
  if (text.size() < 8 || text.back() != '\n') return false;
  const std::string_view number = text.substr(0, text.size() - 1);
  // The first point splits the number. For "42.11021" it is at 2, and 8 - 2 - 1 leaves the five
  // decimals. A second point or an inner newline lands in one of the two parts and fails AllDigits
  // there.
  const std::size_t point = number.find('.');
  return point != std::string_view::npos && AllDigits(number.substr(0, point)) &&
         number.size() - point - 1 == 5 && AllDigits(number.substr(point + 1));
}

ImagePlane Uniform(std::uint8_t value) {
  ImagePlane plane{};
  plane.fill(value);
  return plane;
}

// Placeholders in the argument tables, replaced per test: the sample pair, an empty output folder,
// a file that does not exist and a folder where a file is expected.
class CliTest : public ::testing::Test {
 protected:
  // The member m_dir is built before this body runs, so the folder can be made inside it. Input
  // files that the tests write go beside "out", not into it, so a listing of "out" shows only what
  // a run left there and what the test put there on purpose.
  CliTest() { std::filesystem::create_directory(OutDir()); }

  std::filesystem::path OutDir() const { return m_dir / "out"; }

  // A placeholder is replaced only where it is the whole argument: "@OUT" after "--out" becomes
  // the folder, but "--out=@OUT" would reach the program as it stands. Every other argument passes
  // through unchanged, including real paths that a test has already put in.
  std::vector<std::string> Expand(const std::vector<std::string>& args) const {
    std::vector<std::string> expanded;
    for (const std::string& arg : args) {
      if (arg == "@R") expanded.push_back(SampleFile("right.raw").string());
      else if (arg == "@L") expanded.push_back(SampleFile("left.raw").string());
      else if (arg == "@OUT") expanded.push_back(OutDir().string());
      else if (arg == "@MISSING") expanded.push_back((m_dir / "missing.raw").string());
      else if (arg == "@FOLDER") expanded.push_back(m_dir.path().string());
      else expanded.push_back(arg);
    }
    return expanded;
  }

  // The run as the desktop program makes it, for comparison: the library, called directly.
  struct Reference {
    std::vector<std::uint8_t> result;
    std::vector<std::uint8_t> disparityResult;
    // Ends with the newline, so that it can be compared with the whole of stdout.
    std::string psnr;
  };
  // Writes to a folder of its own per block size, beside the output folder, so the reference files
  // never mix with those of the run under test. Calling it again with the same size is fine:
  // create_directory accepts an existing folder and the results are written anew. The checks are
  // EXPECT because gtest's ASSERT macros need a function that returns void.
  Reference LibraryRun(int blockSize) const {
    const std::filesystem::path dir = m_dir / ("reference-" + std::to_string(blockSize));
    std::filesystem::create_directory(dir);
    const auto store = std::make_unique<PlaneStore>();
    EXPECT_TRUE(ReadRawImage(SampleFile("right.raw"), store->right()));
    EXPECT_TRUE(ReadRawImage(SampleFile("left.raw"), store->left()));
    // Must come before the PSNR below: the estimation fills the plane that ivr() returns, and that
    // plane is then measured against the right image.
    EXPECT_TRUE(RunEstimation(*store, blockSize, dir).ok());
    return {ReadBytes(dir / RESULT_FILE), ReadBytes(dir / DISPARITY_RESULT_FILE),
            FormatPsnrValue(ComputePsnr(store->right(), store->ivr())) + "\n"};
  }

  // gtest builds a new fixture for each test, so every test starts with its own folder and an
  // empty "out".
  TempDir m_dir;
};

TEST_F(CliTest, EstimateWritesBothResultsAndPrintsThePsnr) {
  struct Case {
    Runner runner;
    // The text goes to the command line as typed, while blockSize is the number it has to be read
    // as and drives the library run. "016" beside 16 therefore fails if the text is taken as
    // octal.
    const char* blockText;
    int blockSize;
  };
  const Case cases[] = {
      {Runner::kBinary, "16", 16},
      {Runner::kInProcess, "16", 16},
      // Does not divide 256: the last block row and column overhang, and the files are still whole.
      {Runner::kInProcess, "3", 3},
      // Decimal, not octal 14 (which would be admissible too).
      {Runner::kInProcess, "016", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RunnerName(c.runner)) + ", block " + c.blockText);
    // Stale results of an earlier run are replaced whole.
    WriteBytes(OutDir() / RESULT_FILE, {1, 2, 3});
    // The three-byte files also keep the cases apart. Three of the four use block size 16 and
    // expect the same bytes, so without this reset a run that wrote nothing could pass on the
    // files of the case before it.
    WriteBytes(OutDir() / DISPARITY_RESULT_FILE, {4, 5, 6});

    const RunResult run =
        RunVoraCli(c.runner, Expand({"estimate", "--block", c.blockText, "@R", "@L", "--out", "@OUT"}));
    const Reference expected = LibraryRun(c.blockSize);

    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.err, "");
    // The expected text comes from FormatPsnrValue, so the comparison below cannot notice a change
    // in that format. This check holds the shape of the line independently of it.
    EXPECT_TRUE(IsPsnrLine(run.out)) << run.out;
    EXPECT_EQ(run.out, expected.psnr);
    // The whole listing is compared, so a temporary file left behind fails the test as surely as a
    // missing result.
    EXPECT_EQ(FolderEntries(OutDir()), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
    const std::vector<std::uint8_t> result = ReadBytes(OutDir() / RESULT_FILE);
    const std::vector<std::uint8_t> disparityResult = ReadBytes(OutDir() / DISPARITY_RESULT_FILE);
    EXPECT_EQ(result.size(), static_cast<std::size_t>(PLANE_BYTES));
    EXPECT_EQ(disparityResult.size(), static_cast<std::size_t>(PLANE_BYTES));
    // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of two 65536-byte
    // vectors.
    EXPECT_TRUE(result == expected.result);
    EXPECT_TRUE(disparityResult == expected.disparityResult);
  }
}

// Without --out the results belong in the working directory. The program is started as a process
// of its own with OutDir() as that directory, which leaves the directory of the test process
// alone.
TEST_F(CliTest, EstimateWritesIntoTheWorkingDirectoryByDefault) {
  const RunResult run = RunProgram(VORA_CLI_PATH, Expand({"estimate", "--block", "16", "@R", "@L"}), OutDir());
  EXPECT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_TRUE(IsPsnrLine(run.out)) << run.out;
  EXPECT_EQ(FolderEntries(OutDir()), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
}

TEST_F(CliTest, PsnrPrintsTheValueOfTwoImages) {
  ImagePlane lastRowDiffers = Uniform(50);
  // Blackens the last IMAGE_SIDE bytes, which is the bottom row. If the PSNR counted that row, the
  // squared differences of 2500 would make the value finite; "inf" in the table shows that it is
  // left out.
  std::fill(lastRowDiffers.end() - IMAGE_SIDE, lastRowDiffers.end(), std::uint8_t{0});
  struct Case {
    const char* name;
    Runner runner;
    ImagePlane reference;
    ImagePlane measured;
    const char* expected;
  };
  // The expected values follow from 10 * log10(255 * 255 / MSE). A difference of 2 everywhere
  // gives an MSE of 4, and 65025 / 4 = 16256.25 gives 42.11021; a difference of 1 gives 48.13080.
  // Black against white has a ratio of 1 and so 0 dB, and an MSE of 0 prints as "inf". The swapped
  // pair shows that the order of the images does not change the value.
  const Case cases[] = {
      {"identical", Runner::kBinary, Uniform(77), Uniform(77), "inf\n"},
      {"mse_4", Runner::kBinary, Uniform(0), Uniform(2), "42.11021\n"},
      {"mse_4_swapped", Runner::kInProcess, Uniform(2), Uniform(0), "42.11021\n"},
      {"mse_1", Runner::kInProcess, Uniform(100), Uniform(101), "48.13080\n"},
      {"black_against_white", Runner::kInProcess, Uniform(0), Uniform(255), "0.00000\n"},
      {"only_the_uncompared_last_row_differs", Runner::kInProcess, Uniform(50), lastRowDiffers, "inf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + RunnerName(c.runner));
    // Both files are overwritten for each case, so the names on the command line stay the same
    // while the contents change.
    WriteBytes(m_dir / "reference.raw", PlaneBytes(c.reference));
    WriteBytes(m_dir / "measured.raw", PlaneBytes(c.measured));
    const RunResult run = RunVoraCli(
        c.runner, {"psnr", (m_dir / "reference.raw").string(), (m_dir / "measured.raw").string()});
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "");
  }
  const RunResult itself = RunVoraCli(Runner::kInProcess, Expand({"psnr", "@R", "@R"}));
  EXPECT_EQ(itself.out, "inf\n");
}

// Every row: one "vora-cli: error: " line naming the problem, nothing on stdout, nothing in the output folder.
TEST_F(CliTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  // Taken from the library, so the rows that expect the list of admissible sizes follow it when it
  // changes.
  const std::string admissible = AdmissibleBlockSizesText();
  struct Case {
    const char* reason;
    Runner runner;
    std::vector<std::string> args;
    int exitCode;
    // Text that must appear somewhere in the error line; the rest of the wording is left open.
    std::string mentions;
  };
  // The block size rows fall into two groups. A value that is an int but not admissible, such as
  // 0, -8, 50 or 273, is answered with the admissible sizes, or for 21 with the size itself. A
  // value that cannot be read as an int, such as abc, 16.5, 0x10 or 99999999999, is quoted back.
  // Errors in the arguments end with kExitUsage, errors in reading an image with kExitFileError.
  const Case cases[] = {
      {"no command", Runner::kBinary, {}, kExitUsage, "command is required"},
      {"unknown command", Runner::kInProcess, {"match", "@R", "@L"}, kExitUsage, "match"},
      {"unknown option", Runner::kBinary,
       {"estimate", "--fast", "--block", "16", "@R", "@L", "--out", "@OUT"}, kExitUsage, "--fast"},
      {"no block size", Runner::kInProcess, {"estimate", "@R", "@L", "--out", "@OUT"}, kExitUsage, "--block"},
      {"block option without a value", Runner::kInProcess, {"estimate", "@R", "@L", "--out", "@OUT", "--block"},
       kExitUsage, "--block"},
      {"no left image", Runner::kInProcess, {"estimate", "--block", "16", "@R", "--out", "@OUT"}, kExitUsage, "LEFT"},
      {"a third image", Runner::kInProcess, {"estimate", "--block", "16", "@R", "@L", "@R", "--out", "@OUT"},
       kExitUsage, "not expected"},
      {"--out without a value", Runner::kInProcess, {"estimate", "--block", "16", "@R", "@L", "--out"}, kExitUsage,
       "--out"},
      // Block sizes: zero would never advance, negative ones cannot be allocated, the others would
      // reach past the padded border.
      {"block size 0", Runner::kBinary, {"estimate", "--block", "0", "@R", "@L", "--out", "@OUT"}, kExitUsage,
       admissible},
      {"negative block size", Runner::kInProcess, {"estimate", "--block", "-8", "@R", "@L", "--out", "@OUT"},
       kExitUsage, admissible},
      {"block size 21, between admissible ones", Runner::kInProcess,
       {"estimate", "--block", "21", "@R", "@L", "--out", "@OUT"}, kExitUsage, "block size 21 is not admissible"},
      {"block size 50", Runner::kInProcess, {"estimate", "--block=50", "@R", "@L", "--out", "@OUT"}, kExitUsage,
       admissible},
      {"block size above the largest", Runner::kInProcess,
       {"estimate", "--block", "273", "@R", "@L", "--out", "@OUT"}, kExitUsage, admissible},
      {"block size in letters", Runner::kInProcess, {"estimate", "--block", "abc", "@R", "@L", "--out", "@OUT"},
       kExitUsage, "'abc' is not a whole number"},
      {"fractional block size", Runner::kInProcess, {"estimate", "--block", "16.5", "@R", "@L", "--out", "@OUT"},
       kExitUsage, "'16.5'"},
      {"hexadecimal block size", Runner::kInProcess, {"estimate", "--block", "0x10", "@R", "@L", "--out", "@OUT"},
       kExitUsage, "'0x10'"},
      {"block size beyond int", Runner::kInProcess,
       {"estimate", "--block", "99999999999", "@R", "@L", "--out", "@OUT"}, kExitUsage, "'99999999999'"},
      {"block size checked before the files", Runner::kInProcess,
       {"estimate", "--block", "0", "@MISSING", "@MISSING", "--out", "@OUT"}, kExitUsage, admissible},
      {"missing right image", Runner::kBinary, {"estimate", "--block", "16", "@MISSING", "@L", "--out", "@OUT"},
       kExitFileError, "missing.raw: No such file or directory"},
      {"missing left image", Runner::kInProcess, {"estimate", "--block", "16", "@R", "@MISSING", "--out", "@OUT"},
       kExitFileError, "missing.raw: No such file or directory"},
      {"a folder as the left image", Runner::kInProcess,
       {"estimate", "--block", "16", "@R", "@FOLDER", "--out", "@OUT"}, kExitFileError, "cannot read"},
      {"psnr with one image", Runner::kInProcess, {"psnr", "@R"}, kExitUsage, "MEASURED"},
      {"psnr of a missing image", Runner::kInProcess, {"psnr", "@R", "@MISSING"}, kExitFileError,
       "missing.raw: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + ", " + RunnerName(c.runner));
    const RunResult run = RunVoraCli(c.runner, Expand(c.args));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // ASSERT, because the checks below index the first line and must not run when there is none.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("vora-cli: error: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    // The folder is not emptied between rows, so a file written by one row also fails the rows
    // after it. The rows with a bad left image show that both inputs are read before any output is
    // made, since their right image is good.
    EXPECT_TRUE(FolderEntries(OutDir()).empty());
  }
}

TEST_F(CliTest, AResultThatCannotBeWrittenIsNamedAndFailsTheRun) {
  struct Case {
    const char* reason;
    // Called inside the loop, so each obstacle is put in place just before its own run and not
    // while the table is built.
    std::function<std::filesystem::path()> prepare;  // returns the --out folder
    // In the order of the error lines: result.raw is reported before disparity_result.raw.
    std::vector<std::string> unwritten;
  };
  const Case cases[] = {
      {"the folder does not exist", [&] { return m_dir / "nowhere"; }, {RESULT_FILE, DISPARITY_RESULT_FILE}},
      {"the folder is a file",
       [&] {
         WriteBytes(m_dir / "plain", {9});
         return m_dir / "plain";
       },
       {RESULT_FILE, DISPARITY_RESULT_FILE}},
      {"result.raw is a folder",
       [&] {
         // A folder of the same name stands in the way of one result only, so this case expects a
         // single error line and the other file written.
         std::filesystem::create_directory(OutDir() / RESULT_FILE);
         return OutDir();
       },
       {RESULT_FILE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::filesystem::path out = c.prepare();
    const RunResult run =
        RunVoraCli(Runner::kInProcess, Expand({"estimate", "--block", "16", "@R", "@L", "--out", out.string()}));
    EXPECT_EQ(run.exitCode, kExitFileError);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // Stops here on a different count, because the loop below indexes both lists with the same i.
    ASSERT_EQ(lines.size(), c.unwritten.size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Checks the prefix, the full path and the colon after it. The system's reason follows and
      // is left open, since it differs between the cases.
      EXPECT_EQ(lines[i].rfind("vora-cli: error: cannot write " + (out / c.unwritten[i]).string() + ": ", 0), 0u) << lines[i];
    }
  }
  // Nothing was created beside the failed files, and the file that could be written is whole.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere"));
  // The file given as the output folder still holds its single byte 9.
  EXPECT_EQ(ReadBytes(m_dir / "plain"), std::vector<std::uint8_t>{9});
  // Here result.raw is the folder made by the last case. The first two cases pointed elsewhere, so
  // these two entries come from that case alone.
  EXPECT_EQ(FolderEntries(OutDir()), (std::vector<std::string>{DISPARITY_RESULT_FILE, RESULT_FILE}));
  // The second result is written whole although the first one failed, so one failure does not end
  // the writing.
  EXPECT_EQ(std::filesystem::file_size(OutDir() / DISPARITY_RESULT_FILE), static_cast<std::uintmax_t>(PLANE_BYTES));
}

// A file of another length is read as ReadRawImage reads it, with one warning, and the run goes on.
// The printed PSNR shows what reached the image: the reference is 10 everywhere.
TEST_F(CliTest, AnInputOfAnotherLengthIsReadWithAWarning) {
  // Builds the image that a file of count tens should produce: the tens first, then the zeros of
  // the value-initialised plane. For 1000 that is 1000 tens and 64536 zeros. The min keeps fill_n
  // inside the plane when count is larger than it.
  auto prefixOfTens = [](std::size_t count) {
    ImagePlane plane{};
    std::fill_n(plane.begin(), std::min<std::size_t>(count, PLANE_BYTES), std::uint8_t{10});
    return plane;
  };
  std::vector<std::uint8_t> longFile(PLANE_BYTES, 10);
  // Adds 100 zeros after a full plane of tens, which makes the 65636 bytes that the warning names.
  longFile.resize(PLANE_BYTES + 100, 0);
  struct Case {
    const char* name;
    std::function<std::filesystem::path()> prepare;  // returns the measured file
    // What the image should hold after reading. The test turns it into a PSNR and compares that
    // with the printed one, so the content is checked through the value.
    ImagePlane expectedPlane;
    // The part of the warning after the file's path and one space.
    std::string warning;
  };
  // A regular file is reported with its exact length. The device /dev/zero has no end, so its
  // warning can say only "more than 65536 bytes", and the run must stop reading by itself. Its
  // expected plane is all zeros, the same as for the empty file.
  const Case cases[] = {
      {"short",
       [&] {
         WriteBytes(m_dir / "short.raw", std::vector<std::uint8_t>(1000, 10));
         return m_dir / "short.raw";
       },
       prefixOfTens(1000), "is 1000 bytes, not 65536; the remaining 64536 bytes of the image stay zero"},
      {"empty",
       [&] {
         WriteBytes(m_dir / "empty.raw", {});
         return m_dir / "empty.raw";
       },
       prefixOfTens(0), "is 0 bytes, not 65536; the remaining 65536 bytes of the image stay zero"},
      {"long",
       [&] {
         WriteBytes(m_dir / "long.raw", longFile);
         return m_dir / "long.raw";
       },
       prefixOfTens(PLANE_BYTES), "is 65636 bytes, not 65536; only the first 65536 bytes are used"},
      {"endless device", [] { return std::filesystem::path("/dev/zero"); }, prefixOfTens(0),
       "is more than 65536 bytes, not 65536; only the first 65536 bytes are used"},
  };
  // The reference has exactly the expected length, so it adds no warning and stderr holds only the
  // one for the measured file.
  WriteBytes(m_dir / "tens.raw", PlaneBytes(prefixOfTens(PLANE_BYTES)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path measured = c.prepare();
    const RunResult run = RunVoraCli(Runner::kInProcess, {"psnr", (m_dir / "tens.raw").string(), measured.string()});
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.out, FormatPsnrValue(ComputePsnr(prefixOfTens(PLANE_BYTES), c.expectedPlane)) + "\n");
    // Equality with the whole of stderr, so a second warning or an extra line fails too.
    EXPECT_EQ(run.err, "vora-cli: warning: " + measured.string() + " " + c.warning + "\n");
  }

  // The estimation goes on after the warning and writes whole files.
  std::vector<std::uint8_t> truncatedRight = ReadBytes(SampleFile("right.raw"));
  // 40000 bytes are 156 rows of 256 and 64 bytes of the next, so the cut falls inside a row.
  truncatedRight.resize(40000);
  const std::filesystem::path rightPart = m_dir / "right-part.raw";
  WriteBytes(rightPart, truncatedRight);
  const RunResult run =
      RunVoraCli(Runner::kBinary, Expand({"estimate", "--block", "16", rightPart.string(), "@L", "--out", "@OUT"}));
  EXPECT_EQ(run.exitCode, kExitOk);
  EXPECT_TRUE(IsPsnrLine(run.out)) << run.out;
  EXPECT_NE(run.err.find("vora-cli: warning: " + rightPart.string() + " is 40000 bytes"), std::string::npos)
      << run.err;
  EXPECT_EQ(std::filesystem::file_size(OutDir() / RESULT_FILE), static_cast<std::uintmax_t>(PLANE_BYTES));
}

TEST_F(CliTest, HelpAndVersion) {
  struct Case {
    Runner runner;
    std::vector<std::string> args;
    // Each text is looked for on stdout on its own, so their order and the layout of the help are
    // free.
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {Runner::kBinary, {"--help"}, {"Usage:", "estimate", "psnr", "Exit status",
                                     // the PSNR printed is the reference view's, which --reference chooses
                                     "the PSNR of the reference image (RIGHT, or LEFT with --reference left)"}},
      {Runner::kInProcess, {"-h"}, {"estimate", "psnr"}},
      {Runner::kInProcess, {"estimate", "--help"}, {"--block", "--out", "RIGHT", "LEFT", AdmissibleBlockSizesText(),
        // what the colour map draws for a pixel without a disparity, under jet and the others
        "black under jet and brown (128, 96, 0)"}},
      {Runner::kInProcess, {"psnr", "--help"}, {"REFERENCE", "MEASURED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") + ", " + RunnerName(c.runner));
    const RunResult run = RunVoraCli(c.runner, c.args);
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.err, "");
    for (const std::string& text : c.mentions) EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  // Both ways of running have to print the same text, and it is compared whole: a changed or added
  // line fails here.
  for (const Runner runner : {Runner::kBinary, Runner::kInProcess}) {
    const RunResult run = RunVoraCli(runner, {"--version"});
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.out, std::string("vora-cli ") + VORA_EXPECTED_VERSION +
                           "\nCopyright (C) 2026 the Vora developers\n"
                           "Licensed under the Apache License, Version 2.0: http://www.apache.org/licenses/LICENSE-2.0\n")
        << RunnerName(runner);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CliTest, AForcedKernelThisProcessorLacksIsOneWarningAndTheRunGoesOn) {
  // Relies on SupportedKernels() listing the fastest kernel last and never being empty. The name
  // is looked up because it depends on the processor that runs the test.
  const std::string fastest = detail::SupportedKernels().back().name;
  const RunResult plain = RunProgram(VORA_CLI_PATH, Expand({"estimate", "--block", "16", "@R", "@L"}), OutDir());
  // The env program sets the variable for this one child process, so neither the test process nor
  // later runs see it. Expand passes the assignment through unchanged.
  const RunResult forced = RunProgram(
      "/usr/bin/env", Expand({"VORA_SEARCH_KERNEL=sse9", VORA_CLI_PATH, "estimate", "--block", "16", "@R", "@L"}),
      OutDir());
  EXPECT_EQ(forced.exitCode, kExitOk);
  // The fallback may change only the warning: the printed PSNR has to match the run without a
  // forced kernel.
  EXPECT_EQ(forced.out, plain.out);
  EXPECT_EQ(forced.err,
            "vora-cli: warning: VORA_SEARCH_KERNEL=sse9 is not a kernel this processor runs; using " + fastest + "\n");
}

TEST_F(CliTest, AResultThatCannotBePrintedFailsTheRun) {
  // On Linux each write to /dev/full fails with "no space left", but output held in a buffer fails
  // only when it is flushed. The program therefore has to check its stream after flushing to end
  // with this error and not with success. The working directory is left as it is by std::nullopt.
  const RunResult run = RunProgram(VORA_CLI_PATH, Expand({"psnr", "@R", "@L"}), std::nullopt, "/dev/full");
  EXPECT_EQ(run.exitCode, kExitFileError);
  EXPECT_EQ(run.err, "vora-cli: error: cannot write the result to standard output\n");
}

}  // namespace
}  // namespace vora::cli
