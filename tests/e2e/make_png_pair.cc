// Writes a non-square stereo pair as 8-bit grey PNG files, for the end-to-end test of the pair dialog:
// a texture of pseudo-random grey levels and its copy with a nearer rectangle, moved by two disparities.
// Usage: make_png_pair RIGHT.png LEFT.png   (320 x 200 pixels)
#include <algorithm>
#include <cstdio>
#include <random>

#include "imageio/write_image.h"
#include "imaging/image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_png_pair RIGHT.png LEFT.png\n");
    return 2;
  }
  constexpr int kRows = 200;
  constexpr int kColumns = 320;
  vora::GreyImage right(kRows, kColumns);
  vora::GreyImage left(kRows, kColumns);
  std::mt19937 random(12);
  for (auto& value : right.values) value = static_cast<std::uint8_t>(random() >> 24);
  // left(r, c) = right(r, c - d): the background moves by 5, the rectangle by 17.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const bool near = r >= 60 && r < 140 && c >= 120 && c < 240;
      left.at(r, c) = right.at(r, std::clamp(c - (near ? 17 : 5), 0, kColumns - 1));
    }
  for (auto [path, image] : {std::pair{argv[1], &right}, std::pair{argv[2], &left}}) {
    const vora::imageio::WriteResult written = vora::imageio::WriteGreyPng(path, *image);
    if (!written) {
      std::fprintf(stderr, "error: %s\n", written.error.c_str());
      return 1;
    }
  }
  return 0;
}
