// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate --block N RIGHT.raw LEFT.raw [--out DIR]
// vora-cli estimate --block N RIGHT LEFT [--out DIR] [--range S] [--reference right|left] [--size CxR]
//                   [--threads T] [--json] [--disparity-pfm FILE] [--disparity-kitti FILE] [ground truth,
//                   colour and point-cloud options] [--min-disparity N] [--memory-limit SIZE]
// vora-cli estimate (--method sgm | --preset fast|accurate) RIGHT LEFT [the options above but --block]
//                   [the matcher's options: cli/matching_options.h]
// vora-cli estimate --block N (--frames K | --sequence) RIGHT LEFT [--out DIR] [--threads T] [--csv FILE]
//
// One estimation run as the desktop program makes it: a new, all-zero plane store, RIGHT and LEFT
// read into its right and left planes, then RunEstimation with block size N, which writes
// result.raw and disparity_result.raw into DIR (default: the current directory). stdout gets one
// line, the PSNR of the right image against the reconstructed view ("%.5f", or "inf").
//
// Nothing is written unless N is admissible and both inputs could be read. A result file that cannot
// be written is named on stderr with the reason, and the run exits with kExitFileError.
//
// That is the raw road, taken when both inputs are raw files (or cannot be read at all) and no option of
// the real-data road is given (--range, --reference, --size, --json, any output or ground-truth
// option): its files, lines and exit statuses are fixed byte for byte, and its tests hold them. Anything
// else is the real-data road of estimate_pair.h. --threads on the raw road is a usage error: one
// 256 x 256 pair runs on one thread.
//
// With --frames or --sequence, RIGHT and LEFT are sequences (cli/sequence.h) and the run is that of
// estimate_sequence.h. --csv belongs to that form only, the real-data options never do: a usage error.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "cli/ground_truth.h"
#include "cli/matching_options.h"
#include "cli/point_cloud_options.h"
#include "imageio/read_image.h"
#include "imaging/matching.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

// The disparity map in colour.
struct ColourOptions {
  std::filesystem::path file;             // --disparity-colour FILE.png; empty for none
  std::string map = "kitti";              // --colour-map kitti|turbo|jet|grey
  std::optional<std::pair<double, double>> range;  // --colour-range LO:HI, LO < HI
};

struct EstimateOptions {
  int blockSize = 0;
  std::filesystem::path right;
  std::filesystem::path left;
  std::filesystem::path outputDir = ".";
  // Sequences: --frames K (K >= 1) or --sequence (K from the files' lengths), never both.
  int frames = 0;
  bool sequence = false;
  int threads = kThreadsOnePerCore;
  std::filesystem::path csv;  // the per-frame table; empty for none
  bool SequenceMode() const { return frames > 0 || sequence; }

  // The real-data road. Each std::optional is set only when its option was given.
  std::optional<int> range;            // --range S, 1..1024 (and at most the columns, checked later)
  std::optional<bool> leftReference;   // --reference right|left
  imageio::ReadOptions rawSize;        // --size CxR: the size of raw inputs (default 256 x 256)
  bool json = false;                   // --json: one JSON object on stdout instead of the PSNR line
  std::filesystem::path disparityPfm;    // --disparity-pfm FILE
  std::filesystem::path disparityKitti;  // --disparity-kitti FILE
  GroundTruthOptions groundTruth;        // --gt, --gt-scale, --mask, --error-map
  ColourOptions colour;                  // --disparity-colour, --colour-map, --colour-range
  PointCloudOptions pointCloud;          // --ply with --calib or --focal/--baseline/...
  MatchingChoice matching;               // --method, --preset, --cost, ... (cli/matching_options.h)
  // The first option of the real-data road that was given, set by parsing; empty for none. --threads
  // is none: it changes no result.
  std::string realDataOption;
};

// Adds the "estimate" subcommand to `app`; parsing fills `options`. The block size is checked while
// parsing: decimal digits with an optional minus sign ("016" is 16), from 1, and admissible for
// sequences; it is required for the block method and refused for the per-pixel one; the usage error lists the admissible sizes of the raw road. Which sizes an image of
// another size or range takes is known only once the images are read (RunEstimate checks it then).
// --frames and --threads take whole decimal numbers from 1; --range one from 1 to 1024; --size CxR
// two, within the image limits; --gt-scale a number above 0; --colour-range LO:HI with LO < HI.
CLI::App* AddEstimateCommand(CLI::App& app, EstimateOptions& options);

// Runs the parsed command; returns the exit status.
int RunEstimate(const EstimateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
