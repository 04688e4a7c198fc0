// The --json form of vora-cli estimate's result: one JSON object, for scripts.
//
//   {
//     "inputs": {"right": "r.png", "left": "l.png", "format": "png"},
//     "size": {"columns": 320, "rows": 240},
//     "block": 16, "range": 32, "reference": "right",
//     "psnr": 30.12345,
//     "files": {"result": "out/result.png", "disparity_result": "out/disparity_result.png", ...},
//     "measures": {"all": {...}, "nonocc": {...}}
//   }
//
// "format" is the right input's: "png", "jpeg", "pnm" (PGM or PPM) or "raw". "psnr" is the single-precision
// value at full precision (the shortest decimal that reads back as the same float: 32.56778), the
// string "inf" when the images match over the measured pixels (JSON has no infinity), or null when the
// image has fewer than 2 rows or columns. "files" names every file written, by its option: "result",
// "disparity_result", "disparity_pfm", "disparity_kitti", "disparity_colour", "error_map", "ply", in
// that order, each path as given (the output folder joined with the name). "measures" is there only
// with --gt. Strings are UTF-8; a path byte that is not UTF-8 becomes U+FFFD. Two spaces indent, keys
// in the order above, a newline at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vora::cli {

struct EstimateSummary {
  std::filesystem::path right;
  std::filesystem::path left;
  std::string format;
  int rows = 0;
  int columns = 0;
  int block = 0;
  int range = 0;
  bool leftReference = false;
  std::optional<float> psnr;  // none: no PSNR (fewer than 2 rows or columns)
  std::vector<std::pair<std::string, std::filesystem::path>> files;  // role, path; in write order
  std::optional<nlohmann::ordered_json> measures;
};

// The object above, as text.
std::string EstimateJson(const EstimateSummary& summary);

// A float as a JSON number with the shortest decimal that reads back as the same float (32.56778, not
// 32.567779541015625); "inf" or "-inf" for an infinity, null for a NaN.
nlohmann::ordered_json JsonFloat(float value);

}  // namespace vora::cli
