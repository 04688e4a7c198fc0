// SPDX-License-Identifier: Apache-2.0
#include "cli/ground_truth.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "cli/diagnostics.h"
#include "cli/exit_code.h"
#include "cli/number_check.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/colour_map.h"

namespace vora::cli {
namespace {

// Reads a ground truth with its optional mask and judges an estimate against them. ReadGroundTruth
// takes the truth from ReadTruth, which tries the disparity formats first and falls back to grey
// levels, and then holds the mask against the truth just read. A failed reading comes back as an
// empty optional with an exit status, after one line on the error stream. CheckGroundTruthSize has
// to pass before JudgeEstimate, which does no size check of its own. The error map leaves here as
// PNG bytes; writing them is the command's work.
std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

// The empty groundTruth is what marks a failure: ReadGroundTruth tests it and hands the exit
// status on unchanged.
GroundTruthReading Refused(int exitCode) { return {std::nullopt, exitCode}; }

// The ground truth alone: a disparity file, or else 8-bit grey levels scaled by --gt-scale.
GroundTruthReading ReadTruth(const GroundTruthOptions& options, std::ostream& err) {
  const std::string name = options.file.string();
  imageio::ReadResult<DisparityImage> disparities = imageio::ReadDisparities(options.file);
  if (disparities) {
    // The file has decoded, so its values already have a fixed meaning; a K accepted here would
    // have no effect, hence a usage error instead of silence.
    if (options.scale) {
      err << kErrorPrefix << "--gt-scale is for 8-bit ground truths, and " << name
          << (disparities->format == imageio::ImageFormat::kPfm
                  ? " is a PFM file, which holds the disparities as they are\n"
                  : " is a KITTI 16-bit PNG, which holds disparity x 256\n");
      return Refused(kExitUsage);
    }
    return {GroundTruth{std::move(disparities->image), std::nullopt}, kExitOk};
  }
  const std::optional<imageio::ImageFormat> found = imageio::FormatOf(disparities.error());
  // An empty optional compares unequal to both formats, so an error without a known format also
  // ends here with the first decoder's message. Only a PNG or PNM gets a second try as grey
  // levels.
  if (found != imageio::ImageFormat::kPng && found != imageio::ImageFormat::kPnm) {
    err << kErrorPrefix << disparities.error().message << '\n';
    return Refused(kExitFileError);
  }
  // A PNG or PGM that is no disparity file may be an older ground truth of grey levels.
  const imageio::ReadResult<GreyImage> levels = imageio::ReadGreyLevels(options.file);
  if (!levels) {
    err << kErrorPrefix << levels.error().message << '\n';
    return Refused(kExitFileError);
  }
  // This is asked only after the levels were decoded, so a broken file gets the file status and
  // not a request for a scale.
  if (!options.scale) {
    err << kErrorPrefix << name << " holds 8-bit grey levels: give --gt-scale K, the factor its values hold the "
        << "disparities by (value / K; 0 is unknown)\n";
    return Refused(kExitUsage);
  }
  // With K = 4 a level of 40 becomes disparity 10, while level 0 becomes unknown and not disparity
  // 0. The option's check has already refused a K of 0, so the division is defined.
  return {GroundTruth{GroundTruthFromGrey(levels->image, *options.scale), std::nullopt}, kExitOk};
}

}  // namespace

CLI::Option* AddGroundTruthOptions(CLI::App& command, GroundTruthOptions& options) {
  CLI::Option* gt = command.add_option(
      "--gt", options.file,
      "Ground truth: PFM, KITTI 16-bit PNG, or an 8-bit grey PNG/PGM with --gt-scale")->type_name("FILE");
  command.add_option("--gt-scale", options.scale, "An 8-bit ground truth holds disparity x K")
      ->type_name("K")
      ->transform(NumberCheck("scale", "", true))
      ->needs(gt);
  command.add_option("--mask", options.mask,
                     "Occlusion mask at the ground truth's size: 255 not occluded, 128 occluded, 0 no ground truth")
      ->type_name("FILE")
      ->needs(gt);
  command.add_option("--error-map", options.errorMap, "Write the error map as an RGB PNG")
      ->type_name("FILE.png")
      ->needs(gt)
      ->check(CLI::Validator(
          [](const std::string& name) -> std::string {
            // Only the last extension counts: "a.b.png" passes. A file named just ".png" has no
            // extension for std::filesystem and is refused, as is a mixed-case ".Png".
            const std::string extension = std::filesystem::path(name).extension().string();
            if (extension == ".png" || extension == ".PNG") return {};
            return name + ": the error map is written as PNG; give a name ending in .png";
          },
          ""));
  return gt;
}

std::optional<DisparityImage> ReadDisparityFile(const std::filesystem::path& path, std::ostream& err) {
  imageio::ReadResult<DisparityImage> result = imageio::ReadDisparities(path);
  if (!result) {
    err << kErrorPrefix << result.error().message << '\n';
    return std::nullopt;
  }
  return std::move(result->image);
}

GroundTruthReading ReadGroundTruth(const GroundTruthOptions& options, std::ostream& err) {
  GroundTruthReading reading = ReadTruth(options, err);
  // Without --mask the reading is complete and its mask stays std::nullopt, which JudgeEstimate
  // turns into a null pointer.
  if (!reading.groundTruth || options.mask.empty()) return reading;
  const DisparityImage& truth = reading.groundTruth->truth;

  const std::string maskName = options.mask.string();
  imageio::ReadResult<GreyImage> mask = imageio::ReadGreyLevels(options.mask);
  if (!mask) {
    err << kErrorPrefix << mask.error().message << '\n';
    return Refused(kExitFileError);
  }
  // Size comes before content. A mask of another size may be a good file paired wrongly, so it is
  // a usage error; a forbidden value below makes the file itself bad, which is a file error.
  if (mask->image.rows != truth.rows || mask->image.columns != truth.columns) {
    err << kErrorPrefix << "the mask " << maskName << " is " << SizeText(mask->image.rows, mask->image.columns)
        << " but the ground truth " << options.file.string() << " is " << SizeText(truth.rows, truth.columns)
        << "; they must be the same size\n";
    return Refused(kExitUsage);
  }
  if (const Status check = CheckMaskValues(mask->image); !check) {
    err << kErrorPrefix << maskName << ": " << check.error().message << '\n';
    return Refused(kExitFileError);
  }
  // The mask is attached only after both checks, so a returned ground truth never holds a refused
  // one.
  reading.groundTruth->mask = std::move(mask->image);
  return reading;
}

bool CheckGroundTruthSize(const GroundTruth& groundTruth, int rows, int columns, std::ostream& err) {
  // The estimate's size goes first and the truth's second, rows before columns. An estimate of 100
  // x 200 accepts a truth of 100 x 200, 200 x 400 or 400 x 800.
  const Status check = CheckTruthSize(rows, columns, groundTruth.truth.rows, groundTruth.truth.columns);
  if (check) return true;
  err << kErrorPrefix << check.error().message << '\n';
  return false;
}

Judgement JudgeEstimate(const GroundTruthOptions& options, const DisparityImage& estimate,
                        const GroundTruth& groundTruth) {
  // This points into groundTruth, which has to stay alive for both the measures and the error map.
  const GreyImage* mask = groundTruth.mask ? &*groundTruth.mask : nullptr;
  Judgement judgement{Evaluate(estimate, groundTruth.truth, mask), {}};
  if (!options.errorMap.empty()) {
    imageio::Encoded png = imageio::EncodeRgbPng(ErrorMap(estimate, groundTruth.truth, mask));
    // The map has the ground truth's size, which its reader held to the limits: only a failing libpng
    // can refuse it, and vora-cli reports that as any other failure.
    if (!png) {
      throw std::runtime_error("cannot encode the error map " + options.errorMap.string() + ": " +
                               png.error().message);
    }
    judgement.errorMapPng = std::move(png->bytes);
  }
  return judgement;
}

}  // namespace vora::cli
