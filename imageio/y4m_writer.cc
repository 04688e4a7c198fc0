// SPDX-License-Identifier: Apache-2.0
#include "imageio/y4m_writer.h"

#include <new>
#include <string>

namespace vora::imageio {
namespace {

// Builds a whole video file in memory: both public overloads run one template, which checks the
// frames and rate, writes the header from frame 0, then appends a marker and the planes for each
// frame. The frame's type picks the AppendPlanes overload, but the colour space tag is passed in
// separately, so the two must agree.
std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

void AppendPlanes(const GreyImage& frame, std::vector<std::uint8_t>& bytes) {
  bytes.insert(bytes.end(), frame.values.begin(), frame.values.end());
}

void AppendPlanes(const RgbImage& frame, std::vector<std::uint8_t>& bytes) {
  const std::size_t pixels = frame.pixelCount();
  const std::size_t start = bytes.size();
  bytes.resize(start + 3 * pixels);
  // Taken only after the resize, which may move the buffer and leave earlier pointers dangling.
  std::uint8_t* y = bytes.data() + start;
  std::uint8_t* cb = y + pixels;
  std::uint8_t* cr = cb + pixels;
  for (std::size_t p = 0; p < pixels; ++p) {
    const int r = frame.values[3 * p];
    const int g = frame.values[3 * p + 1];
    const int b = frame.values[3 * p + 2];
    // C++20 shifts a negative number arithmetically: >> 8 is the floor of the division.
    y[p] = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    // Pure red gives (-9690 + 128) >> 8 = -38, so Cb is 90; a division rounding towards zero would
    // give 91.
    cb[p] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    cr[p] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
  }
}

template <typename Image>
Encoded Encode(const std::vector<Image>& frames, int fps, const char* colourSpace) {
  if (frames.empty()) return Error::Invalid("a video needs at least one frame");
  if (fps < 1) return Error::Invalid("a video needs at least 1 frame a second");
  const Image& first = frames.front();
  if (const Status check = CheckImageSize(first.rows, first.columns); !check) return check.error();
  // Only frame 0 goes through the limits; the others pass by having its size.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].rows != first.rows || frames[i].columns != first.columns) {
      return Error::Invalid("frame " + std::to_string(i) + " is " + SizeText(frames[i].rows, frames[i].columns) +
                            " but frame 0 is " + SizeText(first.rows, first.columns) +
                            "; a video's frames have one size");
    }
  }
  const std::string header = "YUV4MPEG2 W" + std::to_string(first.columns) + " H" + std::to_string(first.rows) + " F" +
                             std::to_string(fps) + ":1 Ip A1:1 C" + colourSpace + "\n";
  static constexpr char kFrame[] = "FRAME\n";
  EncodedFile encoded;
  try {
    // A frame's values take as many bytes as its planes, one a pixel in grey and three in colour,
    // so the appends below never reallocate. The - 1 leaves out the string's closing NUL: a 2 x 2
    // colour frame adds 6 + 12 bytes.
    encoded.bytes.reserve(header.size() + frames.size() * (sizeof kFrame - 1 + first.values.size()));
    encoded.bytes.assign(header.begin(), header.end());
    for (const Image& frame : frames) {
      encoded.bytes.insert(encoded.bytes.end(), kFrame, kFrame + sizeof kFrame - 1);
      AppendPlanes(frame, encoded.bytes);
    }
  } catch (const std::bad_alloc&) {
    return Error::TooLarge("not enough memory for the file");
  }
  return encoded;
}

}  // namespace

Encoded EncodeY4m(const std::vector<GreyImage>& frames, int fps) { return Encode(frames, fps, "mono"); }

Encoded EncodeY4m(const std::vector<RgbImage>& frames, int fps) { return Encode(frames, fps, "444"); }

}  // namespace vora::imageio
