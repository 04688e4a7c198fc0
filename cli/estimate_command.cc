// SPDX-License-Identifier: Apache-2.0
#include "cli/estimate_command.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_io.h"
#include "cli/diagnostics.h"
#include "cli/estimate_pair.h"
#include "cli/estimate_sequence.h"
#include "cli/exit_code.h"
#include "cli/number_check.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/image.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"
#include "imaging/stereo.h"

namespace vora::cli {
namespace {

// Turns the arguments of the estimate subcommand into one EstimateOptions object and then runs
// what they ask for. AddEstimateCommand binds the options to fields of that object; once parsing
// is done, its callback derives matching.rawRoadProblem and realDataOption from what was given.
// RunEstimate reads these two, the sequence fields and the kind of the input files to choose
// between sequences, the real-data road and the raw road, so parsing must have finished first. The
// check helpers return an empty string to accept a text and the message to refuse it, as CLI11
// expects.
std::string NotAdmissible(int blockSize) {
  return "block size " + std::to_string(blockSize) + " is not admissible; the admissible sizes are " +
         AdmissibleBlockSizesText();
}

// Which sizes fit depends on the road, known after parsing, and so does the list a refusal gives: a
// size below 1 too is refused there.
std::string CheckBlockSize(std::string& text) {
  const std::optional<int> value = ParseDecimal(text);
  if (!value) return "'" + text + "' is not a whole number";
  // CLI11 converts the text as it is left here, so "016" is stored from "16" and means sixteen.
  text = std::to_string(*value);
  return {};
}

// A frame or thread count: decimal, at least 1.
CLI::Validator CountCheck(const std::string& what) {
  // Starting at 1 keeps a given frame count apart from the field's 0, which SequenceMode takes as
  // no sequence.
  return WholeNumberCheck(what, 1, std::numeric_limits<int>::max());
}

// "LO:HI", two numbers with LO < HI.
std::string ParseColourRange(const std::string& text, std::pair<double, double>& range) {
  // The colon is searched from the second character on, so that "-5:10" splits after the 5.
  const std::size_t colon = text.find(':', 1);
  // A colon in first place is not found either, so ":10" is refused here, as is an empty text.
  if (colon == std::string::npos) return "'" + text + "' is not a range: give LO:HI, for instance -31:32";
  const std::optional<double> low = ParseFiniteNumber(std::string_view(text).substr(0, colon));
  const std::optional<double> high = ParseFiniteNumber(std::string_view(text).substr(colon + 1));
  if (!low || !high) return "'" + text + "' is not a range: give LO:HI, for instance -31:32";
  // Equal ends are refused with reversed ones: "5:5" fails as "6:5" does.
  if (!(*low < *high)) return "'" + text + "' is not a range: LO must be below HI";
  // `range` is set only on success; after a refusal the caller's pair is unchanged.
  range = {*low, *high};
  return {};
}

// The usage error as CLI11 words its own: "--block: ..." and the pointer to the help.
int UsageError(std::ostream& err, const std::string& option, const std::string& message) {
  // An empty `option` leaves out the "--name: " part, for messages that concern several options or
  // name theirs in the text.
  err << kErrorPrefix << (option.empty() ? "" : option + ": ") << message << " (see vora-cli --help)\n";
  return kExitUsage;
}

// The disparity map in colour.
void AddColourOptions(CLI::App* command, EstimateOptions& options) {
  // The pointer is kept for the two needs(colour) calls below, which make --colour-map or
  // --colour-range without --disparity-colour a usage error.
  CLI::Option* colour =
      command->add_option("--disparity-colour", options.colour.file, "Write the disparity map in colour as PNG")
          ->type_name("FILE.png")
          ->check(OutputNameCheck("the colour map", imageio::ImageFormat::kPng, ".png"));
  command->add_option("--colour-map", options.colour.map, "The colour map of --disparity-colour")
      ->check(CLI::IsMember({"kitti", "turbo", "jet", "grey"}))
      ->needs(colour)
      ->capture_default_str();
  command
      ->add_option_function<std::string>(
          "--colour-range",
          [&options](const std::string& text) {
            // CLI11 runs an option's checks before its callback, so the text has already parsed
            // once and the zero pair made here is overwritten.
            std::pair<double, double> range;
            ParseColourRange(text, range);  // checked below
            options.colour.range = range;
          },
          "The disparities that the colour map spans (default: the search range, -(S-1):S)")
      ->type_name("LO:HI")
      ->check(CLI::Validator(
          [](std::string& text) {
            // This pair is thrown away: the check needs only the message.
            std::pair<double, double> range;
            return ParseColourRange(text, range);
          },
          ""))
      ->needs(colour);
}

// The options of the raw road and of sequences; every other option belongs to the real-data road.
bool IsRawRoadOption(const std::string& name) {
  // The names are compared as CLI11's get_name gives them: with dashes for an option, bare for a
  // positional. An option added to the command but not to this list moves a raw pair to the
  // real-data road and is refused with sequences.
  for (const char* raw :
       {"--help", "--block", "RIGHT", "LEFT", "--out", "--frames", "--sequence", "--threads", "--csv"}) {
    if (name == raw) return true;
  }
  return false;
}

}  // namespace

CLI::App* AddEstimateCommand(CLI::App& app, EstimateOptions& options) {
  CLI::App* command = app.add_subcommand(
      "estimate", std::string("Estimate the disparities of a stereo pair (one a block, or one a pixel with --method "
                              "sgm) and reconstruct the view; writes ") +
                      "result and disparity_result in the right image's format (" + RESULT_FILE + " and " +
                      DISPARITY_RESULT_FILE + " for raw images) and prints the PSNR of the reference image (RIGHT, "
                      "or LEFT with --reference left) against the reconstruction");
  // Not marked required, since that depends on the method, which the callback checks. It is a
  // transform and not a check because CLI11 drops what a check changes in the text, and
  // CheckBlockSize rewrites it.
  command->add_option("--block", options.blockSize,
                      "Block size in pixels: for 256x256 images at range 32 one of " + AdmissibleBlockSizesText() +
                          "; otherwise 1 to the image's larger side. Required by the block method, the default")
      ->type_name("N")
      ->transform(CLI::Validator(CheckBlockSize, ""));
  command->add_option("RIGHT", options.right,
                      "Right image: PNG, JPEG, PGM/PPM, or raw 8-bit grey (256x256: 65536 bytes, or --size); a "
                      "sequence of raw 256x256 images with --frames or --sequence")
      ->required();
  command->add_option("LEFT", options.left, "Left image, of the right image's size; likewise")->required();
  command->add_option("--out", options.outputDir, "Existing folder for the result files")
      ->type_name("DIR")
      ->capture_default_str();

  // Even "--range" with the default value moves a raw pair to the real-data road, since the
  // callback goes by whether an option was given, not by its value.
  command
      ->add_option("--range", options.range,
                   "Search range S: shifts -(S-1) to S, S from 1 to 1024 and at most the image's width "
                   "(default " +
                       std::to_string(kDefaultSearchRange) + ")")
      ->type_name("S")
      ->transform(WholeNumberCheck("search range", 1, kMaxSearchRange));
  // "right" stores false and does not leave the field empty, so a given default stays distinct
  // from no option. The membership check has run by then, so a side that is not "left" is "right".
  command
      ->add_option_function<std::string>(
          "--reference", [&options](const std::string& side) { options.leftReference = side == "left"; },
          "The view whose disparities are estimated: right (default) or left (the benchmarks' ground truth "
          "belongs to the left view; disparities then count to the left, d >= 0)")
      ->check(CLI::IsMember({"right", "left"}));
  AddRawSizeOption(*command, options.rawSize);
  command->add_flag("--json", options.json,
                    "Print one JSON object (inputs, size, block, range, reference, PSNR, files written, "
                    "measures) instead of the PSNR line");
  command->add_option("--disparity-pfm", options.disparityPfm,
                      "Also write every pixel's disparity as PFM (float32, Middlebury's format)")
      ->type_name("FILE")
      ->check(OutputNameCheck("the disparity map", imageio::ImageFormat::kPfm, ".pfm"));
  command->add_option("--disparity-kitti", options.disparityKitti,
                      "Also write every pixel's disparity as a KITTI 16-bit PNG (d x 256; 0 = no value)")
      ->type_name("FILE")
      ->check(OutputNameCheck("the KITTI map", imageio::ImageFormat::kPng, ".png"));

  AddGroundTruthOptions(*command, options.groundTruth);
  AddColourOptions(command, options);
  AddPointCloudOptions(*command, options.pointCloud);
  AddMatchingOptions(*command, options.matching);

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
  command->add_option("--threads", options.threads,
                      "Worker threads, for sequences and for single pairs of the real-data road (default: one a "
                      "core); the results do not depend on it")
      ->type_name("T")
      ->transform(CountCheck("thread count"));
  command->add_option("--csv", options.csv, "Sequences: write the PSNR of every frame to FILE as CSV")
      ->type_name("FILE");
  command->footer(
      "Images of any size (up to 8192x8192 pixels) and format take the real-data road; so does any option "
      "above from --range to --memory-limit. Sequences are raw 256x256 frames at range 32. Pixels without a "
      "disparity (sgm's, or a check's) are +inf in the PFM, 0 in the KITTI PNG, and in the colour map black "
      "under jet and brown (128, 96, 0) under the others, whose own colours reach black or near it.");
  // Runs when the subcommand has been parsed and holds `options` by reference, so the object must
  // outlive the parse. An exception thrown here reaches the caller of the parse like CLI11's own
  // errors.
  command->callback([command, &options] {
    // Taken from the count because blockSize cannot tell: it is 0 by default and also after
    // "--block 0", which CheckBlockSize lets through.
    options.matching.blockGiven = command->count("--block") > 0;
    CheckMatchingChoice(*command, options.matching, options.range.value_or(kDefaultSearchRange),
                        options.matching.blockGiven);
    // Kept and not thrown, since the road also depends on the input files, which RunEstimate looks
    // at.
    options.matching.rawRoadProblem = RawRoadMatcherProblem(*command, options.matching);
    CheckPointCloudOptions(options.pointCloud);
    // Cleared first, so that a second parse into the same object does not keep an old name. The
    // loop follows the order in which the options were added, not that of the command line:
    // "--json --range 16" stores "--range".
    options.realDataOption.clear();
    for (const CLI::Option* option : command->get_options()) {
      if (option->count() > 0 && !IsRawRoadOption(option->get_name())) {
        options.realDataOption = option->get_name();
        break;
      }
    }
    if (!options.realDataOption.empty() && options.SequenceMode()) {
      throw CLI::ValidationError(options.realDataOption +
                                 " is for single pairs: sequences are raw 256x256 frames at range 32");
    }
  });
  return command;
}

// Each branch narrows what the next may assume: after the first the run is a single pair, and
// after the RunEstimatePair branch it is a raw pair without real-data options.
int RunEstimate(const EstimateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.SequenceMode()) {
    // Parsing took any whole number, so the admissible sizes are enforced here, before the
    // sequence run starts.
    if (!IsAdmissibleBlockSize(options.blockSize)) return UsageError(err, "--block", NotAdmissible(options.blockSize));
    return RunEstimateSequence(options, out, err);
  }
  if (!options.csv.empty()) {
    return UsageError(err, "", "--csv is for sequences: give --frames K or --sequence too");
  }
  const bool rawPair = IsRawPair(options.right, options.left);
  // Must come before the next test: a matcher option also sets realDataOption, which would send
  // the pair to RunEstimatePair without this message. Raw inputs given another size with --size
  // are let through.
  if (rawPair && !options.matching.rawRoadProblem.empty() && options.rawSize.rawRows == IMAGE_SIDE &&
      options.rawSize.rawColumns == IMAGE_SIDE) {
    return UsageError(err, "", options.matching.rawRoadProblem);
  }
  // Either reason is enough: two raw files with --json go this way, and so does a PNG pair without
  // options.
  if (!options.realDataOption.empty() || !rawPair) {
    return RunEstimatePair(options, out, err);
  }

