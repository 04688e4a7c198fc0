// SPDX-License-Identifier: Apache-2.0
// A console reporter that also keeps each benchmark's real time per iteration, in seconds, by name
// ("BM_Name" or "BM_Name/args"): the median when repetitions are asked for, otherwise the single
// measurement, and its user counters likewise. The benchmark programs print their ratio tables from it
// after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vora::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      if (median || !m_seconds.contains(key)) {
        m_seconds[key] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, counter] : run.counters) m_counters[key + ":" + name] = counter.value;
      }
    }
  }

  std::optional<double> Seconds(const std::string& key) const {
    const auto found = m_seconds.find(key);
    if (found == m_seconds.end()) return std::nullopt;
    return found->second;
  }

  // A user counter of the same run, by the benchmark's key and the counter's name.
  std::optional<double> Counter(const std::string& key, const std::string& name) const {
    const auto found = m_counters.find(key + ":" + name);
    if (found == m_counters.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, double> m_seconds;
  std::map<std::string, double> m_counters;
};

}  // namespace vora::bench
