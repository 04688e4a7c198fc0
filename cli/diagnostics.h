// SPDX-License-Identifier: Apache-2.0
// The start of every diagnostic line vora-cli writes on stderr: the program's name, then the kind, as
// compilers and the core utilities write theirs, so that a script's log says which program spoke.
#pragma once

#include <string_view>

namespace vora::cli {

inline constexpr std::string_view kErrorPrefix = "vora-cli: error: ";
inline constexpr std::string_view kWarningPrefix = "vora-cli: warning: ";

}  // namespace vora::cli
