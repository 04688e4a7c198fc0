// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/estimate_command.h"
#include "cli/eval_command.h"
#include "cli/exit_code.h"
#include "cli/psnr_command.h"
#include "cli/synthesize_command.h"

namespace vora::cli {
namespace {

constexpr const char* kCommands = "estimate, psnr, eval or synthesize";

int Dispatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Block-matching disparity estimation and view reconstruction: 256x256 8-bit grey raw images, "
               "and PNG, JPEG, PGM/PPM or raw images of any size.",
               "vora-cli"};
  app.set_version_flag("--version", std::string("vora-cli ") + VORA_VERSION + "\n" + VORA_COPYRIGHT + "\n" +
                                        VORA_LICENSE_NOTICE);
  app.footer("Exit status: 0 success, 1 a file cannot be read or written, 2 a usage error.");
  // At most one, so that an unknown word is reported as such; none at all is caught below.
  app.require_subcommand(0, 1);

  EstimateOptions estimate;
  const CLI::App* estimateCommand = AddEstimateCommand(app, estimate);
  PsnrOptions psnr;
  const CLI::App* psnrCommand = AddPsnrCommand(app, psnr);
  EvalOptions eval;
  const CLI::App* evalCommand = AddEvalCommand(app, eval);
  SynthesizeOptions synthesize;
  const CLI::App* synthesizeCommand = AddSynthesizeCommand(app, synthesize);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    const int code = app.exit(e, out, err);
    if (!out.flush()) {
      err << kErrorPrefix << "cannot write to standard output\n";
      return kExitFileError;
    }
    return code;
  } catch (const CLI::ParseError& e) {
    // A misspelt option leaves the one meant missing; CLI11 checks requirements first and would report
    // only that ("--block is required" for --blok), or, where nothing is missing, every word it did not
    // expect, the option's value first.
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr ||
        dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      for (const CLI::App* command : app.get_subcommands()) {
        for (const std::string& word : command->remaining()) {
          if (word.size() > 1 && word[0] == '-') {
            err << kErrorPrefix << "unknown option " << word << " (see vora-cli " << command->get_name()
                << " --help)\n";
            return kExitUsage;
          }
        }
      }
      // Words before any command, or no command at all: a misspelt command, or an option vora-cli itself
      // lacks. CLI11 would list every word it did not take, last first.
      const std::vector<std::string> extras = app.remaining();
      for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (std::find(extras.begin(), extras.end(), word) == extras.end()) continue;
        if (word.size() > 1 && word[0] == '-') {
          err << kErrorPrefix << "unknown option " << word << " (see vora-cli --help)\n";
          return kExitUsage;
        }
        if (app.get_subcommands().empty()) {
          err << kErrorPrefix << "unknown command " << word << ": give " << kCommands << " (see vora-cli --help)\n";
          return kExitUsage;
        }
        break;
      }
    }
    err << kErrorPrefix << e.what() << " (see vora-cli --help)\n";
    return kExitUsage;
  }
  if (estimateCommand->parsed()) return RunEstimate(estimate, out, err);
  if (psnrCommand->parsed()) return RunPsnr(psnr, out, err);
  if (evalCommand->parsed()) return RunEval(eval, out, err);
  if (synthesizeCommand->parsed()) return RunSynthesize(synthesize, out, err);
  err << kErrorPrefix << "a command is required: " << kCommands << " (see vora-cli --help)\n";
  return kExitUsage;
}

}  // namespace

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
  try {
    return Dispatch(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    err << kErrorPrefix << "not enough memory for the run: it needs more than the system gives this process\n";
    return kExitFileError;
  } catch (const std::exception& e) {
    err << kErrorPrefix << e.what() << '\n';
    return kExitFileError;
  }
}

}  // namespace vora::cli
