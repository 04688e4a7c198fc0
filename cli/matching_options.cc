// SPDX-License-Identifier: Apache-2.0
#include "cli/matching_options.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

#include "cli/number_check.h"

namespace vora::cli {
namespace {

// Takes the matcher's command-line options from text to StereoOptions. AddMatchingOptions parses
// them into a MatchingChoice, whose optional fields keep "not given" apart from "given with the
// default value". Once parsing is over, CheckMatchingChoice refuses combinations that
// single-option checks cannot see. ApplyMatchingChoice lays the choice over a base, and the later
// checks and the JSON pass that result through ResolvedOptions, because defaults depend on the
// method and the cost.
constexpr int kNoUpperEnd = std::numeric_limits<int>::max();

// The options of semi-global matching alone: the block method keeps no costs beside its winner's and
// aggregates over blocks, not paths.
constexpr std::array<const char*, 7> kSgmOptions = {"--census",  "--p1",       "--p2",       "--adaptive-p2",
                                                    "--paths",   "--uniqueness", "--sub-pixel"};

// The options that change the matcher, which the raw road's block search takes none of.
constexpr std::array<const char*, 17> kMatcherOptions = {
    "--cost",       "--sobel-cap",  "--census",          "--p1",          "--p2",
    "--adaptive-p2", "--paths",     "--uniqueness",      "--left-right-check", "--left-right-tolerance",
    "--sub-pixel",  "--median",     "--speckle-size",    "--speckle-range", "--fill",
    "--min-disparity", "--refine-blocks"};

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names give "sad, sobel or census", two give "block or sgm". The test for the first
    // name comes first, so a single name gets no "or".
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
}

// A CLI11 check for one of `names`; `what` names the kind: "'x' is no cost: give sad, sobel or census".
CLI::Validator NameCheck(const std::string& what, std::vector<std::string> names) {
  // The lambda holds copies of `what` and `names`, because CLI11 runs it during parsing, long
  // after this call has returned. The comparison is exact, so "SAD" is refused.
  return CLI::Validator(
      [what, names](std::string& text) -> std::string {
        for (const std::string& name : names) {
          if (text == name) return {};
        }
        return "'" + text + "' is no " + what + ": give " + Alternatives(names);
      },
      "");
}

// An option that takes one of `names`, `parse` turning the name into its value.
template <typename Value, typename Parse>
void AddNamed(CLI::App& command, const std::string& option, std::optional<Value>& value, Parse parse,
              const std::string& what, const std::vector<std::string>& names, const std::string& help) {
  std::string typeName;
  for (const std::string& name : names) typeName += (typeName.empty() ? "" : "|") + name;
  // The callback keeps a reference to `value`, which must therefore outlive parsing. CLI11 runs
  // the name check before the callback, so `parse` sees only listed names; a listed name that
  // `parse` answered with an empty result would leave the option looking as if it had not been
  // given.
  command
      .add_option_function<std::string>(
          option, [&value, parse](const std::string& name) { value = parse(name); }, help)
      ->type_name(typeName)
      ->check(NameCheck(what, names));
}

// Any text but "on" counts as off; AddSwitch relies on NameCheck to let only the two words
// through.
std::optional<bool> OnOff(std::string_view text) { return text == "on"; }

void AddSwitch(CLI::App& command, const std::string& name, std::optional<bool>& value, const std::string& help) {
  AddNamed(command, name, value, OnOff, "setting", {"on", "off"}, help);
}

// "8G", "512M", "300000": bytes, or a number of K, M, G or T (powers of 1024, "GiB" and "GB" read as G).
std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
  std::uint64_t number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
  // For an unsigned type from_chars takes neither a sign nor leading blanks, so "-1" and "+8G"
  // fail here, as do more digits than 64 bits hold. Zero is refused because a limit of no bytes
  // would admit no run.
  if (error != std::errc() || stop == text.data() || number == 0) return std::nullopt;
  std::string unit(stop, text.data() + text.size());
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-cased "GIB" and "GB" both shrink to "G". "IB" has to be tested before "B", or "GIB"
  // would become "GI" and be refused. A lone "B" is left as it is and means bytes.
  if (unit.size() > 1 && (unit.ends_with("IB") || unit.ends_with("B"))) unit.resize(unit.ends_with("IB") ? 1 : unit.size() - 1);
  int shift = 0;
  if (unit == "K") {
    shift = 10;
  } else if (unit == "M") {
    shift = 20;
  } else if (unit == "G") {
    shift = 30;
  } else if (unit == "T") {
    shift = 40;
  } else if (!unit.empty() && unit != "B") {
    return std::nullopt;
  }
  // Comparing before the shift keeps high bits from being lost. With G the largest number accepted
  // is 2^34 - 1, since 2^34 shifted by 30 would need a 65th bit. "8G" gives 8589934592.
  if (number > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return number << shift;
}

template <typename Value>
void Set(std::optional<Value> given, Value& member) {
  // An option that was not given leaves the base's or the preset's value in place.
  if (given) member = *given;
}

// For members that are optional themselves, where empty means "use the default". The template
// above drops out for them, as its Value would have to be two types at once.
template <typename Value>
void Set(std::optional<Value> given, std::optional<Value>& member) {
  if (given) member = *given;
}

}  // namespace

