// SPDX-License-Identifier: Apache-2.0
#include "cli/number_check.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "imageio/read_image.h"

namespace vora::cli {

// from_chars reports the first character it did not use, so "12px" is refused because stop falls
// short of end. It also accepts "inf" and "nan", which isfinite then turns away.
std::optional<double> ParseFiniteNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// With base 10 fixed, "010" gives 10, and "0x10" stops at the x and is refused. A leading plus
// sign or a number too large for int gives nullopt too.
std::optional<int> ParseDecimal(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The lambda copies its captures because CLI11 calls it during parsing, after this function has
// returned. An empty string accepts the value; other text is the error message.
CLI::Validator WholeNumberCheck(const std::string& what, int low, int high) {
  return CLI::Validator(
      [what, low, high](std::string& text) -> std::string {
        const std::optional<int> value = ParseDecimal(text);
        if (!value) return "'" + text + "' is not a whole number";
        if (*value < low || *value > high) {
          return std::to_string(*value) + " is not a " + what + ": give a whole number from " + std::to_string(low) +
                 (high == std::numeric_limits<int>::max() ? "" : " to " + std::to_string(high));
        }
        // The rewritten text reaches CLI11's own conversion when the validator is attached with
        // transform(); check() works on a copy and would lose it.
        text = std::to_string(*value);
        return {};
      },
      "");
}

CLI::Validator NumberCheck(const std::string& what, const std::string& unit, bool positive) {
  return CLI::Validator(
      [what, unit, positive](std::string& text) -> std::string {
        // The text is tested but left as typed, so the message quotes "-5" the way the user wrote
        // it. With positive set, 0 is refused as well.
        const std::optional<double> value = ParseFiniteNumber(text);
        if (!value) return "'" + text + "' is not a number";
        if (positive && !(*value > 0)) {
          return text + " is not a " + what + ": give a positive number" + (unit.empty() ? "" : " of " + unit);
        }
        return {};
      },
      "");
}

// The callback keeps a reference to size, so size must live until parsing is done.
CLI::Option* AddRawSizeOption(CLI::App& command, imageio::ReadOptions& size) {
  return command
      .add_option_function<std::string>(
          // The check below has refused any text this could not read.
          "--size", [&size](const std::string& text) { static_cast<void>(imageio::ParseRawSize(text, size)); },
          "The size of raw inputs, columns x rows (default 256x256)")
      ->type_name("CxR")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Parses into a throwaway object, so a refused text leaves the command's own options
            // untouched.
            imageio::ReadOptions checked;
            const Status parsed = imageio::ParseRawSize(text, checked);
            return parsed ? std::string() : parsed.error().message;
          },
          ""));
}

}  // namespace vora::cli
