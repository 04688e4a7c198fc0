// SPDX-License-Identifier: Apache-2.0
// One estimation of the real-data road: the pair and its parameters, the four images the engine made,
// the block and per-pixel disparities, the PSNR and how long the run took. RunStereo makes it (and blocks
// for the run's length: the worker calls it off the user-interface thread); a document keeps it until the
// next run replaces it. This is the one place where the desktop program calls the engine for it.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/readout.h"
#include "imaging/colour_map.h"
#include "imaging/image.h"
#include "imaging/image_store.h"
#include "imaging/int_matrix.h"
#include "imaging/matching.h"
#include "imaging/run_control.h"

// What the user chose: the two images, read, and the run's parameters.
struct PairChoice {
  QString rightPath, leftPath;
  // The images: in `store`'s right and left planes when they were read together, else in right and left.
  std::unique_ptr<vora::ImageStore> store;
  vora::GreyImage right, left;
  int blockSize = 16;
  int range = vora::kDefaultSearchRange;
  bool leftReference = false;
  // The matcher: method, cost and checks (imaging/matching.h); its block size, range and reference are
  // the members above. The default is the block method on grey levels.
  vora::StereoOptions matcher{};
};

// Empty when the engine takes these parameters for an image of rows x columns; else why not, in the
// program's words: the range, then the matcher's options (MatchingProblemText), then the block size.
QString StereoParameterProblem(int rows, int columns, int blockSize, int range, bool leftReference,
                               const vora::StereoOptions& matcher = {});
// The refusal of the matcher's options on an image of rows x columns, naming the option as the command
// line does and what it takes: "惩罚 P2 4 小于 P1 8：P2 (--p2) 须不小于 P1 (--p1)。".
QString MatchingProblemText(const vora::MatchingProblem& problem, int rows, int columns,
                            const vora::StereoOptions& options);
// Empty when a run of these options on rows x columns fits `limit` bytes (vora::CheckMemoryLimit); else
// the refusal with the figures. Precondition: StereoParameterProblem accepts the options.
QString MemoryLimitProblem(int rows, int columns, const vora::StereoOptions& options, std::uint64_t limit);

struct StereoRun {
  QString rightPath, leftPath;
  int blockSize = 0;
  int range = 0;
  bool leftReference = false;
  vora::MatchMethod method = vora::MatchMethod::kBlock;
  std::int64_t invalidPixels = 0;           // pixels without a disparity (the colouring's invalid colour)
  std::int64_t psnrExcludedPixels = 0;      // those of them the PSNR left out (not the last row or column)
  std::unique_ptr<vora::ImageStore> store;  // right, left, disparity (rendered), ivr
  vora::IntMatrix blocks;                   // the block disparities
  vora::DisparityImage disparity;           // each pixel its block's disparity
  std::optional<float> psnr;
  double seconds = 0;                       // the estimation's wall-clock time
  QString error;                            // the run failed: why (nothing else is set)
  bool cancelled = false;                   // the run was stopped (nothing else is set)

  int rows() const { return disparity.rows; }
  int columns() const { return disparity.columns; }
  // Plane `which` of the store (0 right, 1 left, 2 disparity, 3 ivr), rows() x columns() bytes.
  const std::uint8_t* plane(int which) const;
};

// The line under the colour bar: the run's parameters, time and PSNR.
QString RunSummaryText(const StereoRun& run);
// The legend's line under it, for a run that can leave pixels without a disparity (any method but block,
// or a block run that left some): their colour under `map` and their count (msg::InvalidLegendText);
// empty for others.
QString RunHolesText(const StereoRun& run, vora::ColourMap map);

// The block of pixel (x, y) in the run's block grid and its disparity.
BlockReadout RunBlockAt(const StereoRun& run, int x, int y);

// Runs the estimation on the chosen pair with all cores. With a control the run reports its block rows
// and stops when asked: the result is then marked cancelled and holds nothing else.
std::shared_ptr<const StereoRun> RunStereo(PairChoice choice, vora::RunControl* control = nullptr);
