// SPDX-License-Identifier: Apache-2.0
#include "imageio/pnm_codec.h"

#include <algorithm>
#include <string_view>

#include "imageio/text_header.h"

namespace vora::imageio {
namespace {

// Decodes PGM and PPM images, plain or binary, into a SampleSink, and builds binary ones in
// memory. Decode parses and checks the header through one TextHeader, calls the sink's Begin, then
// passes that same TextHeader, now standing at the raster, to DecodeBinary or DecodePlain, which
// deliver a row at a time. Each step reports an Outcome that leaves out the file's name; DecodePnm
// adds the name as it turns the Outcome into a Status. A failure inside the raster can come after
// the sink has already received rows.
constexpr std::int64_t kLargestMaxval = 65535;

// kDecoded is the default kind, so `return {}` means success and the caller goes on.
struct Outcome {
  enum Kind { kDecoded, kTruncated, kCorrupt, kRefused } kind = kDecoded;
  std::string detail;  // kCorrupt: what is wrong
  Error refusal = {};  // kRefused: the size's or the sink's refusal
};

Outcome Truncated() { return {Outcome::kTruncated, {}}; }
Outcome Corrupt(std::string detail) { return {Outcome::kCorrupt, std::move(detail)}; }

Outcome ReadHeaderNumber(TextHeader& header, const char* what, std::int64_t& value) {
  header.SkipSpace(true);
  switch (header.ReadNumber(value)) {
    case TextHeader::Token::kOk: return {};
    case TextHeader::Token::kEnd: return Truncated();
    case TextHeader::Token::kNotANumber: break;
  }
  return Corrupt(std::string("its ") + what + " is not a number");
}

// Takes the value as text so that DecodePlain can quote the file's own digits: 300 under maxval
// 255 gives "a sample of 300 is above maxval 255".
Outcome SampleAboveMaxval(std::string_view value, std::uint32_t maxValue) {
  std::string detail = "a sample of ";
  detail += value;
  detail += " is above maxval " + std::to_string(maxValue);
  return Corrupt(std::move(detail));
}

// Indexes the raster without checking its length: Decode must first have made sure that the
// remaining bytes cover every row.
Outcome DecodeBinary(TextHeader& header, const SampleLayout& layout, SampleSink& sink) {
  const std::size_t rowSamples = static_cast<std::size_t>(layout.columns) * layout.channels;
  const std::size_t sampleBytes = layout.maxValue > 255 ? 2 : 1;
  const std::span<const std::uint8_t> raster = header.rest();
  std::vector<std::uint16_t> samples(rowSamples);
  for (int r = 0; r < layout.rows; ++r) {
    const std::uint8_t* row = raster.data() + static_cast<std::size_t>(r) * rowSamples * sampleBytes;
    for (std::size_t i = 0; i < rowSamples; ++i) {
      // Two-byte samples have the high byte first: 0x01 0x2C is 1 << 8 | 44 = 300.
      const std::uint32_t value = sampleBytes == 2 ? (row[2 * i] << 8 | row[2 * i + 1]) : row[i];
      if (value > layout.maxValue) return SampleAboveMaxval(std::to_string(value), layout.maxValue);
      samples[i] = static_cast<std::uint16_t>(value);
    }
    // The next row overwrites the same vector, so the samples hold this row only during the call.
    sink.Row(r, samples.data());
  }
  return {};
}

// Decode's length check is only a lower bound here, since samples may have several digits and
// wider gaps, so the end of the input is still tested at each sample.
Outcome DecodePlain(TextHeader& header, const SampleLayout& layout, SampleSink& sink) {
  const std::size_t rowSamples = static_cast<std::size_t>(layout.columns) * layout.channels;
  std::vector<std::uint16_t> samples(rowSamples);
  for (int r = 0; r < layout.rows; ++r) {
    for (std::size_t i = 0; i < rowSamples; ++i) {
      header.SkipSpace(false);
      std::int64_t value = 0;
      switch (header.ReadNumber(value)) {
        case TextHeader::Token::kOk: break;
        case TextHeader::Token::kEnd: return Truncated();
        case TextHeader::Token::kNotANumber: return Corrupt("a sample is not a number");
      }
      // The number as written: a value past the saturation would show altered.
      if (value > layout.maxValue) return SampleAboveMaxval(header.lastDigits(), layout.maxValue);
      samples[i] = static_cast<std::uint16_t>(value);
    }
    sink.Row(r, samples.data());
  }
  return {};
}

Outcome Decode(std::span<const std::uint8_t> bytes, SampleSink& sink) {
  if (bytes.size() < 2 || bytes[0] != 'P' || std::string_view("2356").find(static_cast<char>(bytes[1])) == std::string_view::npos) {
    return Corrupt("it does not start with P2, P3, P5 or P6");
  }
  const bool plain = bytes[1] == '2' || bytes[1] == '3';
  TextHeader header(bytes);
  header.Advance(2);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t maxval = 0;
  std::string written[3];  // the numbers as the file writes them, for messages
  int n = 0;
  for (auto [what, value] : {std::pair{"width", &width}, std::pair{"height", &height}, std::pair{"maxval", &maxval}}) {
    if (Outcome outcome = ReadHeaderNumber(header, what, *value); outcome.kind != Outcome::kDecoded) return outcome;
    written[n++] = std::string(header.lastDigits());
  }
  // Comes before the sides are cast to int and multiplied below.
  if (const Status check = CheckStatedSize(height, width); !check) {
    // CheckImageSize's sentence shows the values; a saturated one differs from the file's digits.
    if (written[0] != std::to_string(width) || written[1] != std::to_string(height)) {
      const std::string size = written[0] + " x " + written[1];
      return {Outcome::kRefused, {},
              Error::TooLarge(size + " pixels is larger than the limit of 65535 pixels a side")
                  .Fault(FileFault::kTooManyPixels, size)};
    }
    return {Outcome::kRefused, {}, check.error()};
  }
  // The upper bound keeps every accepted sample within std::uint16_t, the type the rows are passed
  // in.
  if (maxval < 1 || maxval > kLargestMaxval) {
    return Corrupt("maxval " + written[2] + " is outside 1 to 65535");
  }
  // Exactly one whitespace byte ends the header. In a binary file the byte after it is already a
  // sample, even if it looks like a space or newline.
  switch (header.ReadOneSpace()) {
    case TextHeader::Token::kOk: break;
    case TextHeader::Token::kEnd: return Truncated();
    case TextHeader::Token::kNotANumber: return Corrupt("no whitespace after maxval");
  }

  SampleLayout layout;
  layout.rows = static_cast<int>(height);
  layout.columns = static_cast<int>(width);
  layout.channels = bytes[1] == '3' || bytes[1] == '6' ? 3 : 1;
  layout.maxValue = static_cast<std::uint32_t>(maxval);
  // The width a sample is stored in, not the bits maxval needs: maxval 100 gives 8 and 1023 gives
  // 16.
  layout.bitDepth = maxval > 255 ? 16 : 8;
  // The least the raster takes: every binary sample's bytes, or a digit and a separator a plain
  // sample (the last one needs no separator).
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * layout.channels;
  // Four plain samples need at least 7 bytes, as in "1 2 3 4"; twelve binary ones at maxval 1023
  // need 24.
  const std::size_t least = plain ? 2 * count - 1 : count * (maxval > 255 ? 2 : 1);
  // Done before Begin, so a short file that states a large image is turned away before the sink is
  // told of it.
  if (header.remaining() < least) return Truncated();

  if (const Status begun = sink.Begin(layout); !begun) return {Outcome::kRefused, {}, begun.error()};
  return plain ? DecodePlain(header, layout, sink) : DecodeBinary(header, layout, sink);
}

}  // namespace

Status DecodePnm(std::span<const std::uint8_t> bytes, const std::string& name, SampleSink& sink) {
  const Outcome outcome = Decode(bytes, sink);
  switch (outcome.kind) {
    case Outcome::kDecoded: return {};
    case Outcome::kTruncated: return Error::Corrupt(name + " is a truncated PGM/PPM file").Fault(FileFault::kTruncated);
    case Outcome::kCorrupt:
      return Error::Corrupt(name + " is a corrupt PGM/PPM file (" + outcome.detail + ")")
          .Fault(FileFault::kCorrupt, outcome.detail);
    // A refusal already has its own message and fault, so it only gets the name put in front.
    case Outcome::kRefused: break;
  }
  return outcome.refusal.Prefixed(name + ": ");
}

namespace {

// Copies image.values in the order they lie, so they must already be in file order: rows from the
// top, and for P6 red, green, blue in each pixel. A 3 x 2 grey image becomes the 11 header bytes
// "P5\n3 2\n255\n" and 6 sample bytes.
template <typename Image>
std::vector<std::uint8_t> PnmFileBytes(const char* magic, const Image& image) {
  const std::string header =
      std::string(magic) + "\n" + std::to_string(image.columns) + " " + std::to_string(image.rows) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.values.begin(), image.values.end());
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> PgmFileBytes(const GreyImage& image) { return PnmFileBytes("P5", image); }

std::vector<std::uint8_t> PpmFileBytes(const RgbImage& image) { return PnmFileBytes("P6", image); }

}  // namespace vora::imageio