MatchMethod MatchingChoice::Method() const {
  // CheckMatchingChoice refuses --method together with --preset, so the order of these two tests
  // matters only to a caller that skips that check.
  if (method) return *method;
  return preset ? PresetMethod(*preset) : MatchMethod::kBlock;
}

// The options keep references into `choice`, so it must stay at its address until parsing is done.
// Each check here sees one value alone; limits that depend on --range or on another option wait
// for CheckMatchingChoice, because the options may come in any order.
void AddMatchingOptions(CLI::App& command, MatchingChoice& choice) {
  AddNamed(command, "--method", choice.method, MethodFromName, "method", {"block", "sgm"},
           "block (default): one disparity a block; sgm: semi-global matching, a disparity for every pixel, "
           "pixels without one marked invalid");
  AddNamed(command, "--preset", choice.preset, PresetFromName, "preset", {"fast", "accurate"},
           "A tested set of options (docs/matching.md): fast (blocks of 8 on the sobel cost, refined per pixel, "
           "left-right check) or accurate (sgm, census 9x7, left-right check); options given beside it win");
  // These are the widest bounds that any range allows; CheckMatchingChoice narrows them to the
  // range in use.
  command
      .add_option("--min-disparity", choice.minDisparity,
                  "The smallest shift searched, -(S-1) to S (default: 0 for sgm; the block method searches "
                  "+S down to -(S-1))")
      ->type_name("N")
      ->transform(WholeNumberCheck("minimum disparity", -(kMaxSearchRange - 1), kMaxSearchRange));
  AddNamed(command, "--cost", choice.cost, CostFromName, "cost", {"sad", "sobel", "census"},
           "The matching cost: sad (grey levels, default), sobel (the clipped horizontal gradient) or, for sgm "
           "only, census (robust to exposure differences)");
  command.add_option("--sobel-cap", choice.sobelCap, "The sobel cost's clip, 1 to 127 (default 31)")
      ->type_name("N")
      ->transform(WholeNumberCheck("Sobel cap", 1, kMaxSobelCap));
  AddNamed(command, "--census", choice.census, CensusFromName, "census window", {"5x5", "9x7"},
           "The census window, columns x rows: 5x5 (default) or 9x7");
  command.add_option("--p1", choice.p1, "sgm's penalty for a disparity change of 1, 0 to 4000 (default by cost)")
      ->type_name("N")
      ->transform(WholeNumberCheck("penalty", 0, kMaxPenalty));
  // The lower bound is 0 and not P1, because P1 may come later on the command line or from the
  // cost's default. The two are compared once both are resolved.
  command.add_option("--p2", choice.p2, "sgm's penalty for larger changes, P1 to 4000 (default by cost)")
      ->type_name("N")
      ->transform(WholeNumberCheck("penalty", 0, kMaxPenalty));
  // A plain flag can only turn this on; there is no text for turning it off.
  command.add_flag("--adaptive-p2", choice.adaptiveP2,
                   "Divide P2 by the grey difference along the path (at least P1), so that edges cost less");
  // The lambda maps everything but "8" to 5, which holds only because the list of names admits
  // nothing else.
  AddNamed(
      command, "--paths", choice.paths, [](std::string_view text) { return std::optional<int>(text == "8" ? 8 : 5); },
      "number of paths", {"8", "5"},
      "sgm's paths: 8 (default; memory grows with pixels x shifts) or 5 (one top-to-bottom sweep; memory grows "
      "with columns x shifts)");
  command
      .add_option("--uniqueness", choice.uniqueness,
                  "The percent by which the best cost must beat the second best outside +-1, 0 (off) to 99 "
                  "(default 10 for sgm)")
      ->type_name("N")
      ->transform(WholeNumberCheck("uniqueness margin", 0, 99));
  AddSwitch(command, "--left-right-check", choice.leftRightCheck,
            "Estimate both views and invalidate pixels where they disagree (default on for sgm, off for block)");
  command
      .add_option("--left-right-tolerance", choice.leftRightTolerance,
                  "The disagreement the left-right check allows, 0 to S pixels (default 1)")
      ->type_name("N")
      ->transform(WholeNumberCheck("tolerance", 0, kMaxSearchRange));
  AddSwitch(command, "--sub-pixel", choice.subPixel,
            "Refine each disparity with a parabola through the three costs around the least (default on for sgm)");
  AddSwitch(command, "--refine-blocks", choice.refineBlocks,
            "The block method: give each pixel the best of its own and the eight neighbouring blocks' disparities "
            "by the cost of its 5x5 window (default off; on with --preset fast)");
  AddSwitch(command, "--median", choice.median, "A 3x3 median of the disparities (default on for sgm)");
  command
      .add_option("--speckle-size", choice.speckleSize,
                  "Invalidate connected regions of at most N pixels, 0 off (default 100 for sgm)")
      ->type_name("N")
      ->transform(WholeNumberCheck("speckle size", 0, kNoUpperEnd));
  command
      .add_option("--speckle-range", choice.speckleRange,
                  "The disparity difference within a speckle region, 0 or more (default 2)")
      ->type_name("N")
      ->transform(WholeNumberCheck("speckle range", 0, kNoUpperEnd));
  AddNamed(
      command, "--fill", choice.fillBackground, [](std::string_view text) { return std::optional<bool>(text == "background"); },
      "fill", {"background", "none"},
      "background: each invalid pixel takes the smaller of the nearest valid disparities to its left and right in "
      "its row; none (default): invalid pixels stay invalid");
  // The text is parsed twice: once in the check for the error message, and once in the callback
  // for the value. The dereference in the callback depends on the check having run first.
  command
      .add_option_function<std::string>(
          "--memory-limit", [&choice](const std::string& text) { choice.memoryLimit = *ParseMemorySize(text); },
          "Refuse, before anything is allocated, a run that would need more memory: bytes or a number with K, "
          "M, G or T (default 8G)")
      ->type_name("SIZE")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            if (ParseMemorySize(text)) return {};
            return "'" + text + "' is not a memory size: give a number of bytes above 0, or one with K, M, G or "
                   "T, for instance 8G";
          },
          ""));
}

