// SPDX-License-Identifier: Apache-2.0
#include "cli/measures_output.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "imageio/measure_text.h"

namespace vora::cli {
namespace {

// Formats one piece of text in a 64-byte buffer, so a result holds at most 63 characters and
// snprintf cuts off the rest. The density line of the dense figures comes close: with 66.67 it
// takes 57 characters, its newline included. Measure a longer format before adding it.
std::string Cell(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The header line and the rows both take their column widths from here, which keeps each name
// above its values.
int Width(const MeasureField& field) { return field.percentage ? 7 : 8; }

using NamedSets = std::vector<std::pair<const char*, const SetMeasures*>>;

// Holds pointers into the caller's measures, not copies, so the result must not outlive them.
// Without a mask there is no nonocc entry, and both the table and the JSON leave that set out.
NamedSets Sets(const SetMeasures& all, const std::optional<SetMeasures>& nonocc) {
  NamedSets sets = {{"all", &all}};
  if (nonocc) sets.emplace_back("nonocc", &*nonocc);
  return sets;
}

std::string Rows(const NamedSets& sets) {
  std::string rows;
  for (const auto& [name, set] : sets) {
    rows += Cell("%-6s %10lld", name, static_cast<long long>(set->n));
    for (const MeasureField& field : kMeasureFields) {
      const std::optional<double>& value = set->*field.value;
      rows += Cell(" %*s", Width(field), FormatMeasure(value, field).c_str());
    }
    rows += '\n';
  }
  return rows;
}

nlohmann::ordered_json Number(const std::optional<double>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Adds to whatever the object already holds. An ordered_json keeps the order of insertion, so the
// density set before the call stays ahead of the sets.
void AddSets(nlohmann::ordered_json& object, const NamedSets& sets) {
  for (const auto& [name, set] : sets) {
    nlohmann::ordered_json entry;
    entry["n"] = set->n;
    for (const MeasureField& field : kMeasureFields) entry[field.name] = Number(set->*field.value);
    object[name] = std::move(entry);
  }
}

}  // namespace

std::string MeasuresTable(const Measures& measures) {
  std::string table = Cell("%-6s %10s", "set", "n");
  for (const MeasureField& field : kMeasureFields) table += Cell(" %*s", Width(field), field.name);
  table += '\n';
  table += Rows(Sets(measures.all, measures.nonocc));
  const DenseMeasures& dense = measures.dense;
  // Past this return the density is dereferenced unchecked, so it must have a value whenever
  // HadHoles() is true.
  if (!dense.HadHoles()) return table;
  table += Cell("dense: holes filled from the background, density %.2f %%\n", *dense.density);
  table += Rows(Sets(dense.all, dense.nonocc));
  return table;
}

nlohmann::ordered_json MeasuresJson(const Measures& measures) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  AddSets(object, Sets(measures.all, measures.nonocc));
  nlohmann::ordered_json dense = nlohmann::ordered_json::object();
  dense["density"] = Number(measures.dense.density);
  AddSets(dense, Sets(measures.dense.all, measures.dense.nonocc));
  object["dense"] = std::move(dense);
  return object;
}

}  // namespace vora::cli
