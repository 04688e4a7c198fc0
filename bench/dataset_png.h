// SPDX-License-Identifier: Apache-2.0
// PNG files as the stereo datasets write them, for the benchmarks that read what users read: 8-bit
// grey, zlib level 6 and the Paeth filter on every row (libpng directly, not imageio/'s fast settings),
// and a plain serial decode of such a file with libpng, the reference a whole vora-cli run is set
// against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/image.h"

namespace vora::bench {

// The file's bytes; empty when libpng failed.
std::vector<std::uint8_t> EncodeDatasetPng(const GreyImage& image);

// Writes EncodeDatasetPng(image) to `path`. False when it could not.
bool WriteDatasetPng(const std::filesystem::path& path, const GreyImage& image);

// Reads `path` (fread of the whole file) and decodes it row by row with libpng on the calling thread,
// into one rows x columns buffer: what a plain reader of an 8-bit grey PNG does. The number of pixels,
// or 0 when it failed.
std::int64_t DecodePngSerially(const std::filesystem::path& path);

}  // namespace vora::bench
