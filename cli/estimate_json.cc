// SPDX-License-Identifier: Apache-2.0
#include "cli/estimate_json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vora::cli {

// Turns a finished EstimateSummary into the text of one JSON object. ordered_json keeps keys as
// they are inserted, so the order of the statements in EstimateJson is the order of the output.
// JsonFloat handles NaN and the infinities first, since JSON has no numbers for them.
nlohmann::ordered_json JsonFloat(float value) {
  if (std::isnan(value)) return nullptr;
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The float's own shortest decimal, read back as the double nearest to it: that double's shortest
  // decimal is the same text, so 32.56778f is written 32.56778, not 32.567779541015625.
  char text[32];
  // 32 characters hold the shortest form of any float, so the error code is not tested; no
  // terminator is written, and written.ptr marks the end.
  const auto written = std::to_chars(text, text + sizeof text, value);
  double widened = value;
  std::from_chars(text, written.ptr, widened);
  return widened;
}

std::string EstimateJson(const EstimateSummary& summary) {
  nlohmann::ordered_json object;
  object["inputs"] = {{"right", summary.right.string()}, {"left", summary.left.string()}, {"format", summary.format}};
  object["size"] = {{"columns", summary.columns}, {"rows", summary.rows}};
  // Both arms are wrapped because an int and nullptr have no common type.
  object["block"] = summary.block ? nlohmann::ordered_json(*summary.block) : nlohmann::ordered_json(nullptr);
  object["range"] = summary.range;
  object["reference"] = summary.leftReference ? "left" : "right";
  object["psnr"] = summary.psnr ? JsonFloat(*summary.psnr) : nlohmann::ordered_json(nullptr);
  // Starts as an object, so that no files give {} and not null.
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  for (const auto& [role, path] : summary.files) files[role] = path.string();
  object["files"] = std::move(files);
  if (summary.measures) object["measures"] = *summary.measures;
  object["options"] = summary.options;
  object["invalid"] = summary.invalid;
  object["seconds"] = {{"read", summary.seconds.read}, {"estimate", summary.seconds.estimate},
                       {"write", summary.seconds.write}};
  if (!summary.stages.empty()) {
    nlohmann::ordered_json stages = nlohmann::ordered_json::object();
    for (const auto& [stage, seconds] : summary.stages) stages[stage] = seconds;
    object["stages"] = std::move(stages);
  }
  // The default handler would throw on a path byte that is not UTF-8.
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vora::cli
