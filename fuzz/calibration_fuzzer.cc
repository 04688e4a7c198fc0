// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the Middlebury calib.txt parser, ParseCalibration, on any text.
//
// What must hold for every input: it returns either a camera and no message, the camera one that
// CheckCamera accepts (so a point cloud can always be made from it), or no camera and a message that
// starts with the file's name, as every line vora-cli prints about the file does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imageio/calibration_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vora::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vora::imageio::CalibrationResult result = vora::imageio::ParseCalibration(text, "calib.txt");
  if (result) {
    Check(vora::CheckCamera(*result).ok(), "a camera that cannot make a point cloud");
  } else {
    Check(result.error().message.rfind("calib.txt", 0) == 0, "a refusal that does not name the file");
  }
  return 0;
}
