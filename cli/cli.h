// SPDX-License-Identifier: Apache-2.0
// vora-cli: the command-line front end of the imaging library.
//
//   vora-cli estimate --block N RIGHT.raw LEFT.raw [--out DIR]
//   vora-cli estimate --block N RIGHT LEFT [--out DIR] [real-data options: cli/estimate_pair.h]
//   vora-cli psnr REFERENCE.raw MEASURED.raw
//   vora-cli --help | --version
//
// stdout carries only the result (one line: a PSNR with five decimals, or "inf"; or a JSON object, or
// the PSNR line and a measures table, when the command is asked for them); every diagnostic is
// one line on stderr starting "vora-cli: error: " or "vora-cli: warning: " (cli/diagnostics.h). The
// exit status is an ExitCode.
#pragma once

#include <ostream>

namespace vora::cli {

// Parses the command line and runs the chosen command, writing its result to `out` and its
// diagnostics to `err`. Never throws; returns the exit status (ExitCode). Example:
//   RunCli(argc, argv, std::cout, std::cerr)  with  psnr a.raw a.raw  prints "inf" and returns 0.
int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
