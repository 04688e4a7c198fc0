// SPDX-License-Identifier: Apache-2.0
// vora-cli synthesize: intermediate views of a stereo pair (imaging/synthesis.h).
//
//   vora-cli synthesize RIGHT LEFT (--position T [--position T ...] | --views N) [--out DIR]
//                       [--disparity-right FILE] [--disparity-left FILE]
//                       [--block N] [--range S] [--method block|sgm] [--preset fast|accurate] [matcher
//                       options] [--size CxR] [--threads T]
//                       [--no-fill] [--hole-value V] [--edge-band K] [--depth-jump J]
//                       [--original FILE | --originals PATTERN] [--holes FILE.png] [--json]
//
// RIGHT and LEFT are read in their own colour (imageio's ReadViewImage: colour views give colour views,
// grey ones grey). The disparities of both views are estimated from their grey (EstimateViewDisparities:
// the block method with block N, default 8, and range S, default 32, or the per-pixel matcher with the
// options of cli/matching_options.h, each run within --memory-limit), unless given: --disparity-right and
// --disparity-left (PFM or KITTI PNG, in each view's own convention) replace the estimation, and
// either alone makes only that view warp.
//
// Outputs, all in DIR (default the current folder):
//   --position T   view_tT.EXT for each T from 0 (the right camera) to 1 (the left one); T written with
//                  at least 2 and at most 6 decimals (0.5 -> "0.50", 1/3 -> "0.333333"); EXT the right
//                  input's kind (png for PNG and JPEG, ppm/pgm for PGM/PPM, raw for raw grey)
//   --views N      N >= 2 evenly spaced positions i / (N - 1): frame_0000.png ... as PNG, and views.y4m,
//                  the frames as one Y4M video (imageio/y4m_writer.h)
//   --holes FILE   the hole mask of the one position (255 a hole) as a grey PNG
// stdout: a table, one row per position: position, holes, PSNR over all pixels, PSNR over the
// non-hole pixels, SSIM (imaging/view_measures.h; "n/a" without an original), the view's file; or with
// --json one object. --original FILE is the real view at the one position; --originals PATTERN names
// one per position, "{t}" in it replaced by the position as in the file names ("0.50") and "{i}" by its
// index from 0.
//
// Failures, one "error: " line, nothing written:
//   kExitUsage      a position outside 0 to 1 or not a number, --views below 2, --holes or --original
//                   with more than one position, a pattern without {t} or {i}, views of two sizes, a
//                   disparity map or an original whose size is not the views', estimation options with
//                   given disparities (or the matcher's refusals, as for estimate), two outputs of one name or an output that is an input;
//   kExitFileError  an input that cannot be read, an output that cannot be written.
// Everything is read and checked, and every output created beside its target, before the work; the
// outputs replace their targets only once all are written whole (WriteAll, cli/command_io.h).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/matching_options.h"
#include "imageio/read_image.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

struct SynthesizeOptions {
  std::filesystem::path right;
  std::filesystem::path left;
  std::filesystem::path outputDir = ".";
  std::vector<std::string> positions;  // as typed; checked when run
  int views = 0;                       // 0: none
  std::filesystem::path disparityRight;
  std::filesystem::path disparityLeft;
  std::optional<int> block;
  std::optional<int> range;
  MatchingChoice matching;  // --method, --preset and the matcher's other options
  imageio::ReadOptions rawSize;
  int threads = 0;
  bool noFill = false;
  int holeValue = 0;
  int edgeBand = 0;
  double depthJump = 1.0;
  std::filesystem::path original;
  std::string originals;
  std::filesystem::path holes;
  bool json = false;
};

CLI::App* AddSynthesizeCommand(CLI::App& app, SynthesizeOptions& options);

int RunSynthesize(const SynthesizeOptions& options, std::ostream& out, std::ostream& err);

// The position as the file names and {t} write it: at least 2 and at most 6 decimals, the fewest that
// give it back to within 5e-7. Examples: 0 -> "0.00", 0.5 -> "0.50", 0.125 -> "0.125", 1/3 -> "0.333333".
std::string PositionText(double position);

}  // namespace vora::cli
