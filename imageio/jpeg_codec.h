// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: JPEG through libjpeg-turbo, read only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imageio/samples.h"

namespace vora::imageio {

// Decodes the baseline or progressive JPEG file in `bytes` into `sink`: a grey image as 1 channel, a
// YCbCr or RGB one as 3 channels of 8-bit RGB, as libjpeg-turbo decodes them (its accurate integer
// DCT, its default upsampling). CMYK and YCCK images are refused. Every warning libjpeg raises (data
// corrupt in places, the file ending early) counts as an error, so an image with damaged parts is never
// handed on; a progressive file of more than 500 scans is refused too, as a decoder-exhaustion guard.
// Success, or an Error (samples.h's codes) whose one-line message names `name`: "x.jpg is a truncated JPEG file",
// "x.jpg is a corrupt or unsupported JPEG file (libjpeg's text)", "x.jpg: " + a refusal.
Status DecodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name, SampleSink& sink);

}  // namespace vora::imageio
