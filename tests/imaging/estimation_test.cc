// SPDX-License-Identifier: Apache-2.0
#include "imaging/estimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "tests/common/temporary_folder.h"
#include "tests/common/test_images.h"

namespace vora {
namespace {

using test_support::FileBytes;
using test_support::MatrixOf;
using test_support::PixelAt;
using test_support::TemporaryFolder;

// Exercises disparity estimation through everything it leaves behind: the planes in the store, the
// disparity matrix, the two result files and the returned report. Most cases build an
// EstimationRun, whose outputs start at marker values so that an untouched pixel or cell can be
// recognised, then call Estimate and inspect what changed. The later cases take such a run as the
// reference and demand that the entry points working from the store, without files or with a
// reused scratch give the same bytes. The last case checks the conversion from plane to matrix on
// its own.
std::vector<std::uint8_t> Bytes(ConstPlaneSpan plane) { return {plane.begin(), plane.end()}; }

// A store holding the pair, with disparity and ivr planes of recognisable content.
struct EstimationRun {
  explicit EstimationRun(const test_support::StereoPair& pair)
      : right(MatrixOf(pair.right)), left(MatrixOf(pair.left)) {
    test_support::LoadPair(pair, store);
    // The two markers differ from each other, so a check for an untouched pixel also notices one
    // plane's content landing in the other.
    std::fill(store.disparity().begin(), store.disparity().end(), 0xD1);
    std::fill(store.ivr().begin(), store.ivr().end(), 0x1F);
  }
  // Only the row count can be varied here, as the columns are fixed at IMAGE_SIDE. Store, matrix
  // and folder are members, so a second call works on what the first one left.
  EstimationReport Estimate(int block, int border = BORDER_WIDTH, int range = SEARCH_RANGE,
                            int rows = IMAGE_SIDE) {
    return EstimateDisparity(right, left, disparity, rows, IMAGE_SIDE, block, border, range, store,
                             folder.path());
  }