  // The raw road, its checks in a fixed order, which decides the message when several inputs are wrong:
  // the block size, --threads, the files.
  if (!IsAdmissibleBlockSize(options.blockSize)) return UsageError(err, "--block", NotAdmissible(options.blockSize));
  // With raw files "--threads 4" alone is refused here, while "--threads 4 --range 16" has already
  // left for RunEstimatePair.
  if (options.threads > 0) {
    return UsageError(err, "", "--threads is for sequences: give --frames K or --sequence too");
  }
  // A quarter of a megabyte: on the heap, not the stack.
  const auto store = std::make_unique<PlaneStore>();
  // A right image that cannot be read stops the test before the left one, so one error line is
  // printed. Both are read before RunEstimation, so a failed read leaves no result files.
  if (!ReadInputImage(options.right, store->right(), err) || !ReadInputImage(options.left, store->left(), err)) {
    return kExitFileError;
  }
  const EstimationReport report = RunEstimation(*store, options.blockSize, options.outputDir);
  if (report.refused()) {
    // The option check admits only sizes the estimation takes; this guards against the two drifting apart.
    err << kErrorPrefix << "the estimation refused block size " << options.blockSize << '\n';
    return kExitUsage;
  }
  for (const FileFailure& failure : report.unwritten) {
    err << kErrorPrefix << "cannot write " << failure.path.string() << ": " << failure.error.message() << '\n';
  }
  // Tested after the loop, so every unwritten file is named, and no PSNR is printed for a run that
  // lost one.
  if (!report.ok()) return kExitFileError;
  // Compares planes in memory, so it must follow RunEstimation, which fills the reconstructed
  // view. The status is WriteResultLine's: a PSNR that cannot be printed fails the run although
  // its files are written.
  return WriteResultLine(out, err, FormatPsnrValue(ComputePsnr(store->right(), store->ivr())));
}

}  // namespace vora::cli
