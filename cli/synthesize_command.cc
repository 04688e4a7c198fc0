// SPDX-License-Identifier: Apache-2.0
#include "cli/synthesize_command.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "cli/command_io.h"
#include "cli/diagnostics.h"
#include "cli/exit_code.h"
#include "cli/number_check.h"
#include "imageio/read_disparities.h"
#include "imageio/write_image.h"
#include "imageio/y4m_writer.h"
#include "imaging/stereo.h"
#include "imaging/synthesis.h"
#include "imaging/view_measures.h"

namespace vora::cli {
namespace {

// Renders intermediate views of a stereo pair from parsed command-line options.
// AddSynthesizeCommand ties the command line to a SynthesizeOptions that the caller owns, and
// RunSynthesize takes it from there in a fixed order: check positions, read and compare inputs,
// name and register outputs, estimate disparities if no map was given, render, write, report. Run
// carries the shared state between the last stages; its positions, originals and outputs are
// matched by index. Rendering fills the outputs' bytes in memory, so a failure part way leaves the
// targets as they were.
constexpr int kDefaultBlock = 8;
constexpr int kDefaultRange = 32;
constexpr int kMaxViews = 10000;

using imageio::ImageFormat;
using imageio::ViewImage;

// Returns the exit code as well as printing, so a failed check can report and leave in one return
// statement.
int UsageError(std::ostream& err, const std::string& message) {
  err << kErrorPrefix << message << " (see vora-cli synthesize --help)\n";
  return kExitUsage;
}

// Takes rows first, as the image types are addressed, but prints columns first: 480 rows and 640
// columns give "640 x 480 pixels".
std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

// An empty result means the error line is already printed, so callers return kExitFileError
// without a message of their own. Warnings do not stop the read and go to the error stream, which
// keeps the table or JSON on the other stream parseable.
std::optional<imageio::Decoded<ViewImage>> ReadView(const std::filesystem::path& path,
                                                    const imageio::ReadOptions& options, std::ostream& err) {
  imageio::ReadResult<ViewImage> read = imageio::ReadViewImage(path, options);
  if (!read) {
    err << kErrorPrefix << read.error().message << '\n';
    return std::nullopt;
  }
  for (const std::string& warning : read->warnings) err << kWarningPrefix << warning << '\n';
  return std::move(*read);
}

// "{t}" and "{i}" of a pattern replaced; the rest as it is (a name, never a format string).
std::string FillPattern(const std::string& pattern, const std::string& position, std::size_t index) {
  std::string name;
  // One pass from left to right: inserted text is not scanned again. Near the end compare looks at
  // the shorter rest of the pattern, which cannot equal a three-character mark, so a trailing "{"
  // is copied as it is. With position "0.50" and index 1, "v{i}_{t}.png" becomes "v1_0.50.png".
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern.compare(at, 3, "{t}") == 0) {
      name += position;
      at += 3;
    } else if (pattern.compare(at, 3, "{i}") == 0) {
      name += std::to_string(index);
      at += 3;
    } else {
      name += pattern[at++];
    }
  }
  return name;
}

// Four digits suffice for every index because --views stops at kMaxViews: the last of 10000 frames
// is frame_9999.png. Equal width makes the names sort in frame order; a larger limit would need a
// wider field here.
std::string FrameName(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04zu.png", index);
  return name;
}

// One requested view and what is learnt about it. The position and text are set before any input
// is read, the original's path once that file has been read and its size accepted, and the
// measures during rendering.
struct PositionResult {
  double position = 0;
  std::string text;
  std::filesystem::path original;  // empty for none
  ViewMeasures measures;
  bool measured = false;
  int channels = 1;  // the channels the measures were taken on
};

// The views in one colour: both colour, or both grey (a colour view beside a grey one is taken as grey).
template <int Channels>
struct Pair {
  BasicImage<std::uint8_t, Channels> right;
  BasicImage<std::uint8_t, Channels> left;
};

// Gives a grey form of either kind of view without copying one that is grey already. The reference
// points into image or into scratch, so both must outlive its use, and two views in one call need
// a scratch each.
const GreyImage& Grey(const ViewImage& image, GreyImage& scratch) {
  if (!image.isColour()) return image.grey;
  scratch = imageio::GreyOf(image.colour);
  return scratch;
}

