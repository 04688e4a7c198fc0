// vora-cli estimate --block N RIGHT.raw LEFT.raw [--out DIR]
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
// With --frames or --sequence, RIGHT and LEFT are sequences (cli/sequence.h) and the run is that of
// estimate_sequence.h. --threads and --csv belong to that form only: a usage error without it.
#pragma once

#include <filesystem>
#include <ostream>

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

struct EstimateOptions {
  int blockSize = 0;
  std::filesystem::path right;
  std::filesystem::path left;
  std::filesystem::path outputDir = ".";
  // Sequences: --frames K (K >= 1) or --sequence (K from the files' lengths), never both.
  int frames = 0;
  bool sequence = false;
  int threads = 0;            // 0: one for each core
  std::filesystem::path csv;  // the per-frame table; empty for none
  bool SequenceMode() const { return frames > 0 || sequence; }
};

// Adds the "estimate" subcommand to `app`; parsing fills `options`. The block size is checked while
// parsing: decimal digits with an optional minus sign ("016" is 16), and admissible; the usage error
// lists the admissible sizes. --frames and --threads take whole decimal numbers from 1.
CLI::App* AddEstimateCommand(CLI::App& app, EstimateOptions& options);

// Runs the parsed command; returns the exit status.
int RunEstimate(const EstimateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
