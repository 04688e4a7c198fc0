// SPDX-License-Identifier: Apache-2.0
// A Status's sentence, "" for success: for tables of cases where some are admissible.
#pragma once

#include <string>

#include "imaging/result.h"

namespace vora::test_support {

inline std::string MessageOf(const Status& status) { return status ? std::string() : status.error().message; }

}  // namespace vora::test_support
