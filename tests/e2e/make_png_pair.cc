// SPDX-License-Identifier: Apache-2.0
// Writes a non-square stereo pair as 8-bit grey PNG files, for the end-to-end test of the pair dialog:
// a texture of pseudo-random grey levels and its copy with a nearer rectangle, moved by two disparities.
// Usage: make_png_pair RIGHT.png LEFT.png [COLUMNS ROWS]   (320 x 200 pixels unless given)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "imageio/write_image.h"
#include "imaging/image.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: make_png_pair RIGHT.png LEFT.png [COLUMNS ROWS]\n");
    return 2;
  }
  // A larger pair makes a run that lasts long enough to be cancelled.
  const int kColumns = argc == 5 ? std::atoi(argv[3]) : 320;
  const int kRows = argc == 5 ? std::atoi(argv[4]) : 200;
  if (kColumns < 32 || kRows < 32 || kColumns > 20000 || kRows > 20000) {
    std::fprintf(stderr, "error: COLUMNS and ROWS must be from 32 to 20000\n");
    return 2;
  }
  vora::GreyImage right(kRows, kColumns);
  vora::GreyImage left(kRows, kColumns);
  std::mt19937 random(12);
  for (auto& value : right.values) value = static_cast<std::uint8_t>(random() >> 24);
  // A sized pair is for a long run: a faint texture under noise leaves every shift nearly as good as
  // the best, so that no search can rule shifts out early.
  if (argc == 5)
    for (auto& value : right.values) value = static_cast<std::uint8_t>(126 + value % 4);
  // left(r, c) = right(r, c - d): the background moves by 5, the rectangle by 17.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const bool near = r >= kRows * 3 / 10 && r < kRows * 7 / 10 && c >= kColumns * 3 / 8 &&
                        c < kColumns * 3 / 4;
      left.at(r, c) = right.at(r, std::clamp(c - (near ? 17 : 5), 0, kColumns - 1));
    }
  if (argc == 5)
    for (auto& value : left.values)
      value = static_cast<std::uint8_t>(std::clamp(int(value) + int(random() % 7) - 3, 0, 255));
  for (auto [path, image] : {std::pair{argv[1], &right}, std::pair{argv[2], &left}}) {
    const vora::imageio::WriteResult written = vora::imageio::WriteGreyPng(path, *image);
    if (!written) {
      std::fprintf(stderr, "error: %s\n", written.error().message.c_str());
      return 1;
    }
  }
  return 0;
}