// Measures of a view against an original, in the colour both have (grey when either is grey).
template <int Channels>
ViewMeasures Measure(const ViewImage& original, const BasicImage<std::uint8_t, Channels>& view, const GreyImage& holes,
                     int& channels) {
  // The channel count is known at compile time, so each instantiation builds just the calls that
  // fit its image type. channels is set on every path, to the count the measures were really taken
  // on.
  if constexpr (Channels == 3) {
    if (original.isColour()) {
      channels = 3;
      return MeasureView(original.colour, view, holes);
    }
    // A colour view against a grey original is compared in grey: the view is reduced, since the
    // original has no colour to compare with.
    channels = 1;
    return MeasureView(original.grey, imageio::GreyOf(view), holes);
  } else {
    GreyImage scratch;
    channels = 1;
    return MeasureView(Grey(original, scratch), view, holes);
  }
}

template <int Channels>
imageio::Encoded EncodeView(const BasicImage<std::uint8_t, Channels>& view, ImageFormat format) {
  // The two encoders take different image types, so the choice has to be made at compile time; an
  // ordinary if would have to compile both calls for both types.
  if constexpr (Channels == 3) {
    return imageio::EncodeRgbImage(view, format);
  } else {
    return imageio::EncodeGreyImage(view, format);
  }
}

// Infinity is caught before formatting, so the table shows "inf" whatever spelling the C library
// would print. With 2 decimals, 32.567 gives "32.57".
std::string Cell(const std::optional<double>& value, int decimals) {
  if (!value) return "n/a";
  if (std::isinf(*value)) return "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, *value);
  return text;
}

// JSON has no infinity, and the library would write one as null. The string "inf" keeps an
// infinite value apart from a missing one, which is null; a reader must therefore accept a number,
// a string or null.
nlohmann::ordered_json JsonNumber(const std::optional<double>& value) {
  if (!value) return nullptr;
  if (std::isinf(*value)) return "inf";
  return *value;
}

}  // namespace

std::string PositionText(double position) {
  char text[32];
  // Tries 2 to 5 decimals and keeps the first text that reads back close enough; 6 decimals are
  // the fallback. For 0.125 two decimals are off by 0.005 and three are exact, giving "0.125". For
  // 1/3 five decimals are still off by about 3.3e-6, more than 5e-7, so the result is "0.333333".
  for (int decimals = 2; decimals < 6; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, position);
    if (std::fabs(std::strtod(text, nullptr) - position) < 5e-7) return text;
  }
  std::snprintf(text, sizeof text, "%.6f", position);
  return text;
}

