// SPDX-License-Identifier: Apache-2.0
// The raw road's result files: the two planes of a run, under fixed names, in an output folder.
//
// RESULT_FILE holds the ivr plane (the reconstructed view) and DISPARITY_RESULT_FILE the rendered
// disparity plane, each a raw image file (imageio/raw_file.h): the whole plane's 65536 bytes, whatever
// part of it the run rendered. They are written in that order, each beside its target and renamed into
// place, so a file is replaced whole or not at all; a file that cannot be written is skipped and
// reported, and the other is still written.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include "imaging/int_matrix.h"
#include "imaging/plane.h"
#include "imaging/result.h"

namespace vora {

inline constexpr const char* RESULT_FILE = "result.raw";
inline constexpr const char* DISPARITY_RESULT_FILE = "disparity_result.raw";

struct FileFailure {
  std::filesystem::path path;
  std::error_code error;
};

struct EstimationReport {
  Status run;                          // refused: parameters outside the admissible ones, nothing touched
  std::vector<FileFailure> unwritten;  // result files that could not be written, in write order
  bool refused() const { return !run.ok(); }
  bool ok() const { return run.ok() && unwritten.empty(); }
};

// Writes store.ivr() to outputDir / RESULT_FILE, then store.disparity() to outputDir /
// DISPARITY_RESULT_FILE; returns the files that could not be written, in that order (errors as
// WriteRawImage gives them).
std::vector<FileFailure> WriteResultFiles(const PlaneStore& store, const std::filesystem::path& outputDir);

// EstimateDisparityInStore (imaging/estimation.h), then, unless it refused, WriteResultFiles: the whole
// run of the desktop's analysis command. A refused run creates no file. Example: two uniform images with
// block 16 give a disparity plane of 255 throughout, and both files.
EstimationReport EstimateDisparity(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity,
                                   int rows, int columns, int blockSize, int border, int range,
                                   PlaneStore& store, const std::filesystem::path& outputDir);

// RunEstimationInStore (imaging/estimation.h), then, unless it refused, WriteResultFiles.
EstimationReport RunEstimation(PlaneStore& store, int blockSize, const std::filesystem::path& outputDir);

}  // namespace vora
