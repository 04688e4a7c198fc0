// SPDX-License-Identifier: Apache-2.0
// The --json form of vora-cli estimate's result: one JSON object, for scripts.
//
//   {
//     "inputs": {"right": "r.png", "left": "l.png", "format": "png"},
//     "size": {"columns": 320, "rows": 240},
//     "block": 16, "range": 32, "reference": "right",
//     "psnr": 30.12345,
//     "files": {"result": "out/result.png", "disparity_result": "out/disparity_result.png", ...},
//     "measures": {"all": {...}, "nonocc": {...}, "dense": {...}},
//     "options": {"method": "sgm", "preset": "accurate", "min_disparity": 0, "cost": "census", ...},
//     "invalid": 12.5,
//     "seconds": {"read": 0.01, "estimate": 0.52, "write": 0.03},
//     "stages": {"cost": 0.02, "aggregate": 0.3, "check": 0.01, "filter": 0.02, "render": 0.01}
//   }
//
// "format" is the right input's: "png", "jpeg", "pnm" (PGM or PPM) or "raw". "psnr" is the single-precision
// value at full precision (the shortest decimal that reads back as the same float: 32.56778), the
// string "inf" when the images match over the measured pixels (JSON has no infinity), or null when the
// image has fewer than 2 rows or columns. "files" names every file written, by its option: "result",
// "disparity_result", "disparity_pfm", "disparity_kitti", "disparity_colour", "error_map", "ply", in
// that order, each path as given (the output folder joined with the name). "measures" is there only
// with --gt. "block" is null for the per-pixel method. "options" holds the matcher's options as the run
// took them (cli/matching_options.h), "invalid" the percentage of pixels without a disparity (0 for the
// block method), "seconds" the run's three phases, "stages" (the per-pixel method only) the
// estimation's stages in the order run. Strings are UTF-8; a path byte that is not UTF-8 becomes U+FFFD. Two spaces indent, keys
// in the order above, a newline at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vora::cli {

// The run's seconds: reading the inputs (and the ground truth, the camera, creating the outputs), the
// estimation itself, encoding and writing the outputs.
struct Seconds {
  double read = 0;
  double estimate = 0;
  double write = 0;
};

struct EstimateSummary {
  std::filesystem::path right;
  std::filesystem::path left;
  std::string format;
  int rows = 0;
  int columns = 0;
  std::optional<int> block;  // the block method's; null for the per-pixel method
  int range = 0;
  bool leftReference = false;
  std::optional<float> psnr;  // none: no PSNR (fewer than 2 rows or columns)
  std::vector<std::pair<std::string, std::filesystem::path>> files;  // role, path; in write order
  std::optional<nlohmann::ordered_json> measures;
  nlohmann::ordered_json options;  // cli/matching_options.h's MatchingJson
  double invalid = 0;              // percent of the pixels without a disparity
  Seconds seconds;
  std::vector<std::pair<std::string, double>> stages;  // the per-pixel method's stages, in order
};

// The object above, as text.
std::string EstimateJson(const EstimateSummary& summary);

// A float as a JSON number with the shortest decimal that reads back as the same float (32.56778, not
// 32.567779541015625); "inf" or "-inf" for an infinity, null for a NaN.
nlohmann::ordered_json JsonFloat(float value);

}  // namespace vora::cli
