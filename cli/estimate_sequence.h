// SPDX-License-Identifier: Apache-2.0
// vora-cli estimate --block N (--frames K | --sequence) RIGHT LEFT [--out DIR] [--threads T] [--csv FILE]
//
// One run for every frame pair of two sequences (cli/sequence.h), each frame exactly as a single run in
// a new document. RIGHT and LEFT hold the same number of frames K:
//   --frames K   each input holds at least K frames; a longer one gives its first K, with one warning;
//   --sequence   each input is a regular file whose length is a whole number of frames, from 1 up, and
//                both have the same number.
// The frames run on T worker threads (default: one a core); the results do not depend on T.
//
// Outputs: DIR/result.raw and DIR/disparity_result.raw, K planes each in frame order, and with --csv the
// per-frame table (QualityCsv). stdout: the summary of SummaryText, four lines. While frames run, a
// progress line is rewritten in place on stderr and erased at the end, only when stderr is a terminal.
//
// Failures, each one "error: " line: an input that cannot be read, is too short, is no whole number of
// frames, or whose frame count differs from the other's (kExitFileError); a CSV file that is also a result
// file (kExitUsage); an output that cannot be created or written (kExitFileError, one line per file). All
// inputs are checked, and every output is created under a temporary name beside its target, before the
// estimation starts; the outputs replace their targets only once all of them are written whole. Whatever
// fails, no output is changed and no temporary file stays behind.
#pragma once

#include <ostream>

#include "cli/estimate_command.h"

namespace vora::cli {

// Runs the sequence form of the parsed estimate command; returns the exit status.
int RunEstimateSequence(const EstimateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
