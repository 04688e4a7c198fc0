// The files that the ground-truth measures read, as imageio/ decodes them, sorted by what they can be:
// a disparity map of floats (PFM), 16-bit grey samples (a KITTI disparity PNG), 8-bit grey samples (an
// older Middlebury ground truth, a mask), or anything else (colour, other depths), which no measure
// takes. The samples are the file's own, not converted: a 16-bit value stays 16 bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace vora::cli {

struct JudgedFile {
  enum Kind { kFloat, kSixteenBit, kEightBit, kOther };
  Kind kind = kOther;
  int rows = 0;
  int columns = 0;
  DisparityImage disparity;             // kFloat: the values, NaN or infinity where there is none
  std::vector<std::uint16_t> samples16;  // kSixteenBit: one sample a pixel, row-major
  GreyImage grey;                       // kEightBit
  std::string description;              // for messages: "a 16-bit grey PNG", "an RGB PNG", "a PFM", ...
};

// Reads the file at `path`. A file that cannot be read or decoded (missing, truncated, not an image,
// too large): one "error: " line naming it and the reason, and std::nullopt.
std::optional<JudgedFile> ReadJudgedFile(const std::filesystem::path& path, std::ostream& err);

// `image` as an 8-bit RGB PNG.
std::vector<std::uint8_t> EncodeRgbPng(const RgbImage& image);

}  // namespace vora::cli
