// SPDX-License-Identifier: Apache-2.0
#include "imageio/calibration_file.h"

#include <array>
#include <charconv>
#include <system_error>
#include <vector>

#include "imageio/file_bytes.h"
#include "imageio/image_format.h"

namespace vora::imageio {
namespace {

// A calibration file is a dozen short lines; anything far longer is not one, and is not read whole.
constexpr std::size_t kMaxCalibrationBytes = 64 * 1024;

// Counting '\r' as blank lets files with CRLF line ends parse the same as LF ones. Text that is
// all blanks gives an empty view, which the callers test for.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The number must fill the whole text: from_chars stops at the first character it cannot use, so
// "12px" leaves stop short of end and is refused. It ignores the locale, so the decimal point is
// always '.'.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// "[a b c; d e f; g h i]" as its nine numbers, row by row.
std::optional<std::array<double, 9>> Matrix(std::string_view text) {
  // The length test keeps a lone "[" from failing later and makes size() - 2 below safe from
  // wrapping.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::array<double, 9> entries{};
  int count = 0;
  int rows = 0;
  while (true) {
    const auto semicolon = text.find(';');
    std::string_view row = text.substr(0, semicolon);
    int inRow = 0;
    // Trimming on each pass swallows runs of blanks between numbers, since the remainder kept
    // below still starts with its separator.
    while (!(row = Trimmed(row)).empty()) {
      const auto space = row.find_first_of(" \t");
      const std::optional<double> value = Number(row.substr(0, space));
      // A row's length is checked only once it ends, so this test stops a tenth number from being
      // stored past the array.
      if (!value || count == 9) return std::nullopt;
      entries[count++] = *value;
      ++inRow;
      row = space == std::string_view::npos ? std::string_view{} : row.substr(space);
    }
    // A semicolon after the last row leaves an empty fourth row, which has 0 numbers and is
    // refused here.
    if (inRow != 3) return std::nullopt;
    ++rows;
    if (semicolon == std::string_view::npos) break;
    text = text.substr(semicolon + 1);
  }
  // Two full rows, as in "[1 2 3; 4 5 6]", get this far with rows at 2.
  if (rows != 3) return std::nullopt;
  return entries;
}

Error Failure(std::string message, ErrorCode code = ErrorCode::kCorrupt) { return {code, std::move(message), {}}; }

}  // namespace

CalibrationResult ParseCalibration(std::string_view text, const std::string& name) {
  std::optional<std::array<double, 9>> cam0;
  std::optional<double> doffs;
  std::optional<double> baseline;
  int lineNumber = 0;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    // Blank lines count too, so the number in a message matches the line in an editor.
    ++lineNumber;
    if (line.empty()) continue;
    const std::string where = name + " line " + std::to_string(lineNumber) + ": ";
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      return Failure(where + "'" + std::string(line) + "' is not of the form key=value");
    }
    const std::string key(Trimmed(line.substr(0, equals)));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // Other keys are skipped with their values unread, though their lines still need an '='.
    if (key != "cam0" && key != "doffs" && key != "baseline") continue;
    // Each optional doubles as the mark that its key was seen, so a repeat is an error and not a
    // silent override.
    if ((key == "cam0" && cam0) || (key == "doffs" && doffs) || (key == "baseline" && baseline)) {
      return Failure(where + key + " is given a second time");
    }
    if (key == "cam0") {
      cam0 = Matrix(value);
      if (!cam0) {
        return Failure(where + "cam0 is not a 3 x 3 matrix of numbers [f 0 cx; 0 f cy; 0 0 1]: '" +
                       std::string(value) + "'");
      }
      continue;
    }
    const std::optional<double> number = Number(value);
    if (!number) return Failure(where + key + " is not a number: '" + std::string(value) + "'");
    (key == "doffs" ? doffs : baseline) = number;
  }
  // With several keys absent, the first in this order is reported.
  for (const auto& [key, present] : {std::pair{"cam0", cam0.has_value()}, std::pair{"doffs", doffs.has_value()},
                                     std::pair{"baseline", baseline.has_value()}}) {
    if (!present) return Failure(name + " has no " + key + " line; a calibration file needs cam0, doffs and baseline");
  }
  // The matrix is stored row by row, so [1000 0 320; 0 1000 240; 0 0 1] yields 1000, 320 and 240
  // from indices 0, 2 and 5.
  const CameraModel camera{(*cam0)[0], (*cam0)[2], (*cam0)[5], *baseline, *doffs};
  if (const Status check = CheckCamera(camera); !check) return Failure(name + ": " + check.error().message);
  return camera;
}

namespace {

CalibrationResult ReadCalibration(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code typeError;
  if (std::filesystem::is_directory(path, typeError)) {
    const std::error_code directory = std::make_error_code(std::errc::is_a_directory);
    return Error{ErrorCode::kSystem, "cannot read " + name + ": " + directory.message(), directory};
  }
  FileReader reader(path);
  std::vector<std::uint8_t> bytes;
  // Asking for one byte above the limit tells a file of exactly 65536 bytes, which passes, from a
  // longer one without reading the rest.
  if (Status read = reader.ReadUpTo(bytes, kMaxCalibrationBytes + 1); !read) return read.error();
  if (bytes.size() > kMaxCalibrationBytes) {
    return Failure(name + " is longer than " + std::to_string(kMaxCalibrationBytes) +
                   " bytes; a calibration file is a few short lines",
                   ErrorCode::kTooLarge);
  }
  return ParseCalibration(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
}

}  // namespace

// Wrapping ReadCalibration puts every failure, from reading or parsing, through AboutFile with the
// path in one place.
CalibrationResult ReadCalibrationFile(const std::filesystem::path& path) {
  CalibrationResult read = ReadCalibration(path);
  if (!read) return AboutFile(read.error(), path.string());
  return read;
}

}  // namespace vora::imageio
