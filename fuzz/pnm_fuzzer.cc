// SPDX-License-Identifier: Apache-2.0
// Fuzz target: PGM and PPM files through DecodeImage and DecodeGreyLevels.
//
// The input is the file. Besides the checks of image_reader_checks.h: the stored levels are read
// only where the image is read too, at its size; and the image's grey is a function of the stored level
// that scales it up to 8 bits (by one maxval for the whole file): the same level always gives the same
// grey, 0 gives 0, a higher level never a lower grey, and no grey is below its level.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/image_reader_checks.h"

using vora::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto image = vora::fuzz::CheckImage(bytes, "x.pgm");
  const auto levels = vora::imageio::DecodeGreyLevels(bytes, "x.pgm", vora::fuzz::kFuzzOptions);
  vora::fuzz::CheckResult(levels, "x.pgm");
  if (!levels.ok()) return 0;
  Check(image.ok() && image->image.rows == levels->image.rows && image->image.columns == levels->image.columns,
        "grey levels were read where the image was not, or at another size");
  std::array<int, 256> greyOfLevel;
  greyOfLevel.fill(-1);
  for (std::size_t i = 0; i < levels->image.values.size(); ++i) {
    const std::uint8_t level = levels->image.values[i];
    const std::uint8_t grey = image->image.values[i];
    Check(greyOfLevel[level] == -1 || greyOfLevel[level] == grey, "one level gave two greys");
    greyOfLevel[level] = grey;
    Check(grey >= level && (level != 0 || grey == 0), "a grey that does not scale its level up");
  }
  int previous = 0;
  for (const int grey : greyOfLevel) {
    if (grey < 0) continue;
    Check(grey >= previous, "a higher level gave a lower grey");
    previous = grey;
  }
  return 0;
}
