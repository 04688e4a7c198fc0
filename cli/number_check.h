// SPDX-License-Identifier: Apache-2.0
// Checks of numeric option values while CLI11 parses them, with messages that say what the value is for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace vora::imageio {
struct ReadOptions;
}  // namespace vora::imageio

namespace vora::cli {

// A decimal number as std::from_chars reads it ("12", "-0.5", "1e3"), finite, and nothing else around it.
std::optional<double> ParseFiniteNumber(std::string_view text);

// Decimal digits with an optional minus sign, nothing else. CLI11's own integer conversion reads "010"
// as octal 8 and "0x10" as 16, which is not what anyone typing a count means, so the transforms hand it
// the value in canonical decimal.
std::optional<int> ParseDecimal(const std::string& text);

// A CLI11 transform for a whole decimal number from `low` to `high` (std::numeric_limits<int>::max():
// no upper bound); `what` names it: "40 is not a search range: give a whole number from 1 to 1024",
// "'x' is not a whole number".
CLI::Validator WholeNumberCheck(const std::string& what, int low, int high);

// A CLI11 transform for an option that takes a finite number; with `positive`, one above 0. `what` names
// the quantity in the message: NumberCheck("focal length", "pixels", true) refuses "-5" with
// "-5 is not a focal length: give a positive number of pixels", and "abc" with "'abc' is not a number".
CLI::Validator NumberCheck(const std::string& what, const std::string& unit, bool positive);

// Adds --size CxR, the size of raw inputs, checked while parsing (imageio::ParseRawSize), to `command`.
CLI::Option* AddRawSizeOption(CLI::App& command, imageio::ReadOptions& size);

}  // namespace vora::cli
