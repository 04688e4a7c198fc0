#include "cli/measures_output.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace vora::cli {
namespace {

std::string Cell(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

int Width(const MeasureField& field) { return field.percentage ? 7 : 8; }

std::vector<std::pair<const char*, const SetMeasures*>> Sets(const Measures& measures) {
  std::vector<std::pair<const char*, const SetMeasures*>> sets = {{"all", &measures.all}};
  if (measures.nonocc) sets.emplace_back("nonocc", &*measures.nonocc);
  return sets;
}

}  // namespace

std::string MeasuresTable(const Measures& measures) {
  std::string table = Cell("%-6s %10s", "set", "n");
  for (const MeasureField& field : kMeasureFields) table += Cell(" %*s", Width(field), field.name);
  table += '\n';
  for (const auto& [name, set] : Sets(measures)) {
    table += Cell("%-6s %10lld", name, static_cast<long long>(set->n));
    for (const MeasureField& field : kMeasureFields) {
      const std::optional<double>& value = set->*field.value;
      table += Cell(" %*s", Width(field), FormatMeasure(value, field).c_str());
    }
    table += '\n';
  }
  return table;
}

nlohmann::ordered_json MeasuresJson(const Measures& measures) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [name, set] : Sets(measures)) {
    nlohmann::ordered_json entry;
    entry["n"] = set->n;
    for (const MeasureField& field : kMeasureFields) {
      const std::optional<double>& value = set->*field.value;
      entry[field.name] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    }
    object[name] = std::move(entry);
  }
  return object;
}

}  // namespace vora::cli
