// SPDX-License-Identifier: Apache-2.0
#include "imageio/psnr_text.h"

#include <cstdio>

namespace vora {

// Prints a PSNR with five decimals, the longest finite float needing 47 of the 64 bytes; the
// message reuses that text.
std::string FormatPsnrValue(float psnr) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(psnr));
  return text;
}

std::string FormatPsnrResult(float psnr) { return "psnr은 : " + FormatPsnrValue(psnr) + " DB 입니다."; }

}  // namespace vora