// Call this after parsing, with the final range. It reports the first problem found by throwing a
// CLI11 error: the method is settled first, then options that belong to the other method, then
// numbers against the range, and last the penalties.
void CheckMatchingChoice(CLI::App& command, const MatchingChoice& choice, int range, bool blockGiven) {
  // Even an agreeing pair such as --method sgm with --preset accurate is refused.
  if (choice.method && choice.preset) {
    throw CLI::ValidationError("--method", "--preset sets the method; give one or the other");
  }
  const MatchMethod method = choice.Method();
  if (method == MatchMethod::kBlock) {
    for (const char* name : kSgmOptions) {
      // Counting occurrences on the command line also catches an option given with its default
      // value. CLI11 throws for a name that was never added, so each entry of the table has to be
      // registered in AddMatchingOptions.
      if (command.count(name) > 0) {
        throw CLI::ValidationError(std::string(name) +
                                   " is for semi-global matching: give --method sgm or --preset accurate; the "
                                   "block method keeps one cost a block");
      }
    }
    // An optional without a value is unequal to any cost, so this fires only when census was asked
    // for.
    if (choice.cost == MatchCost::kCensus) {
      throw CLI::ValidationError("--cost", "census is for semi-global matching: give --method sgm or --preset "
                                           "accurate; the block method takes sad or sobel");
    }
    // A preset brings its own block size, so --block may be left out beside it; without one the
    // block method has no size to fall back on.
    if (!blockGiven && !choice.preset) throw CLI::RequiredError("--block");
  } else {
    if (blockGiven) {
      throw CLI::ValidationError("--block is for the block method; --method sgm and --preset accurate estimate every "
                                 "pixel");
    }
    // Only "on" is refused. "--refine-blocks off" asks for what semi-global matching does anyway
    // and passes.
    if (choice.refineBlocks.value_or(false)) {
      throw CLI::ValidationError("--refine-blocks", "on is for the block method: give --method block or --preset "
                                                    "fast; semi-global matching gives every pixel its own disparity");
    }
  }
  // With a range of 64 this admits -63 to 64, although the parser's own check may have let a
  // larger value through.
  if (choice.minDisparity && (*choice.minDisparity < -(range - 1) || *choice.minDisparity > range)) {
    throw CLI::ValidationError("--min-disparity", std::to_string(*choice.minDisparity) +
                                                      " is not admissible with range " + std::to_string(range) +
                                                      ": give a whole number from " + std::to_string(-(range - 1)) +
                                                      " to " + std::to_string(range));
  }
  if (choice.leftRightTolerance && *choice.leftRightTolerance > range) {
    throw CLI::ValidationError("--left-right-tolerance", std::to_string(*choice.leftRightTolerance) +
                                                             " is above the range " + std::to_string(range) +
                                                             ": give a whole number from 0 to " + std::to_string(range));
  }
  StereoOptions base;
  base.range = range;
  // Either penalty may be missing from the choice, so the comparison needs the resolved pair: a
  // large --p1 given alone can exceed the cost's default P2. Equal penalties pass. The
  // dereferences count on ResolvedOptions to fill both.
  const StereoOptions resolved = ResolvedOptions(ApplyMatchingChoice(choice, base));
  if (*resolved.p2 < *resolved.p1) {
    throw CLI::ValidationError(
        "--p2", std::to_string(*resolved.p2) + " is below P1 " + std::to_string(*resolved.p1) +
                    (choice.p1 ? "" : " (the " + std::string(CostName(resolved.cost)) + " cost's default)") +
                    ": give a P2 of at least P1");
  }
}

