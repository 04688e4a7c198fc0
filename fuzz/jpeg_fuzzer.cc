// SPDX-License-Identifier: Apache-2.0
// Fuzz target: JPEG files through DecodeImage. The input is the file; image_reader_checks.h says what
// must hold (a whole image within the limits or one error line, and the grey image written as PNG and
// PGM reads back unchanged).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/image_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static_cast<void>(vora::fuzz::CheckImage(std::span<const std::uint8_t>(data, size), "x.jpg"));
  return 0;
}
