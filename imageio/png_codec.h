// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: PNG through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imageio/samples.h"

namespace vora::imageio {

// Decodes the PNG file in `bytes` into `sink`: every bit depth and colour type, interlaced or not.
// Grey, grey and alpha, RGB and RGBA come as their samples (1, 2 and 4-bit ones unscaled, maxValue
// 2^depth - 1; 16-bit ones whole); a palette image comes as the RGB of its entries. Transparency (tRNS),
// gamma and the other ancillary chunks are ignored. Success, or an Error (samples.h's codes) whose
// one-line message names `name`: "x.png is a truncated PNG file", "x.png is a corrupt PNG file (IDAT:
// CRC error)", "x.png: " + the sink's refusal. The whole file is read, to IEND, before it counts as decoded.
// Image data past the last row is refused, and not decoded beyond a few kilobytes (libpng would inflate
// all of it, and 4 GiB of zeros fit in 4 MB): "x.png is a corrupt PNG file (more image data than its
// 16 x 16 pixels)", or where only a little follows, libpng's own words for it, "(IDAT: Too much image
// data)" or "(IDAT: Extra compressed data)". `bytesRead`, when given, receives how many bytes of the file
// were read; decoding the image data among them costs at most about 1032 times their count.
Status DecodePng(std::span<const std::uint8_t> bytes, const std::string& name, SampleSink& sink,
                 std::size_t* bytesRead = nullptr);

// Writing PNG files is png_encoder.h's.

}  // namespace vora::imageio
