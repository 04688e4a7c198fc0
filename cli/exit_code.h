// SPDX-License-Identifier: Apache-2.0
// The exit statuses of vora-cli: part of its contract with the scripts that call it.
#pragma once

namespace vora::cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitFileError = 1,  // an input that cannot be read, an output that cannot be written
  kExitUsage = 2,      // unknown option or command, missing argument, a value that is not admissible
};

}  // namespace vora::cli
