// SPDX-License-Identifier: Apache-2.0
// vora-cli psnr REFERENCE.raw MEASURED.raw
//
// Prints one line on stdout: the PSNR of MEASURED against REFERENCE as ComputePsnr gives it, "%.5f"
// ("42.11021" for images that differ by 2 everywhere), or "inf" for images that match. Both files are
// read as the estimate command reads its inputs, into all-zero images.
#pragma once

#include <filesystem>
#include <ostream>

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

struct PsnrOptions {
  std::filesystem::path reference;
  std::filesystem::path measured;
};

// Adds the "psnr" subcommand to `app`; parsing fills `options`.
CLI::App* AddPsnrCommand(CLI::App& app, PsnrOptions& options);

// Runs the parsed command; returns the exit status.
int RunPsnr(const PsnrOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vora::cli