// Returns the complaint, or an empty string when nothing conflicts. With --method or --preset the
// run no longer takes the raw road's block search, so the matcher options are then welcome.
std::string RawRoadMatcherProblem(const CLI::App& command, const MatchingChoice& choice) {
  if (choice.method || choice.preset) return {};
  // The first match in the table's order is named, whatever the order on the command line.
  // --memory-limit is not in the table, since it does not change the matcher.
  for (const char* name : kMatcherOptions) {
    if (command.count(name) > 0) {
      return std::string(name) + " would change the raw road's block search of a 256 x 256 raw pair: give --method "
             "block (or sgm) too to take the real-data road's matcher";
    }
  }
  return {};
}

StereoOptions ApplyMatchingChoice(const MatchingChoice& choice, StereoOptions base) {
  if (choice.preset) {
    // WithPreset may replace the block size, so the one in `base` is saved and put back if the
    // user gave it. The command has to set choice.blockGiven itself, as AddMatchingOptions adds no
    // --block.
    const int block = base.blockSize;
    base = WithPreset(base, *choice.preset);
    if (choice.blockGiven) base.blockSize = block;
  }
  // This is assigned unconditionally, so a method already in `base` does not survive: with neither
  // --method nor --preset the result is the block method. The single options follow the preset so
  // that they win over it.
  base.method = choice.Method();
  Set(choice.minDisparity, base.minDisparity);
  Set(choice.cost, base.cost);
  Set(choice.sobelCap, base.sobelCap);
  Set(choice.census, base.census);
  Set(choice.p1, base.p1);
  Set(choice.p2, base.p2);
  // A missing flag must not clear a setting that the base or the preset turned on, so false is
  // never copied.
  if (choice.adaptiveP2) base.adaptiveP2 = true;
  Set(choice.paths, base.paths);
  Set(choice.uniqueness, base.uniqueness);
  Set(choice.leftRightCheck, base.leftRightCheck);
  Set(choice.leftRightTolerance, base.leftRightTolerance);
  Set(choice.subPixel, base.subPixel);
  Set(choice.median, base.median);
  Set(choice.speckleSize, base.speckleSize);
  Set(choice.speckleRange, base.speckleRange);
  Set(choice.fillBackground, base.fillBackground);
  Set(choice.refineBlocks, base.refineBlocks);
  // The result is not resolved yet: optionals that nobody set stay empty, and each user passes it
  // through ResolvedOptions.
  return base;
}

