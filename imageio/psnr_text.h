// SPDX-License-Identifier: Apache-2.0
// The PSNR as the programs write and show it: the one text of the value, read by vora-cli's lines and
// files, the desktop's message box and the Python module alike.
#pragma once

#include <string>

namespace vora {

// "%.5f" of the value widened to double: "42.11021"; positive infinity gives "inf".
std::string FormatPsnrValue(float psnr);

// The message text, UTF-8: "psnr은 : 42.11021 DB 입니다.".
std::string FormatPsnrResult(float psnr);

}  // namespace vora
