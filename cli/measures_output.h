// SPDX-License-Identifier: Apache-2.0
// The ground-truth measures as vora-cli prints them: a table for people, a JSON object for scripts.
// Shared by `vora-cli eval` and `vora-cli estimate --gt`.
//
// The table: a header line, then one row per set (all, then nonocc when a mask was given), columns
// separated by spaces and right-aligned; then, when the estimate has holes in the set "all", the dense
// figures (imaging/evaluate.h): a line with the density, and the same rows once the holes are filled
// from the background:
//   set             n  bad0.5    bad1    bad2    bad4 invalid   avgerr      rms      A50      A90      A95      A99      D1
//   all             9   44.44   33.33   33.33   11.11   33.33    2.208    2.867    0.750    4.500    4.500    4.500   55.56
//   nonocc          0     n/a     n/a     n/a     n/a     n/a      n/a      n/a      n/a      n/a      n/a      n/a     n/a
//   dense: holes filled from the background, density 66.67 %
//   all             9   77.78   66.67   66.67   33.33    0.00    3.139    3.746    4.000    6.000    6.000    6.000   55.56
//   nonocc          0     n/a     n/a     n/a     n/a     n/a      n/a      n/a      n/a      n/a      n/a      n/a     n/a
// The set's name takes 6 characters, left-aligned; n 10; the percentages 7; the pixel values 8.
// n is a whole number; bad0.5 to invalid and D1 are percentages with two decimals; avgerr, rms and the
// quantiles are pixels with three decimals; a measure without a value reads "n/a".
//
// The JSON object: {"all": {...}, "nonocc": {...}, "dense": {"density": d, "all": {...},
// "nonocc": {...}}} (nonocc only with a mask), each set with the keys n, bad0.5, bad1, bad2, bad4,
// invalid, avgerr, rms, A50, A90, A95, A99, D1 in that order; numbers at full precision (the shortest
// decimal that reads back as the same double), null for n/a. The density is a percentage; "dense" is
// there whether or not the estimate has holes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "imaging/evaluate.h"

namespace vora::cli {

// The table, each line ended by '\n'.
std::string MeasuresTable(const Measures& measures);

// The object that goes under the "measures" key.
nlohmann::ordered_json MeasuresJson(const Measures& measures);

}  // namespace vora::cli
