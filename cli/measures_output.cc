#include "cli/measures_output.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace vora::cli {
namespace {

// The columns after n, in the order of the table and of the JSON keys.
struct Column {
  const char* name;
  std::optional<double> SetMeasures::*value;
  int decimals;  // 2 for percentages, 3 for pixels
};

constexpr Column kColumns[] = {
    {"bad0.5", &SetMeasures::bad05, 2}, {"bad1", &SetMeasures::bad1, 2},     {"bad2", &SetMeasures::bad2, 2},
    {"bad4", &SetMeasures::bad4, 2},    {"invalid", &SetMeasures::invalid, 2}, {"avgerr", &SetMeasures::avgerr, 3},
    {"rms", &SetMeasures::rms, 3},      {"A50", &SetMeasures::a50, 3},       {"A90", &SetMeasures::a90, 3},
    {"A95", &SetMeasures::a95, 3},      {"A99", &SetMeasures::a99, 3},       {"D1", &SetMeasures::d1, 2},
};

std::string Cell(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

int Width(const Column& column) { return column.decimals == 2 ? 7 : 8; }

std::vector<std::pair<const char*, const SetMeasures*>> Sets(const Measures& measures) {
  std::vector<std::pair<const char*, const SetMeasures*>> sets = {{"all", &measures.all}};
  if (measures.nonocc) sets.emplace_back("nonocc", &*measures.nonocc);
  return sets;
}

}  // namespace

std::string MeasuresTable(const Measures& measures) {
  std::string table = Cell("%-6s %10s", "set", "n");
  for (const Column& column : kColumns) table += Cell(" %*s", Width(column), column.name);
  table += '\n';
  for (const auto& [name, set] : Sets(measures)) {
    table += Cell("%-6s %10lld", name, static_cast<long long>(set->n));
    for (const Column& column : kColumns) {
      const std::optional<double>& value = set->*column.value;
      table += value ? Cell(" %*.*f", Width(column), column.decimals, *value) : Cell(" %*s", Width(column), "n/a");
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
    for (const Column& column : kColumns) {
      const std::optional<double>& value = set->*column.value;
      entry[column.name] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    }
    object[name] = std::move(entry);
  }
  return object;
}

}  // namespace vora::cli