// Returns an empty string when the image is large enough. It resolves the options first, so a
// window or median that comes from a default or a preset is checked too.
std::string MatchingFitProblem(int rows, int columns, const StereoOptions& options) {
  const StereoOptions o = ResolvedOptions(options);
  const std::string size = "an image " + std::to_string(columns) + (columns == 1 ? " column" : " columns") +
                           " wide and " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " high";
  if (o.method != MatchMethod::kBlock && o.cost == MatchCost::kCensus) {
    const bool small = o.census == CensusWindow::k5x5;
    // The windows are named columns x rows, so 9x7 needs 9 columns but only 7 rows. An image 8
    // wide and 7 high fails it and is pointed to 5x5; when 5x5 itself fails there is no smaller
    // window, so the advice is another cost.
    if (columns < (small ? 5 : 9) || rows < (small ? 5 : 7)) {
      return std::string("--census: the ") + std::string(CensusName(o.census)) + " window does not fit " + size +
             (small ? "; give another --cost" : "; give 5x5 or a larger image");
    }
  }
  // With the census cost an image that got this far has at least 5 rows and columns, so this can
  // only stop the other costs.
  if (o.method != MatchMethod::kBlock && *o.median && (columns < 3 || rows < 3)) {
    return "--median: the 3x3 median does not fit " + size + "; give --median off";
  }
  return {};
}

std::string MatchingMemoryProblem(int rows, int columns, const StereoOptions& options, std::uint64_t memoryLimit) {
  // The resolved copy serves only the advice in the message; CheckMemoryLimit gets the options as
  // they came. Five paths are suggested only to a semi-global run with eight, as they need less
  // memory.
  const StereoOptions o = ResolvedOptions(options);
  if (const Status check = CheckMemoryLimit(rows, columns, options, memoryLimit); !check) {
    return "--memory-limit: " + check.error().message + "; give a larger --memory-limit" +
           (o.method != MatchMethod::kBlock && o.paths == 8 ? ", --paths 5" : "") + " or a smaller --range";
  }
  return {};
}

nlohmann::ordered_json MatchingJson(const StereoOptions& options, const MatchingChoice& choice) {
  // The object reports resolved values, so a reader sees the defaults that were in force and not
  // just what was typed.
  const StereoOptions o = ResolvedOptions(options);
  nlohmann::ordered_json object;
  object["method"] = std::string(MethodName(o.method));
  // A block run without a preset has no "preset" key at all, while a semi-global run chosen by
  // --method gets the key with null. Since ordered_json keeps insertion order, moving these
  // statements would reorder the output.
  if (o.method != MatchMethod::kBlock || choice.preset) {
    object["preset"] = choice.preset ? nlohmann::ordered_json(std::string(PresetName(*choice.preset))) : nullptr;
  }
  const bool sgm = o.method != MatchMethod::kBlock;
  object["min_disparity"] = *o.minDisparity;
  object["cost"] = std::string(CostName(o.cost));
  object["sobel_cap"] = o.sobelCap;
  // Keys that mean nothing to the method in use are left out instead of being set to null, so a
  // reader should test for their presence.
  if (sgm) {
    object["census"] = std::string(CensusName(o.census));
    object["p1"] = *o.p1;
    object["p2"] = *o.p2;
    object["adaptive_p2"] = o.adaptiveP2;
    object["paths"] = o.paths;
    object["uniqueness"] = *o.uniqueness;
  }
  if (!sgm) object["refine_blocks"] = o.refineBlocks;
  object["left_right_check"] = *o.leftRightCheck;
  object["left_right_tolerance"] = o.leftRightTolerance;
  if (sgm) object["sub_pixel"] = *o.subPixel;
  object["median"] = *o.median;
  object["speckle_size"] = *o.speckleSize;
  object["speckle_range"] = *o.speckleRange;
  object["fill"] = o.fillBackground ? "background" : "none";
  // The limit is taken from the choice and is in bytes: "8G" appears as 8589934592.
  object["memory_limit"] = choice.memoryLimit;
  return object;
}

}  // namespace vora::cli