  IntMatrix right;
  IntMatrix left;
  // 999 is far outside the search range, so a cell that still holds it was not written by the
  // search.
  IntMatrix disparity = test_support::FilledMatrix(IMAGE_SIDE, IMAGE_SIDE, 999);
  PlaneStore store;
  TemporaryFolder folder;
};

// Identical planes without texture give the search nothing inside the image to prefer one shift
// over another, which makes the outcome predictable pixel by pixel.
test_support::StereoPair Uniform100() {
  return {"uniform", test_support::UniformPlane(100), test_support::UniformPlane(100)};
}

TEST(EstimateDisparityTest, RefusesBeforeTouchingAnything) {
  struct Case {
    const char* reason;
    int block, border, range, rows;
  };
  constexpr int kIntMax = std::numeric_limits<int>::max();
  // A block size fails when its grid overhangs the image by more than border minus range, here 48
  // - 32 = 16. Block 21 needs 13 blocks a side, 13 * 21 = 273, an overhang of 17; a single block
  // of 273 overhangs by the same 17.
  const Case cases[] = {
      {"block 0 would never advance", 0, 48, 32, 256},
      {"negative block", -8, 48, 32, 256},
      {"block 21 overhangs the border", 21, 48, 32, 256},
      {"block 50", 50, 48, 32, 256},
      {"block 273", 273, 48, 32, 256},
      {"INT_MAX", kIntMax, 48, 32, 256},
      {"INT_MIN", std::numeric_limits<int>::min(), 48, 32, 256},
      {"range 0 has no grey scale", 16, 48, 0, 256},
      {"range wider than the border", 16, 48, 49, 256},
      {"border wider than the image", 16, 257, 32, 256},
      {"image rows other than the plane's", 16, 48, 32, 255},
  };
  for (const Case& c : cases) {
    // A new run for each case, so that a write made by one refused call cannot be mistaken for the
    // starting state of the next.
    EstimationRun run(test_support::PatchyPair(3));
    // The bytes are copied out before the call and cover the whole store, input planes included,
    // not just the two output planes.
    const std::vector<std::uint8_t> storeBefore(run.store.bytes().begin(), run.store.bytes().end());
    const IntMatrix disparityBefore = run.disparity;
    const EstimationReport report = run.Estimate(c.block, c.border, c.range, c.rows);
    EXPECT_TRUE(report.refused()) << c.reason;
    EXPECT_FALSE(report.ok()) << c.reason;
    EXPECT_TRUE(std::ranges::equal(run.store.bytes(), storeBefore)) << c.reason;
    EXPECT_EQ(run.disparity, disparityBefore) << c.reason;
    EXPECT_TRUE(run.folder.Entries().empty()) << c.reason;
  }
}

TEST(EstimateDisparityTest, RefusesMatricesSmallerThanTheImageOrGrid) {
  EstimationRun run(test_support::PatchyPair(3));
  // Block 16 makes a grid of 256 / 16 = 16 rows and columns, so this matrix is one row short. The
  // other arguments are valid, leaving the grid as the sole reason to refuse.
  IntMatrix smallGrid(15, 16);
  EXPECT_TRUE(EstimateDisparity(run.right, run.left, smallGrid, IMAGE_SIDE, IMAGE_SIDE, 16, BORDER_WIDTH,
                                SEARCH_RANGE, run.store, run.folder.path())
                  .refused());
  const IntMatrix smallImage(IMAGE_SIDE, IMAGE_SIDE - 1);
  EXPECT_TRUE(EstimateDisparity(smallImage, run.left, run.disparity, IMAGE_SIDE, IMAGE_SIDE, 16, BORDER_WIDTH,
                                SEARCH_RANGE, run.store, run.folder.path())
                  .refused());
  EXPECT_TRUE(run.folder.Entries().empty());
}

// Every disparity is +32, so the last 32 pixels of row 255 read past the left plane into the rendered
// disparity plane, which the rendering has already filled with 255.
TEST(EstimateDisparityTest, UniformImagesBlock16) {
  EstimationRun run(Uniform100());
  const EstimationReport report = run.Estimate(16);
  ASSERT_TRUE(report.ok());
  for (int r = 0; r < IMAGE_SIDE; ++r) {
    for (int c = 0; c < IMAGE_SIDE; ++c) {
      ASSERT_EQ(PixelAt(run.store.disparity(), r, c), 255) << r << ", " << c;
      // The value comes from 32 pixels further on in the left plane. In rows above 255 a read past
      // column 255 lands in the next row, still 100. In the last row column 223 reads the plane's
      // final byte, and column 224 is the first to read beyond it.
      ASSERT_EQ(PixelAt(run.store.ivr(), r, c), (r == 255 && c >= 224) ? 255 : 100) << r << ", " << c;
    }
  }
}

TEST(EstimateDisparityTest, ResultFilesHoldTheWholePlanes) {
  // Block 16 tiles the image exactly, 3 leaves a strip unrendered and 260 renders nothing, so the
  // files must also carry pixels that the run did not write.
  for (const int block : {16, 3, 260}) {
    EstimationRun run(test_support::PatchyPair(4));
    ASSERT_TRUE(run.Estimate(block).ok()) << block;
    // The comparison is ordered and exact: the disparity file is listed first, and an extra entry
    // of any name fails it.
    const auto files = std::vector<std::filesystem::path>{DISPARITY_RESULT_FILE, RESULT_FILE};
    EXPECT_EQ(run.folder.Entries(), files) << "no temporary file stays behind, block " << block;
    EXPECT_EQ(FileBytes(run.folder / RESULT_FILE), Bytes(run.store.ivr())) << block;
    EXPECT_EQ(FileBytes(run.folder / DISPARITY_RESULT_FILE), Bytes(run.store.disparity())) << block;
    EXPECT_EQ(std::filesystem::file_size(run.folder / RESULT_FILE), static_cast<std::uintmax_t>(PLANE_BYTES));
  }
}

TEST(EstimateDisparityTest, RenderedGridOnly) {
  struct Case {
    const char* name;
    int block;
    int covered;  // rows and columns 0 .. covered - 1 are written
  };
  // Only whole blocks are rendered: 256 / 3 = 85 blocks cover 85 * 3 = 255 pixels, while a block
  // larger than 256 does not fit once and covers none.
  const Case cases[] = {{"block 3 keeps row and column 255", 3, 255},
                        {"block 257 runs and keeps both planes", 257, 0},
                        {"block 260 keeps both planes", 260, 0}};
  for (const Case& c : cases) {
    EstimationRun run(test_support::PatchyPair(5));
    ASSERT_TRUE(run.Estimate(c.block).ok()) << c.name;
    for (int r = 0; r < IMAGE_SIDE; ++r) {
      for (int col = 0; col < IMAGE_SIDE; ++col) {
        if (r < c.covered && col < c.covered) continue;
        ASSERT_EQ(PixelAt(run.store.disparity(), r, col), 0xD1) << c.name << " at " << r << ", " << col;
        ASSERT_EQ(PixelAt(run.store.ivr(), r, col), 0x1F) << c.name << " at " << r << ", " << col;
      }
    }
    // The searched grid is rounded up where the rendered one is rounded down, so blocks 257 and
    // 260 still have one cell to search and its 999 must be gone.
    EXPECT_NE(run.disparity[0][0], 999) << c.name << ": the search still ran";
  }
}

TEST(EstimateDisparityTest, LeavesTheImagesAlone) {
  const test_support::StereoPair pair = test_support::PatchyPair(6);
  EstimationRun run(pair);
  const IntMatrix right = run.right;
  const IntMatrix left = run.left;
  ASSERT_TRUE(run.Estimate(16).ok());
  EXPECT_EQ(run.right, right);
  EXPECT_EQ(run.left, left);
  // The images exist twice, as matrices and as planes in the store, and neither form may change.
  EXPECT_TRUE(std::ranges::equal(run.store.right(), pair.right));
  EXPECT_TRUE(std::ranges::equal(run.store.left(), pair.left));
}

TEST(EstimateDisparityTest, SecondRunReplacesBothFiles) {
  EstimationRun run(Uniform100());
  ASSERT_TRUE(run.Estimate(16).ok());
  // Read out now, because the second run writes to the same path.
  const std::vector<std::uint8_t> firstIvr = FileBytes(run.folder / RESULT_FILE);
  const test_support::StereoPair other = test_support::PatchyPair(8);
  // The store and the matrices both have to be replaced: the matrices were converted from the
  // first pair at construction and do not follow the store.
  test_support::LoadPair(other, run.store);
  run.right = MatrixOf(other.right);
  run.left = MatrixOf(other.left);
  ASSERT_TRUE(run.Estimate(8).ok());
  EXPECT_NE(FileBytes(run.folder / RESULT_FILE), firstIvr);
  EXPECT_EQ(FileBytes(run.folder / RESULT_FILE), Bytes(run.store.ivr()));
  EXPECT_EQ(FileBytes(run.folder / DISPARITY_RESULT_FILE), Bytes(run.store.disparity()));
  EXPECT_EQ(run.folder.Entries().size(), 2u);
}

// A result file that cannot be written is reported and skipped; the other file and the planes are
// still complete.
TEST(EstimateDisparityTest, UnwritableResultIsReportedAndSkipped) {
  EstimationRun run(Uniform100());
  // A directory already holding the result's name makes that one write fail while the folder
  // itself stays writable for the other file.
  std::filesystem::create_directory(run.folder / RESULT_FILE);
  const EstimationReport report = run.Estimate(16);
  // Refusal is kept apart from a failed write: here the estimation did run, and only the report's
  // unwritten list tells of the trouble.
  EXPECT_FALSE(report.refused());
  ASSERT_EQ(report.unwritten.size(), 1u);
  EXPECT_EQ(report.unwritten[0].path, run.folder / RESULT_FILE);
  EXPECT_EQ(report.unwritten[0].error, std::errc::is_a_directory);
  EXPECT_EQ(FileBytes(run.folder / DISPARITY_RESULT_FILE), Bytes(run.store.disparity()));
  EXPECT_EQ(PixelAt(run.store.ivr(), 255, 255), 255);
}

TEST(EstimateDisparityTest, MissingOutputFolderReportsBothFilesInWriteOrder) {
  EstimationRun run(Uniform100());
  // This folder is never created, so both writes fail, and the list shows their order: the result
  // file first, then the disparity file.
  const std::filesystem::path missing = run.folder / "missing";
  const EstimationReport report =
      EstimateDisparity(run.right, run.left, run.disparity, IMAGE_SIDE, IMAGE_SIDE, 16, BORDER_WIDTH,
                        SEARCH_RANGE, run.store, missing);
  ASSERT_EQ(report.unwritten.size(), 2u);
  EXPECT_EQ(report.unwritten[0].path, missing / RESULT_FILE);
  EXPECT_EQ(report.unwritten[1].path, missing / DISPARITY_RESULT_FILE);
  // 255 instead of the marker 0xD1 shows that the rendering was completed although neither file
  // could be written.
  EXPECT_EQ(PixelAt(run.store.disparity(), 0, 0), 255);
}

TEST(RunEstimationTest, ConvertsThePlanesAndUsesTheFixedParameters) {
  const test_support::StereoPair pair = test_support::PatchyPair(9);
  EstimationRun expected(pair);
  ASSERT_TRUE(expected.Estimate(16).ok());

  PlaneStore store;
  test_support::LoadPair(pair, store);
  // The same markers as in EstimationRun, since the comparison below spans the whole store and
  // both must start alike.
  std::fill(store.disparity().begin(), store.disparity().end(), 0xD1);
  std::fill(store.ivr().begin(), store.ivr().end(), 0x1F);
  const TemporaryFolder folder;
  ASSERT_TRUE(RunEstimation(store, 16, folder.path()).ok());
  EXPECT_TRUE(std::ranges::equal(store.bytes(), expected.store.bytes()));
  EXPECT_EQ(FileBytes(folder / RESULT_FILE), FileBytes(expected.folder / RESULT_FILE));

  EXPECT_TRUE(RunEstimation(store, 0, folder.path()).refused());
  EXPECT_TRUE(RunEstimation(store, 21, folder.path()).refused());
}

// The forms without files run the same phases: the store ends as after the full run, and nothing is
// written, not even into the working directory, which the full run's relative names would reach.
TEST(RunEstimationTest, InStoreFormsLeaveThePlanesOfTheFullRunAndWriteNothing) {
  const TemporaryFolder workingDir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(workingDir.path());
  for (const int block : {16, 3}) {
    const test_support::StereoPair pair = test_support::PatchyPair(10);
    EstimationRun expected(pair);
    ASSERT_TRUE(expected.Estimate(block).ok()) << block;

    EstimationRun direct(pair);
    EXPECT_TRUE(EstimateDisparityInStore(direct.right, direct.left, direct.disparity, IMAGE_SIDE, IMAGE_SIDE,
                                         block, BORDER_WIDTH, SEARCH_RANGE, direct.store)
                    .ok());
    EXPECT_TRUE(std::ranges::equal(direct.store.bytes(), expected.store.bytes())) << block;
    // Only this form takes the caller's matrix, so its cells can be compared too; the form below
    // is judged by the store alone.
    EXPECT_EQ(direct.disparity, expected.disparity) << block;

    EstimationRun fromPlanes(pair);
    EXPECT_TRUE(RunEstimationInStore(fromPlanes.store, block).ok());
    EXPECT_TRUE(std::ranges::equal(fromPlanes.store.bytes(), expected.store.bytes())) << block;
  }
  EstimationRun refused(Uniform100());
  const Status block21 = RunEstimationInStore(refused.store, 21);
  ASSERT_FALSE(block21.ok());
  EXPECT_EQ(block21.error().code, ErrorCode::kInvalidArgument);
  // The list follows from the overhang limit of 16: 20 gives 13 * 20 = 260 and passes, 23 gives 12
  // * 23 = 276 and fails, and 272 is the largest single block.
  EXPECT_EQ(block21.error().message,
            "block size 21 is not admissible; the admissible sizes are 1-20, 22, 24, 26, 27, 29, 30, 32-34, 37, 38, "
            "43-45, 52-54, 64-68, 86-90, 128-136, 256-272");
  // The call passes rows, then columns, but the message puts the width first, hence 255 x 256 for
  // 256 rows of 255 columns.
  EXPECT_EQ(EstimateDisparityInStore(refused.right, refused.left, refused.disparity, IMAGE_SIDE, IMAGE_SIDE - 1, 16,
                                     BORDER_WIDTH, SEARCH_RANGE, refused.store)
                .error()
                .message,
            "the raw road's run takes 256 x 256 pixels, not 255 x 256");
  EXPECT_FALSE(EstimateDisparityInStore(refused.right, refused.left, refused.disparity, IMAGE_SIDE, IMAGE_SIDE,
                                        0, BORDER_WIDTH, SEARCH_RANGE, refused.store)
                   .ok());
  // The marker has survived all three refused calls on this store.
  EXPECT_EQ(PixelAt(refused.store.ivr(), 0, 0), 0x1F);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(workingDir.Entries().empty());
}

// One scratch through runs of different pairs and block sizes: each run is that of new matrices, and the
// disparities of the last one stay in the scratch.
TEST(RunEstimationTest, AReusedScratchChangesNoRun) {
  struct Case {
    std::uint32_t seed;
    int block;
  };
  // The grids have 86, 16, 256, 86 and 1 cells a side, so the scratch is reused both for larger
  // and for smaller runs than the one before.
  const Case cases[] = {{11, 3}, {12, 16}, {13, 1}, {14, 3}, {15, 260}};
  EstimationScratch scratch;
  for (const Case& c : cases) {
    const test_support::StereoPair pair = test_support::PatchyPair(c.seed);
    EstimationRun expected(pair);
    ASSERT_TRUE(expected.Estimate(c.block).ok()) << c.block;
    EstimationRun reused(pair);
    ASSERT_TRUE(RunEstimationInStore(reused.store, c.block, scratch).ok()) << c.block;
    EXPECT_TRUE(std::ranges::equal(reused.store.bytes(), expected.store.bytes())) << "block " << c.block;
    // The fixture's matrix starts at 999; a new one at 0. Compare over the visited grid.
    const int grid = (IMAGE_SIDE + c.block - 1) / c.block;
    for (int p = 0; p < grid; ++p) {
      for (int q = 0; q < grid; ++q) ASSERT_EQ(scratch.disparity[p][q], expected.disparity[p][q]) << c.block;
    }
  }
}

TEST(PlaneToMatrixTest, BytesAreUnsigned) {
  ImagePlane plane{};
  plane[0] = 255;
  // Index 257 is 1 * 256 + 1, that is row 1, column 1. Read as signed bytes, 128 would arrive as
  // -128 and 255 as -1.
  plane[257] = 128;
  // Deliberately the wrong size: the conversion has to bring the matrix to the image's size
  // itself.
  IntMatrix matrix(3, 3);
  PlaneToMatrix(plane, matrix);
  ASSERT_EQ(matrix.rows(), IMAGE_SIDE);
  ASSERT_EQ(matrix.columns(), IMAGE_SIDE);
  EXPECT_EQ(matrix[0][0], 255);
  EXPECT_EQ(matrix[1][1], 128);
  EXPECT_EQ(matrix[255][255], 0);
}

}  // namespace
}  // namespace vora
