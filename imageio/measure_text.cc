// SPDX-License-Identifier: Apache-2.0
#include "imageio/measure_text.h"

#include <charconv>
#include <iterator>

namespace vora {

int MeasureDecimals(const MeasureField& field) { return field.percentage ? 2 : 3; }

std::string FormatMeasure(const std::optional<double>& value, const MeasureField& field) {
  if (!value) return "n/a";
  // to_chars is correctly rounded by definition, whatever the C library's printf does.
  char text[400];
  const std::to_chars_result written =
      std::to_chars(std::begin(text), std::end(text), *value, std::chars_format::fixed, MeasureDecimals(field));
  return std::string(text, written.ptr);
}

}  // namespace vora
