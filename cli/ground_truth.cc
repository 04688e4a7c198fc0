#include "cli/ground_truth.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "cli/exit_code.h"
#include "cli/judged_file.h"
#include "cli/number_check.h"
#include "imaging/colour_map.h"

namespace vora::cli {
namespace {

std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

GroundTruthReading Refused(int exitCode) { return {std::nullopt, exitCode}; }

// A KITTI 16-bit PNG: 0 is "no value", any other value v is v / 256.
DisparityImage KittiDisparities(const JudgedFile& file) {
  DisparityImage disparity(file.rows, file.columns);
  for (std::size_t i = 0; i < file.samples16.size(); ++i) {
    const std::uint16_t value = file.samples16[i];
    disparity.values[i] = value == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(value / 256.0);
  }
  return disparity;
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
            const std::string extension = std::filesystem::path(name).extension().string();
            if (extension == ".png" || extension == ".PNG") return {};
            return name + ": the error map is written as PNG; give a name ending in .png";
          },
          ""));
  return gt;
}

std::optional<DisparityImage> ReadDisparityFile(const std::filesystem::path& path, std::ostream& err) {
  const std::optional<JudgedFile> file = ReadJudgedFile(path, err);
  if (!file) return std::nullopt;
  switch (file->kind) {
    case JudgedFile::kFloat: return file->disparity;
    case JudgedFile::kSixteenBit: return KittiDisparities(*file);
    case JudgedFile::kEightBit:
    case JudgedFile::kOther: break;
  }
  err << "error: " << path.string() << " is " << file->description
      << ", not a disparity map: give a PFM or a KITTI 16-bit PNG\n";
  return std::nullopt;
}

GroundTruthReading ReadGroundTruth(const GroundTruthOptions& options, std::ostream& err) {
  const std::string name = options.file.string();
  const std::optional<JudgedFile> file = ReadJudgedFile(options.file, err);
  if (!file) return Refused(kExitFileError);
  GroundTruth groundTruth;
  switch (file->kind) {
    case JudgedFile::kFloat:
    case JudgedFile::kSixteenBit:
      if (options.scale) {
        err << "error: --gt-scale is for 8-bit ground truths, and " << name << " is " << file->description
            << (file->kind == JudgedFile::kFloat ? ", which holds disparities as they are\n"
                                                  : ", which holds disparity x 256\n");
        return Refused(kExitUsage);
      }
      groundTruth.truth = file->kind == JudgedFile::kFloat ? file->disparity : KittiDisparities(*file);
      break;
    case JudgedFile::kEightBit:
      if (!options.scale) {
        err << "error: " << name << " is " << file->description
            << ": give --gt-scale K, the factor its values hold the disparities by (value / K; 0 is unknown)\n";
        return Refused(kExitUsage);
      }
      groundTruth.truth = GroundTruthFromGrey(file->grey, *options.scale);
      break;
    case JudgedFile::kOther:
      err << "error: " << name << " is " << file->description
          << ", not a ground truth: give a PFM, a KITTI 16-bit PNG or an 8-bit grey PNG/PGM\n";
      return Refused(kExitFileError);
  }
  if (options.mask.empty()) return {std::move(groundTruth), kExitOk};

  const std::string maskName = options.mask.string();
  const std::optional<JudgedFile> mask = ReadJudgedFile(options.mask, err);
  if (!mask) return Refused(kExitFileError);
  if (mask->kind != JudgedFile::kEightBit) {
    err << "error: " << maskName << " is " << mask->description << ", not a mask: give an 8-bit grey PNG or PGM\n";
    return Refused(kExitFileError);
  }
  if (mask->rows != groundTruth.truth.rows || mask->columns != groundTruth.truth.columns) {
    err << "error: the mask " << maskName << " is " << SizeText(mask->rows, mask->columns) << " but the ground truth "
        << name << " is " << SizeText(groundTruth.truth.rows, groundTruth.truth.columns)
        << "; they must be the same size\n";
    return Refused(kExitUsage);
  }
  if (const std::string problem = MaskValueProblem(mask->grey); !problem.empty()) {
    err << "error: " << maskName << ": " << problem << '\n';
    return Refused(kExitFileError);
  }
  groundTruth.mask = mask->grey;
  return {std::move(groundTruth), kExitOk};
}

bool CheckGroundTruthSize(const GroundTruth& groundTruth, int rows, int columns, std::ostream& err) {
  const std::string problem = TruthSizeProblem(rows, columns, groundTruth.truth.rows, groundTruth.truth.columns);
  if (problem.empty()) return true;
  err << "error: " << problem << '\n';
  return false;
}

Judgement JudgeEstimate(const GroundTruthOptions& options, const DisparityImage& estimate,
                        const GroundTruth& groundTruth) {
  const GreyImage* mask = groundTruth.mask ? &*groundTruth.mask : nullptr;
  Judgement judgement{Evaluate(estimate, groundTruth.truth, mask), {}};
  if (!options.errorMap.empty()) judgement.errorMapPng = EncodeRgbPng(ErrorMap(estimate, groundTruth.truth, mask));
  return judgement;
}

}  // namespace vora::cli