// The options and the callback below hold references into options, so it must stay alive and in
// place until parsing is over. Rules about the command line alone are set here; those that need
// the inputs or the number of positions are left to RunSynthesize.
CLI::App* AddSynthesizeCommand(CLI::App& app, SynthesizeOptions& options) {
  CLI::App* command = app.add_subcommand(
      "synthesize",
      "Synthesise the views between the two cameras by forward warping both views with a depth test, "
      "blending them and filling holes from the background; writes view_tT for each position and prints "
      "the holes and, against an original, PSNR and SSIM");
  command->add_option("RIGHT", options.right, "Right view (position 0): PNG, JPEG, PGM/PPM or raw grey")->required();
  command->add_option("LEFT", options.left, "Left view (position 1), of the right view's size")->required();
  // The target is a vector, for which CLI11 would let one flag take several values. With extra
  // arguments off each --position takes exactly one, so "--position 0.5 right.png left.png" still
  // leaves the two files to RIGHT and LEFT.
  CLI::Option* position =
      command
          ->add_option("--position", options.positions,
                       "A position from 0 (the right camera) to 1 (the left camera); give it again for more views")
          ->type_name("T")
          ->allow_extra_args(false);
  // The lower limit of 2 also protects the division by N - 1 in RunSynthesize. The value 0, which
  // means the option was not given, cannot be typed.
  CLI::Option* views = command
                           ->add_option("--views", options.views,
                                        "N evenly spaced positions from 0 to 1, written as frame_0000.png ... and "
                                        "as one video, views.y4m")
                           ->type_name("N")
                           ->transform(WholeNumberCheck("view count", 2, kMaxViews));
  // Rules out giving both. Giving neither passes the parser and is refused in RunSynthesize.
  position->excludes(views);
  command->add_option("--out", options.outputDir, "Existing folder for the views")
      ->type_name("DIR")
      ->capture_default_str();

  CLI::Option* disparityRight =
      command
          ->add_option("--disparity-right", options.disparityRight,
                       "The right view's disparities (PFM or KITTI PNG; right(x) matches left(x + d)) instead of "
                       "estimating them")
          ->type_name("FILE");
  CLI::Option* disparityLeft =
      command
          ->add_option("--disparity-left", options.disparityLeft,
                       "The left view's disparities (PFM or KITTI PNG; left(x) matches right(x - d)); either file "
                       "alone makes only its view warp")
          ->type_name("FILE");
  CLI::Option* block = command->add_option("--block", options.block, "Estimation: the block size (default 8)")
                           ->type_name("N")
                           ->transform(WholeNumberCheck("block size", 1, kMaxImageSide));
  CLI::Option* range = command->add_option("--range", options.range, "Estimation: the search range S (default 32)")
                           ->type_name("S")
                           ->transform(WholeNumberCheck("search range", 1, kMaxSearchRange));
  // The matcher's options, as estimate has them; like --block and --range, they estimate, so given
  // disparities exclude them all.
  const std::size_t before = command->get_options().size();
  // Must directly follow the count taken above: whatever this call appends from that index on is
  // taken to be a matcher option.
  AddMatchingOptions(*command, options.matching);
  std::vector<CLI::Option*> estimation = {block, range};
  // The slice is taken before --size, --threads and the rest are added, so those remain allowed
  // beside given disparities. An option registered between the count and this line would be
  // refused with them.
  const std::vector<CLI::Option*> all = command->get_options();
  estimation.insert(estimation.end(), all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  // Checked here rather than by CLI11's excludes, whose list would follow every option in the help.
  command->callback([command, &options, estimation, disparityRight, disparityLeft] {
    // Picks the file option to name in the message: the right one if it was given, otherwise the
    // left. When neither was given the count is 0 and the loop is skipped.
    const CLI::Option* given = disparityRight->count() > 0 ? disparityRight : disparityLeft;
    if (given->count() > 0) {
      for (const CLI::Option* option : estimation) {
        if (option->count() > 0) {
          throw CLI::ValidationError(option->get_name(), "estimates disparities, and " + given->get_name() +
                                                             " gives them; leave out one or the other");
        }
      }
    }
    // --block has a default here; only the per-pixel method refuses it.
    options.matching.blockGiven = command->count("--block") > 0;
    // The range and block defaults are not stored in options, so the check gets the effective
    // values: the default range when none was typed, and true for the block method even without
    // --block.
    CheckMatchingChoice(*command, options.matching, options.range.value_or(kDefaultRange),
                        options.matching.blockGiven || options.matching.Method() == MatchMethod::kBlock);
  });
  AddRawSizeOption(*command, options.rawSize);
  command->add_option("--threads", options.threads, "At most T threads (default one a core)")
      ->type_name("T")
      ->transform(WholeNumberCheck("thread count", 1, std::numeric_limits<int>::max()));

  CLI::Option* noFill = command->add_flag("--no-fill", options.noFill, "Leave the holes unfilled, at --hole-value");
  // Filled holes have no grey level of their own: a value given without --no-fill would be ignored.
  command->add_option("--hole-value", options.holeValue, "The grey level of unfilled holes (default 0)")
      ->type_name("V")
      ->transform(WholeNumberCheck("grey level", 0, 255))
      ->needs(noFill);
  command
      ->add_option("--edge-band", options.edgeBand,
                   "Drop K pixels on the foreground side of every depth edge before warping (default 0, off)")
      ->type_name("K")
      ->transform(WholeNumberCheck("band width", 0, kMaxImageSide));
  command
      ->add_option("--depth-jump", options.depthJump,
                   "Disparities more than J apart are different surfaces: blend, cracks, edges (default 1)")
      ->type_name("J")
      ->check(NumberCheck("depth jump", "pixels", false));

  CLI::Option* original =
      command->add_option("--original", options.original, "The real view at the one position: print PSNR and SSIM")
          ->type_name("FILE");
  CLI::Option* originals =
      command
          ->add_option("--originals", options.originals,
                       "The real views of several positions: {t} in PATTERN is the position as in the file names "
                       "(0.50), {i} its index from 0")
          ->type_name("FILE_PATTERN");
  original->excludes(originals);
  command->add_option("--holes", options.holes, "Write the hole mask of the one position (255 a hole)")
      ->type_name("FILE.png")
      ->check(OutputNameCheck("the hole mask", imageio::ImageFormat::kPng, ".png"));
  command->add_flag("--json", options.json, "Print one JSON object instead of the table");
  return command;
}

namespace {

// State of one run from the checked positions to the printed report. outputs begins with one entry
// per position in the same order, so outputs[i] is the file of positions[i]; the video and the
// mask come after and are reached through their own indices. The options and streams are
// references and must outlive it.
struct Run {
  const SynthesizeOptions& options;
  std::ostream& out;
  std::ostream& err;
  std::vector<PositionResult> positions;
  std::vector<ViewImage> originals;  // one per position, or none
  std::vector<Output> outputs;       // the views (or frames), then the video, then the holes
  std::size_t videoOutput = 0;       // index in outputs, with --views
  std::optional<std::size_t> holesOutput;
  ImageFormat format = ImageFormat::kPng;

  template <int Channels>
  bool Synthesize(const Pair<Channels>& pair, const DisparityImage& rightMap, const DisparityImage& leftMap,
                  SynthesisOptions synthesis) {
    std::vector<BasicImage<std::uint8_t, Channels>> frames;
    // Each view is rendered, measured and encoded before the next one starts. synthesis is this
    // function's own copy, so setting its position in the loop does not reach the caller.
    for (std::size_t i = 0; i < positions.size(); ++i) {
      PositionResult& result = positions[i];
      synthesis.position = result.position;
      SynthesisResult<Channels> view = SynthesizeView(pair.right, pair.left, rightMap, leftMap, synthesis);
      // These two counts are all there is without an original. With one, Measure replaces the
      // whole struct, so the order matters: setting them afterwards would write over its result.
      result.measures.holes = view.holeCount;
      result.measures.pixels = static_cast<std::int64_t>(view.view.pixelCount());
      if (!originals.empty()) {
        result.measures = Measure(originals[i], view.view, view.holes, result.channels);
        result.measured = true;
      }
      imageio::Encoded encoded =
          options.views > 0 ? EncodeView(view.view, ImageFormat::kPng) : EncodeView(view.view, format);
      if (!encoded) {
        CannotWrite(outputs[i].path, encoded.error().message, err);
        return false;
      }
      outputs[i].bytes = std::move(encoded->bytes);
      // The mask has a single output, which each pass would overwrite. RunSynthesize refuses
      // --holes with more than one position, so this happens at most once.
      if (holesOutput) {
        imageio::Encoded mask = imageio::EncodeGreyPng(view.holes);
        if (!mask) {
          CannotWrite(outputs[*holesOutput].path, mask.error().message, err);
          return false;
        }
        outputs[*holesOutput].bytes = std::move(mask->bytes);
      }
      // Moved last, after measuring and encoding have read the view. Kept for --views alone,
      // because the video encoder takes all frames together; that holds every uncompressed frame
      // in memory at once.
      if (options.views > 0) frames.push_back(std::move(view.view));
    }
    if (options.views > 0) {
      imageio::Encoded video = imageio::EncodeY4m(frames);
      if (!video) {
        CannotWrite(outputs[videoOutput].path, video.error().message, err);
        return false;
      }
      outputs[videoOutput].bytes = std::move(video->bytes);
    }
    return true;
  }

  int Print(int rows, int columns, bool colour, bool estimated, const StereoOptions& stereo,
            const MatchingChoice& matching) {
    if (!options.json) {
      std::ostringstream table;
      char line[256];
      std::snprintf(line, sizeof line, "%-9s %9s %9s %12s %7s  %s\n", "position", "holes", "psnr", "psnr_nonhole",
                    "ssim", "file");
      table << line;
      for (std::size_t i = 0; i < positions.size(); ++i) {
        const PositionResult& p = positions[i];
        // The buffer takes the fixed-width columns only. The path is streamed after it, so a long
        // file name is not cut at the size of line.
        std::snprintf(line, sizeof line, "%-9s %9lld %9s %12s %7s  ", p.text.c_str(),
                      static_cast<long long>(p.measures.holes), Cell(p.measures.psnr, 2).c_str(),
                      Cell(p.measures.psnrNonHole, 2).c_str(), Cell(p.measures.ssim, 4).c_str());
        table << line << outputs[i].path.string() << '\n';
      }
      return WriteResultText(out, err, table.str());
    }
    nlohmann::ordered_json object;
    object["inputs"] = {{"right", options.right.string()}, {"left", options.left.string()}};
    object["size"] = {{"columns", columns}, {"rows", rows}};
    object["colour"] = colour;
    // The block and range are reported just when they were used. With given maps the two paths
    // stand there instead, and a side without a file is null.
    if (estimated) {
      object["disparities"] = {{"estimated", true}, {"block", stereo.blockSize}, {"range", stereo.range}};
      object["disparities"]["matching"] = MatchingJson(stereo, matching);
    } else {
      object["disparities"] = {
          {"estimated", false},
          {"right", options.disparityRight.empty() ? nullptr : nlohmann::ordered_json(options.disparityRight.string())},
          {"left", options.disparityLeft.empty() ? nullptr : nlohmann::ordered_json(options.disparityLeft.string())}};
    }
    nlohmann::ordered_json views = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const PositionResult& p = positions[i];
      nlohmann::ordered_json view;
      view["position"] = p.position;
      view["file"] = outputs[i].path.string();
      view["holes"] = p.measures.holes;
      view["pixels"] = p.measures.pixels;
      // The measure keys are left out altogether without an original, so a null here means a
      // measure that has no value, not one that was not asked for.
      if (p.measured) {
        view["original"] = p.original.string();
        view["channels"] = p.channels;
        view["psnr"] = JsonNumber(p.measures.psnr);
        view["psnr_nonhole"] = JsonNumber(p.measures.psnrNonHole);
        view["ssim"] = JsonNumber(p.measures.ssim);
      }
      views.push_back(std::move(view));
    }
    object["views"] = std::move(views);
    if (options.views > 0) object["video"] = outputs[videoOutput].path.string();
    if (holesOutput) object["holes"] = outputs[*holesOutput].path.string();
    // Paths may hold bytes that are not valid UTF-8, on which dump would throw by default; the
    // replace handler puts a replacement character in their place.
    return WriteResultLine(out, err, object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
};

}  // namespace

int RunSynthesize(const SynthesizeOptions& options, std::ostream& out, std::ostream& err) {
  // The values follow the order of Run's fields, so a field added or moved there has to be matched
  // here.
  Run run{options, out, err, {}, {}, {}, 0, std::nullopt, ImageFormat::kPng};
  if (options.views > 0) {
    for (int i = 0; i < options.views; ++i) {
      // Both ends are exact: the first position is 0 and the last is (N - 1) / (N - 1) = 1. Three
      // views give 0, 0.5 and 1.
      const double t = static_cast<double>(i) / (options.views - 1);
      run.positions.push_back({t, PositionText(t), {}, {}, false, 1});
    }
  } else {
    for (const std::string& text : options.positions) {
      const std::optional<double> t = ParseFiniteNumber(text);
      if (!t) return UsageError(err, "--position: '" + text + "' is not a number");
      if (const Status check = CheckPosition(*t); !check)
        return UsageError(err, "--position: " + check.error().message);
      // Repeats are found by name, not by value, since the name decides the file. "0.5" and "0.50"
      // clash, and so do 0.3333333 and 0.33333334, which both become "0.333333".
      const std::string name = PositionText(*t);
      for (std::size_t i = 0; i < run.positions.size(); ++i) {
        if (run.positions[i].text == name) {
          // options.positions[i] is the text behind run.positions[i], because every text so far
          // was either added or ended the run.
          return UsageError(err, "--position: " + options.positions[i] + " and " + text + " are one view, view_t" +
                                     name + "; give each position once");
        }
      }
      run.positions.push_back({*t, name, {}, {}, false, 1});
    }
  }
  if (run.positions.empty()) return UsageError(err, "give the positions: --position T (once or more) or --views N");
  // Counts positions from either option, so --views, with at least two, is refused here too.
  if (run.positions.size() > 1 && !options.holes.empty()) {
    return UsageError(err, "--holes writes the mask of one position; give one --position");
  }
  if (run.positions.size() > 1 && !options.original.empty()) {
    return UsageError(err, "--original is the real view of one position; for several, give --originals PATTERN");
  }
  if (!options.originals.empty() && options.originals.find("{t}") == std::string::npos &&
      options.originals.find("{i}") == std::string::npos) {
    return UsageError(err, "--originals: the pattern " + options.originals +
                               " names one file for every position; put {t} (the position) or {i} (its index) in it");
  }
  SynthesisOptions synthesis;
  synthesis.fillHoles = !options.noFill;
  // The cast loses nothing for a parsed value, as the option accepts 0 to 255.
  synthesis.holeValue = static_cast<std::uint8_t>(options.holeValue);
  synthesis.edgeBand = options.edgeBand;
  synthesis.depthJump = static_cast<float>(options.depthJump);
  synthesis.threads = options.threads;

  std::optional<imageio::Decoded<ViewImage>> right = ReadView(options.right, options.rawSize, err);
  if (!right) return kExitFileError;
  std::optional<imageio::Decoded<ViewImage>> left = ReadView(options.left, options.rawSize, err);
  if (!left) return kExitFileError;
  const int rows = right->image.rows();
  const int columns = right->image.columns();
  if (left->image.rows() != rows || left->image.columns() != columns) {
    return UsageError(err, options.right.string() + " is " + SizeText(rows, columns) + " but " + options.left.string() +
                               " is " + SizeText(left->image.rows(), left->image.columns()) +
                               "; both views need the same size");
  }
  if (right->image.isColour() != left->image.isColour()) {
    const std::filesystem::path& grey = right->image.isColour() ? options.left : options.right;
    err << kWarningPrefix << grey.string() << " is grey, so the views are synthesised in grey\n";
    // Brings the colour view down to grey so that both fit one Pair. The grey image is made before
    // the colour one is emptied, because it is computed from it.
    for (ViewImage* view : {&right->image, &left->image}) {
      if (view->isColour()) {
        view->grey = imageio::GreyOf(view->colour);
        view->colour = RgbImage();
      }
    }
  }
  const bool colour = right->image.isColour();

  // One given map is enough to turn estimation off for both sides. The other side's map then stays
  // empty, which is how SynthesizeView is told not to warp that view.
  const bool estimate = options.disparityRight.empty() && options.disparityLeft.empty();
  DisparityImage maps[2];
  const std::filesystem::path mapFiles[2] = {options.disparityRight, options.disparityLeft};
  for (int side = 0; side < 2; ++side) {
    if (mapFiles[side].empty()) continue;
    imageio::ReadResult<DisparityImage> read = imageio::ReadDisparities(mapFiles[side]);
    if (!read) {
      err << kErrorPrefix << read.error().message << '\n';
      return kExitFileError;
    }
    maps[side] = std::move(read->image);
  }
  StereoOptions stereo;
  stereo.blockSize = options.block.value_or(kDefaultBlock);
  stereo.range = options.range.value_or(kDefaultRange);
  stereo.threads = options.threads;
  stereo = ApplyMatchingChoice(options.matching, stereo);
  if (estimate) {
    // The checks run from fit to options to memory, and the first problem found is the one
    // reported; a later check does not replace an earlier message.
    std::string problem = MatchingFitProblem(rows, columns, stereo);
    if (const Status check = CheckStereoOptions(rows, columns, stereo); problem.empty() && !check) {
      problem = check.error().message;
    }
    // The two runs come one after the other: each is held to the limit.
    if (problem.empty()) problem = MatchingMemoryProblem(rows, columns, stereo, options.matching.memoryLimit);
    if (!problem.empty()) return UsageError(err, problem);
  }
  for (int side = 0; side < 2; ++side) {
    // An empty map stands for a side without a file and has no size to compare.
    if (!maps[side].empty() && (maps[side].rows != rows || maps[side].columns != columns)) {
      return UsageError(err, mapFiles[side].string() + " is " + SizeText(maps[side].rows, maps[side].columns) +
                                 " but the views are " + SizeText(rows, columns) +
                                 "; the disparities need the views' size");
    }
  }
  // The options check needs some position, and the first will do: typed positions each passed
  // CheckPosition, and those of --views lie between 0 and 1 by construction.
  synthesis.position = run.positions.front().position;
  if (const Status check = CheckSynthesisOptions(synthesis); !check) return UsageError(err, check.error().message);

  // The originals, read and checked before any work.
  for (std::size_t i = 0; i < run.positions.size(); ++i) {
    std::filesystem::path path;
    if (!options.original.empty()) path = options.original;
    if (!options.originals.empty()) path = FillPattern(options.originals, run.positions[i].text, i);
    // Leaves in the first round or not at all, as the same option supplies every path. So
    // run.originals ends up empty or with one view per position, which Synthesize relies on when
    // it indexes by i.
    if (path.empty()) break;
    std::optional<imageio::Decoded<ViewImage>> read = ReadView(path, options.rawSize, err);
    if (!read) return kExitFileError;
    if (const Status check = CheckViewSize(read->image.rows(), read->image.columns(), rows, columns); !check) {
      return UsageError(err, path.string() + ": " + check.error().message);
    }
    run.positions[i].original = path;
    run.originals.push_back(std::move(read->image));
  }

  run.format = ResultFormat(right->format);
  // The per-position files go in first to keep outputs[i] beside positions[i]; the video's index
  // is taken just before it is added.
  if (options.views > 0) {
    for (std::size_t i = 0; i < run.positions.size(); ++i) {
      run.outputs.push_back({"frame", options.outputDir / FrameName(i), {}});
    }
    run.videoOutput = run.outputs.size();
    run.outputs.push_back({"video", options.outputDir / "views.y4m", {}});
  } else {
    for (const PositionResult& p : run.positions) {
      run.outputs.push_back(
          {"view", options.outputDir / ("view_t" + p.text + ResultExtension(run.format, colour)), {}});
    }
  }
  if (!options.holes.empty()) {
    run.holesOutput = run.outputs.size();
    run.outputs.push_back({"holes", options.holes, {}});
  }
  std::vector<std::filesystem::path> inputs = {options.right, options.left, options.disparityRight,
                                               options.disparityLeft};
  for (const PositionResult& p : run.positions) inputs.push_back(p.original);
  // Outputs replace their targets, so one that is also an input would destroy it. Each output is
  // then compared with the earlier ones, which covers every pair once: --position 0.5 with --holes
  // view_t0.50.png, from a PNG in the current folder, is refused here.
  for (std::size_t i = 0; i < run.outputs.size(); ++i) {
    for (const std::filesystem::path& input : inputs) {
      if (!input.empty() && SameFile(run.outputs[i].path, input)) {
        return UsageError(err, run.outputs[i].path.string() + " is an input of the run; the " + run.outputs[i].role +
                                   " output needs a file of its own");
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(run.outputs[i].path, run.outputs[j].path)) {
        return UsageError(err, run.outputs[i].path.string() + " is named for two outputs, " + run.outputs[j].role +
                                   " and " + run.outputs[i].role);
      }
    }
  }
  // Comes before the costly estimation so that an output that cannot be created ends the run
  // early. commit must live until WriteAll, which completes what is registered here.
  imageio::FileCommit commit;
  if (!AddAll(run.outputs, commit, err)) return kExitFileError;

  if (estimate) {
    // Two scratch images, since both grey views are in use at once. This step has to precede the
    // moves into Pair below, which take the pixels out of right and left.
    GreyImage rightScratch;
    GreyImage leftScratch;
    ViewDisparities estimated =
        EstimateViewDisparities(Grey(right->image, rightScratch), Grey(left->image, leftScratch), stereo);
    maps[0] = std::move(estimated.right);
    maps[1] = std::move(estimated.left);
  }
  bool synthesised = false;
  // Turns the run-time colour flag into the compile-time channel count. The images are moved, not
  // copied, so right and left must not be read for pixels after this; rows and columns were saved
  // earlier.
  if (colour) {
    const Pair<3> pair{std::move(right->image.colour), std::move(left->image.colour)};
    synthesised = run.Synthesize(pair, maps[0], maps[1], synthesis);
  } else {
    const Pair<1> pair{std::move(right->image.grey), std::move(left->image.grey)};
    synthesised = run.Synthesize(pair, maps[0], maps[1], synthesis);
  }
  if (!synthesised) return kExitFileError;
  // Reached only when every view, the video and the mask were encoded, so no output is written
  // from a partly finished run.
  if (!WriteAll(run.outputs, commit, err)) return kExitFileError;
  // The report comes last, so it names files that are already in place. Its return value is the
  // exit code: a failure to print is reported even though the files have been written.
  return run.Print(rows, columns, colour, estimate, stereo, options.matching);
}

}  // namespace vora::cli
