#include "cli/estimate_command.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_io.h"
#include "cli/estimate_sequence.h"
#include "cli/exit_code.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"

namespace vora::cli {
namespace {

// Decimal digits with an optional minus sign, nothing else. CLI11's own integer conversion reads
// "010" as octal 8 and "0x10" as 16, which is not what anyone typing a block size means, so the
// transform below hands it the value in canonical decimal.
std::optional<int> ParseDecimal(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string CheckBlockSize(std::string& text) {
  const std::optional<int> value = ParseDecimal(text);
  if (!value) return "'" + text + "' is not a whole number";
  if (!IsAdmissibleBlockSize(*value)) {
    return "block size " + std::to_string(*value) + " is not admissible; the admissible sizes are " +
           AdmissibleBlockSizesText();
  }
  text = std::to_string(*value);
  return {};
}

// A frame or thread count: decimal, at least 1.
CLI::Validator CountCheck(const std::string& what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        const std::optional<int> value = ParseDecimal(text);
        if (!value) return "'" + text + "' is not a whole number";
        if (*value < 1) return std::to_string(*value) + " is not a " + what + ": give a whole number from 1";
        text = std::to_string(*value);
        return {};
      },
      "");
}

}  // namespace

CLI::App* AddEstimateCommand(CLI::App& app, EstimateOptions& options) {
  CLI::App* command = app.add_subcommand(
      "estimate", std::string("Estimate the block disparities of a stereo pair and reconstruct the view; writes ") +
                      RESULT_FILE + " and " + DISPARITY_RESULT_FILE + " and prints the PSNR of RIGHT against the "
                      "reconstruction");
  command->add_option("--block", options.blockSize, "Block size in pixels (" + AdmissibleBlockSizesText() + ")")
      ->required()
      ->type_name("N")
      ->transform(CLI::Validator(CheckBlockSize, ""));
  command->add_option("RIGHT", options.right,
                      "Right image: raw, 256x256, 8-bit grey (65536 bytes); a sequence of them with --frames or "
                      "--sequence")
      ->required();
  command->add_option("LEFT", options.left, "Left image: raw, 256x256, 8-bit grey (65536 bytes); likewise")
      ->required();
  command->add_option("--out", options.outputDir, "Existing folder for the result files")
      ->type_name("DIR")
      ->capture_default_str();

  CLI::Option* frames =
      command
          ->add_option("--frames", options.frames,
                       "RIGHT and LEFT are sequences of K frames (K x 65536 bytes); estimate every frame pair")
          ->type_name("K")
          ->transform(CountCheck("frame count"));
  CLI::Option* sequence = command->add_flag(
      "--sequence", options.sequence,
      "RIGHT and LEFT are sequences of equal length, a whole number of 65536-byte frames each");
  frames->excludes(sequence);
  CLI::Option* threads =
      command->add_option("--threads", options.threads, "Sequences: worker threads (default: one a core)")
          ->type_name("T")
          ->transform(CountCheck("thread count"));
  CLI::Option* csv =
      command->add_option("--csv", options.csv, "Sequences: write the PSNR of every frame to FILE as CSV")
          ->type_name("FILE");
  command->callback([frames, sequence, threads, csv] {
    if (frames->count() == 0 && sequence->count() == 0) {
      for (const CLI::Option* option : {threads, csv}) {
        if (option->count() > 0) {
          throw CLI::ValidationError(option->get_name() +
                                     " is for sequences: give --frames K or --sequence too");
        }
      }
    }
  });
  return command;
}

int RunEstimate(const EstimateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.SequenceMode()) return RunEstimateSequence(options, out, err);
  // A quarter of a megabyte: on the heap, not the stack.
  const auto store = std::make_unique<PlaneStore>();
  if (!ReadInputImage(options.right, store->right(), err) || !ReadInputImage(options.left, store->left(), err)) {
    return kExitFileError;
  }
  const EstimationReport report = RunEstimation(*store, options.blockSize, options.outputDir);
  if (report.refused) {
    // The option check admits only sizes the estimation takes; this guards against the two drifting apart.
    err << "error: the estimation refused block size " << options.blockSize << '\n';
    return kExitUsage;
  }
  for (const FileFailure& failure : report.unwritten) {
    err << "error: cannot write " << failure.path.string() << ": " << failure.error.message() << '\n';
  }
  if (!report.ok()) return kExitFileError;
  return WriteResultLine(out, err, FormatPsnrValue(ComputePsnr(store->right(), store->ivr())));
}

}  // namespace vora::cli
