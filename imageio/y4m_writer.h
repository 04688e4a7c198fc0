// SPDX-License-Identifier: Apache-2.0
// Writing Y4M (YUV4MPEG2) video: uncompressed frames that every video tool reads.
//
// Ours: the format is one text line and raw planes. The file is the header line
//   "YUV4MPEG2 W<columns> H<rows> F<fps>:1 Ip A1:1 C<colour space>\n"
// (progressive, square pixels), then each frame as "FRAME\n" and its planes, row 0 first, no padding:
//   grey frames   Cmono: one plane, the grey levels as they are (full range, as readers take mono);
//   colour frames C444: the planes Y, Cb, Cr at full resolution, BT.601 studio range (the format's
//                 default), by the usual integer approximation, each rounded:
//                   Y  = ((66 R + 129 G + 25 B + 128) >> 8) + 16
//                   Cb = ((-38 R - 74 G + 112 B + 128) >> 8) + 128
//                   Cr = ((112 R - 94 G - 18 B + 128) >> 8) + 128
//                 (black 16 128 128, white 235 128 128, red 82 90 240).
// Every frame has the header's size. Errors as imageio/write_image.h words them.
#pragma once

#include <cstdint>
#include <vector>

#include "imageio/write_image.h"
#include "imaging/image.h"

namespace vora::imageio {

inline constexpr int kY4mFramesPerSecond = 25;

// The whole file of `frames`. Refused: no frame ("a video needs at least one frame"), frames of
// different sizes ("frame 3 is 100 x 50 pixels but frame 0 is 320 x 240 pixels; a video's frames have
// one size"), a size over the limits, fps below 1.
Encoded EncodeY4m(const std::vector<GreyImage>& frames, int fps = kY4mFramesPerSecond);
Encoded EncodeY4m(const std::vector<RgbImage>& frames, int fps = kY4mFramesPerSecond);

}  // namespace vora::imageio
