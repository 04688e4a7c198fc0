// SPDX-License-Identifier: Apache-2.0
#include "imageio/pfm_codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "imageio/samples.h"
#include "imageio/text_header.h"

namespace vora::imageio {
namespace {

// Converts between the bytes of a PFM file and a DisparityImage. DecodePfm reads the text header
// through TextHeader, and checks the stated size, the pixel limit and the bytes present before it
// allocates the image; it then fills the rows in reverse, since the file starts at the bottom.
// Word builds values byte by byte for either order, while PfmFileBytes copies floats straight from
// memory, which is what needs a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the PFM code assumes a little-endian machine");

// Gives the bit pattern, not yet a float: 00 00 80 3F read as little-endian is 0x3F800000, which
// is 1.0f. Bytes are widened before the shift, because a plain byte promotes to a signed int and
// 24 places could reach its sign bit.
std::uint32_t Word(const std::uint8_t* bytes, bool littleEndian) {
  return littleEndian ? (std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
                         std::uint32_t{bytes[1]} << 8 | bytes[0])
                      : (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                         std::uint32_t{bytes[2]} << 8 | bytes[3]);
}

}  // namespace

Result<DisparityImage> DecodePfm(std::span<const std::uint8_t> bytes, const std::string& name, std::int64_t maxPixels) {
  const Error truncated = Error::Corrupt(name + " is a truncated PFM file").Fault(FileFault::kTruncated);
  auto corrupt = [&name](const std::string& detail) {
    return Error::Corrupt(name + " is a corrupt PFM file (" + detail + ")").Fault(FileFault::kCorrupt, detail);
  };
  // The length test comes first, so that both index reads stay in range.
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != 'f' && bytes[1] != 'F')) {
    return corrupt("it does not start with Pf or PF");
  }
  const int channels = bytes[1] == 'F' ? 3 : 1;
  TextHeader header(bytes);
  header.Advance(2);
  std::int64_t size[2] = {};  // width, height
  for (std::int64_t& value : size) {
    header.SkipSpace(false);
    switch (header.ReadNumber(value)) {
      case TextHeader::Token::kOk: break;
      case TextHeader::Token::kEnd: return truncated;
      case TextHeader::Token::kNotANumber: return corrupt(&value == &size[0] ? "its width is not a number" : "its height is not a number");
    }
  }
  const std::int64_t width = size[0];
  const std::int64_t height = size[1];
  // Checked while still 64-bit, before the casts to int below; the file gives the width first, the
  // checks take the height first.
  if (const Status check = CheckStatedSize(height, width); !check) return check.error().Prefixed(name + ": ");
  const int rows = static_cast<int>(height);
  const int columns = static_cast<int>(width);
  if (const Status check = CheckPixelLimit(rows, columns, maxPixels); !check) {
    return check.error().Prefixed(name + ": ");
  }

  header.SkipSpace(false);
  std::string_view word;
  if (header.ReadWord(word) == TextHeader::Token::kEnd) return truncated;
  double scale = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), scale);
  // The number must fill the whole word, so "1x" is refused; from_chars accepts "inf" and "nan",
  // which isfinite turns away.
  if (word.empty() || error != std::errc() || end != word.data() + word.size() || !std::isfinite(scale)) {
    return corrupt("its scale is not a number");
  }
  if (scale == 0) return corrupt("its scale 0 gives no byte order");
  // Exactly one byte is skipped: the next may be pixel data that happens to equal a space or a
  // line feed.
  if (header.ReadOneSpace() != TextHeader::Token::kOk) return truncated;  // ReadWord stopped at a space
  const bool littleEndian = scale < 0;

  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Dividing what is left avoids a product that could overflow. A 2 by 2 PF file needs 48 bytes:
  // with 47, 47 / 4 / 3 is 3, less than 4 pixels, so it is truncated.
  if (header.remaining() / 4 / channels < pixels) return truncated;
  const std::uint8_t* data = header.rest().data();

  DisparityImage decoded(rows, columns);
  for (int k = 0; k < decoded.rows; ++k) {
    // With 3 rows, k = 0 fills row 2 and k = 2 fills row 0.
    float* row = decoded.row(decoded.rows - 1 - k);
    const std::uint8_t* fileRow = data + static_cast<std::size_t>(k) * decoded.columns * channels * 4;
    for (int c = 0; c < decoded.columns; ++c) {
      const std::uint8_t* pixel = fileRow + static_cast<std::size_t>(c) * channels * 4;
      const std::uint32_t first = Word(pixel, littleEndian);
      for (int channel = 1; channel < channels; ++channel) {
        // Bits are compared, not floats: identical NaNs match, while 0 and -0 differ. The row in
        // the message counts from the top of the image, from 0.
        if (Word(pixel + 4 * channel, littleEndian) != first) {
          return Error::Unsupported(name + ": a colour PFM file whose three channels differ (row " +
                                    std::to_string(decoded.rows - 1 - k) + ", column " + std::to_string(c) +
                                    "); a disparity map has one value a pixel");
        }
      }
      row[c] = std::bit_cast<float>(first);
    }
  }
  return decoded;
}

// An image of 2 rows and 3 columns gives the 10-byte header "Pf\n3 2\n-1\n" and 24 bytes of
// values, 34 in all. The scale -1 declares the little-endian order in which memcpy leaves the
// floats.
std::vector<std::uint8_t> PfmFileBytes(const DisparityImage& image) {
  const std::string header = "Pf\n" + std::to_string(image.columns) + " " + std::to_string(image.rows) + "\n-1\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  const std::size_t rowBytes = static_cast<std::size_t>(image.columns) * sizeof(float);
  bytes.resize(header.size() + rowBytes * image.rows);
  std::uint8_t* out = bytes.data() + header.size();
  for (int r = image.rows - 1; r >= 0; --r, out += rowBytes) std::memcpy(out, image.row(r), rowBytes);
  return bytes;
}

}  // namespace vora::imageio
