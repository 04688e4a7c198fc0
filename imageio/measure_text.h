// SPDX-License-Identifier: Apache-2.0
// The ground-truth measures as the programs show them: the one text of a measure, read by vora-cli's
// table and the desktop's measures window alike.
#pragma once

#include <optional>
#include <string>

#include "imaging/evaluate.h"

namespace vora {

// A measure as every table shows it: percentages with 2 decimals, pixels with 3, rounded to the nearest
// on the exact binary value and a tie to the even digit, as printf's %.2f does; "n/a" when absent. So
// 3.125 (exact in binary) gives "3.12" and 0.375 "0.38", while 2.675 (stored just below) gives "2.67".
int MeasureDecimals(const MeasureField& field);
std::string FormatMeasure(const std::optional<double>& value, const MeasureField& field);

}  // namespace vora
