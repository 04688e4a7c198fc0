// SPDX-License-Identifier: Apache-2.0
// vora-cli eval --gt FILE ESTIMATE [--gt-scale K] [--mask FILE] [--error-map FILE.png] [--json]
//
// Judges any disparity map against a ground truth with the measures of imaging/evaluate.h, so that
// other methods' results are judged by the same tool. ESTIMATE is a PFM (NaN or infinity: no value) or
// a KITTI 16-bit PNG (0: no value, else value / 256); the ground-truth options are those of
// cli/ground_truth.h.
//
// stdout gets the measures table (cli/measures_output.h), or with --json one object:
//   {"estimate": "e.pfm", "ground_truth": "gt.pfm", "mask": "mask.png" or null, "enlargement": 1,
//    "files": {"error_map": "err.png"}, "measures": {"all": {...}, "nonocc": {...}}}
// Every bad input gets one "error: " line; exit 1 for a file that cannot be read or written, 2 for a
// usage error (a ground truth that does not fit the estimate's size included). Nothing is written and
// nothing printed on stdout unless every input was read and fits.
#pragma once

#include <filesystem>
#include <ostream>

#include "cli/ground_truth.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

struct EvalOptions {
  std::filesystem::path estimate;
  GroundTruthOptions groundTruth;
  bool json = false;
};

// Adds the "eval" subcommand to `app`; parsing fills `options`.
CLI::App* AddEvalCommand(CLI::App& app, EvalOptions& options);

// Runs the parsed command; returns the exit status.
int RunEval(const EvalOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
