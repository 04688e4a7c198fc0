// SPDX-License-Identifier: Apache-2.0
#include "cli/eval_command.h"

#include <CLI/CLI.hpp>

#include <nlohmann/json.hpp>

#include "cli/command_io.h"
#include "cli/exit_code.h"
#include "cli/measures_output.h"
#include "imageio/pending_file.h"

namespace vora::cli {

// Judges one disparity map file against a ground truth and reports the measures. AddEvalCommand
// binds the command line to an EvalOptions, which must outlive the parsing because CLI11 writes
// into it by reference; RunEval then reads it. The run goes from the estimate to the ground truth,
// the size check and the judgement, each step returning its exit status on failure. The error map
// is written before anything is printed, so a run that cannot write it prints no measures.
CLI::App* AddEvalCommand(CLI::App& app, EvalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "eval", "Judge a disparity map (PFM or KITTI 16-bit PNG) against a ground truth: the Middlebury and KITTI "
              "measures, optionally the error map");
  command->add_option("ESTIMATE", options.estimate, "The disparity map: PFM or KITTI 16-bit PNG")->required();
  AddGroundTruthOptions(*command, options.groundTruth)->required();
  command->add_flag("--json", options.json, "Print one JSON object instead of the table");
  return command;
}

int RunEval(const EvalOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<DisparityImage> estimate = ReadDisparityFile(options.estimate, err);
  if (!estimate) return kExitFileError;
  const GroundTruthReading reading = ReadGroundTruth(options.groundTruth, err);
  if (!reading.groundTruth) return reading.exitCode;
  const GroundTruth& groundTruth = *reading.groundTruth;
  if (!CheckGroundTruthSize(groundTruth, estimate->rows, estimate->columns, err)) return kExitUsage;

  const Judgement judgement = JudgeEstimate(options.groundTruth, *estimate, groundTruth);
  if (!options.groundTruth.errorMap.empty() &&
      !WriteWholeFile(options.groundTruth.errorMap, judgement.errorMapPng, err)) {
    return kExitFileError;
  }
  if (!options.json) return WriteResultText(out, err, MeasuresTable(judgement.measures));

  nlohmann::ordered_json object;
  object["estimate"] = options.estimate.string();
  object["ground_truth"] = options.groundTruth.file.string();
  // Both arms are spelled as ordered_json because the conditional needs one type; without a mask
  // the key is still there, as null.
  object["mask"] = options.groundTruth.mask.empty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(options.groundTruth.mask.string());
  object["enlargement"] =
      EnlargementFactor(estimate->rows, estimate->columns, groundTruth.truth.rows, groundTruth.truth.columns);
  // Starts as an explicit object because a default json value is null: without an error map this
  // prints as {}.
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  if (!options.groundTruth.errorMap.empty()) files["error_map"] = options.groundTruth.errorMap.string();
  object["files"] = std::move(files);
  object["measures"] = MeasuresJson(judgement.measures);
  // A path need not be valid UTF-8, and dump throws on such bytes by default; with replace they
  // come out as U+FFFD.
  return WriteResultText(out, err,
                         object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace vora::cli
