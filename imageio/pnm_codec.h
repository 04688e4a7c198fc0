// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: PGM and PPM files, ours (the format is a few lines of text and the samples).
//
// Read: P2 (plain PGM), P3 (plain PPM), P5 (PGM), P6 (PPM). The header is the magic number, the width,
// the height and maxval (1 to 65535), separated by whitespace, with "#" comments to the end of a line;
// one whitespace byte ends it. Binary samples are one byte when maxval < 256, else two, big-endian;
// plain ones are decimal numbers separated by whitespace. A sample above maxval is an error. Bytes
// after the last sample are ignored (a second image in the file included).
// Write: P5 (grey) or P6 (RGB), maxval 255, the header "P5\n<columns> <rows>\n255\n" (or "P6 ...").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imageio/samples.h"
#include "imaging/image.h"

namespace vora::imageio {

// Success, or an Error (samples.h's codes) whose one-line message names `name`: "x.pgm is a truncated PGM/PPM file",
// "x.pgm is a corrupt PGM/PPM file (a sample of 300 is above maxval 255)", "x.pgm: " + a refusal.
// The file's length is checked against its size before the sink is told, so a header that promises
// more samples than the file can hold allocates nothing.
Status DecodePnm(std::span<const std::uint8_t> bytes, const std::string& name, SampleSink& sink);

// The P5 file of the image.
std::vector<std::uint8_t> PgmFileBytes(const GreyImage& image);
// The P6 file of the image.
std::vector<std::uint8_t> PpmFileBytes(const RgbImage& image);

}  // namespace vora::imageio
