// SPDX-License-Identifier: Apache-2.0
// Judging a disparity map against a ground truth: the options, the files and the outputs that
// `vora-cli eval` and `vora-cli estimate --gt` share.
//
//   --gt FILE        PFM (NaN or infinity unknown, 0 a valid value), KITTI 16-bit PNG (0 unknown, else
//                    value / 256), or an 8-bit grey PNG/PGM with --gt-scale (value / K, 0 unknown)
//   --gt-scale K     K > 0; required for an 8-bit ground truth and refused for any other
//   --mask FILE      8-bit grey PNG/PGM at the ground truth's size: 255 not occluded, 128 occluded,
//                    0 no ground truth (any other value is refused)
//   --error-map FILE.png   the error map (imaging/colour_map.h) as an RGB PNG
//
// A command uses them in three steps, so that every bad input is found before anything is written:
//   1. AddGroundTruthOptions when it declares its options;
//   2. ReadGroundTruth once its estimate is known, then CheckGroundTruthSize against the estimate's size;
//   3. JudgeEstimate: the measures (printed with cli/measures_output.h) and the error map's PNG bytes,
//      which the command writes with its other outputs (or alone, with WriteWholeFile).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "imaging/evaluate.h"
#include "imaging/image.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vora::cli {

struct GroundTruthOptions {
  std::filesystem::path file;      // --gt FILE; empty for none
  std::optional<double> scale;     // --gt-scale K, K > 0: an 8-bit ground truth holds d x K
  std::filesystem::path mask;      // --mask FILE (255 not occluded, 128 occluded, 0 no ground truth)
  std::filesystem::path errorMap;  // --error-map FILE.png
};

// Adds --gt, --gt-scale, --mask and --error-map to `command`; --gt-scale, --mask and --error-map need
// --gt. --gt-scale takes a positive number ("--gt-scale: 0 is not a scale: give a positive number"),
// --error-map a name ending in ".png". Returns the --gt option, so that a command can make it required.
CLI::Option* AddGroundTruthOptions(CLI::App& command, GroundTruthOptions& options);

struct GroundTruth {
  DisparityImage truth;         // NaN where unknown
  std::optional<GreyImage> mask;
};

// Reads a disparity map to be judged: a PFM (NaN or infinity: no value) or a KITTI 16-bit PNG (0: no
// value, else value / 256). Anything else, or a file that cannot be read: one "error: " line naming the
// file and std::nullopt (kExitFileError).
std::optional<DisparityImage> ReadDisparityFile(const std::filesystem::path& path, std::ostream& err);

// Reads --gt and --mask. On failure, one "error: " line naming the file and the reason, and the exit
// status in `exitCode`: kExitFileError for a file that cannot be read or is no ground truth or mask,
// kExitUsage for an 8-bit ground truth without --gt-scale or --gt-scale with a ground truth that is not
// 8-bit, and for a mask whose size is not the ground truth's.
struct GroundTruthReading {
  std::optional<GroundTruth> groundTruth;
  int exitCode = 0;
};
GroundTruthReading ReadGroundTruth(const GroundTruthOptions& options, std::ostream& err);

// True when the ground truth fits an estimate of rows x columns (its size, or exactly 2 or 4 times it);
// otherwise one "error: " line that names both sizes, and the command exits with kExitUsage.
bool CheckGroundTruthSize(const GroundTruth& groundTruth, int rows, int columns, std::ostream& err);

struct Judgement {
  Measures measures;
  std::vector<std::uint8_t> errorMapPng;  // empty without --error-map
};

// The measures of `estimate` and, with --error-map, the error map encoded as PNG. Precondition:
// CheckGroundTruthSize passed. Throws std::runtime_error only when the PNG encoder fails.
Judgement JudgeEstimate(const GroundTruthOptions& options, const DisparityImage& estimate,
                        const GroundTruth& groundTruth);

}  // namespace vora::cli
