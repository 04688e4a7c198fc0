// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate on the real-data road: one pair of images of any size and format.
//
//   vora-cli estimate --block N RIGHT LEFT [--out DIR] [--range S] [--reference right|left] [--size CxR]
//                     [--threads T] [--json] [--disparity-pfm FILE] [--disparity-kitti FILE]
//                     [--gt FILE [--gt-scale K] [--mask FILE] [--error-map FILE.png]]
//                     [--disparity-colour FILE.png [--colour-map kitti|turbo|jet|grey] [--colour-range LO:HI]]
//
// RIGHT and LEFT are read by imageio/ (PNG, JPEG, PGM/PPM, or raw 8-bit grey of --size, default 256 x
// 256, with the raw road's rules and warnings for short and long files) into a store of their size, and
// EstimateStereo runs with the block size, the range (default 32), the reference side (default right)
// and the threads (default one a core). The results:
//   DIR/result.EXT            the reconstructed view (of the reference side)
//   DIR/disparity_result.EXT  the rendered disparity map (grey level d x 255 / (2S) + 128)
// with EXT the right input's kind: raw for raw input (the bare planes, as on the raw road), png for PNG
// and JPEG input (never a lossy output), pgm for PGM and PPM input; and the files of the output options.
//
// stdout, on success: one line, the PSNR of the reference image against the reconstruction ("%.5f",
// "inf", or "n/a" for an image of fewer than 2 rows or columns, with a warning on stderr), then with
// --gt the measures table of cli/measures_output.h (the estimate's per-pixel disparities judged as
// vora-cli eval judges a file); or with --json one JSON object instead (EstimateJson).
//
// Failures, one "error: " line each, nothing on stdout, and no output changed:
//   kExitFileError  an input that cannot be read or decoded (the line names it; warnings may come
//                   before it), an output that cannot be created, written or renamed (one line a file);
//   kExitUsage      images of different sizes (the line names both), a block size or range the size
//                   does not take, a ground truth whose size does not fit (cli/ground_truth.h), two
//                   outputs of one name or an output that is an input.
// Everything is read and checked, and every output created beside its target under a temporary name,
// before the estimation starts; the outputs replace their targets only once all are written whole.
#pragma once

#include <filesystem>
#include <ostream>

#include "cli/estimate_command.h"

namespace vora::cli {

// True when both inputs are raw files by their content, or cannot be read (a file that does not exist
// has no format, and the raw road reports it with its own message). A pipe or a device is raw: its first
// bytes cannot be looked at without taking them from the reader that follows.
bool IsRawPair(const std::filesystem::path& right, const std::filesystem::path& left);

// Runs the real-data road of the parsed estimate command; returns the exit status.
int RunEstimatePair(const EstimateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
