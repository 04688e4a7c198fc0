// SPDX-License-Identifier: Apache-2.0
#include "imageio/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <new>

#include "imaging/thread_pool.h"

namespace vora::imageio {
namespace {

// Measured on 2964 x 2000 grey images (docs/performance.md, "Writing PNG files"): the run-length strategy
// after the Up filter writes a textured image about 3 times faster than level 6 with adaptive filters,
// and a smooth one about 20 times faster, for files at most 2 % larger; with Z_RLE the level hardly
// matters, and 1 is the cheapest.
constexpr int kCompressionLevel = 1;
constexpr int kCompressionStrategy = Z_RLE;
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
// A zlib stream's header for a 32 KiB window at the fastest level: (0x78 << 8 | 0x01) % 31 == 0.
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
constexpr std::int64_t kStripBytes = std::int64_t{1} << 18;

struct Strip {
  // Room for the bound, left uninitialised: only the pages the deflater writes are ever touched.
  std::unique_ptr<std::uint8_t[]> room;
  std::span<const std::uint8_t> deflated;
  uLong adler = 1;        // of the strip's filtered bytes alone
  uLong filteredBytes = 0;
  bool failed = false;
};

// Filters and deflates rows [first, end) into strip.deflated: a raw deflate stream's piece, ended by a
// sync flush, or by the final block when `last`.
// A raw deflate stream at the shipped settings, ended however the strip ends (an exception included).
struct Deflater {
  z_stream stream{};
  bool ready = deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, kCompressionStrategy) == Z_OK;
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
};

void DeflateStrip(const PngPixels& pixels, std::size_t rowBytes, int first, int end, bool last, Strip& strip) {
  const std::size_t filteredBytes = (rowBytes + 1) * static_cast<std::size_t>(end - first);
  std::vector<std::uint8_t> row(rowBytes + 1);
  // zlib's bound for one call on the whole strip, and a little more for the sync flush's empty block.
  const std::size_t roomBytes = deflateBound(nullptr, static_cast<uLong>(filteredBytes)) + 16;
  strip.room.reset(new std::uint8_t[roomBytes]);
  Deflater deflater;
  z_stream& stream = deflater.stream;
  if (!deflater.ready) {
    strip.failed = true;
    return;
  }
  stream.next_out = strip.room.get();
  stream.avail_out = static_cast<uInt>(roomBytes);
  uLong adler = adler32(0, nullptr, 0);
  for (int r = first; r < end && !strip.failed; ++r) {
    const std::uint8_t* current = pixels.data + static_cast<std::size_t>(r) * rowBytes;
    if (r == 0) {
      row[0] = kFilterNone;
      std::memcpy(row.data() + 1, current, rowBytes);
    } else {
      row[0] = kFilterUp;
      const std::uint8_t* above = current - rowBytes;
      for (std::size_t i = 0; i < rowBytes; ++i) row[i + 1] = static_cast<std::uint8_t>(current[i] - above[i]);
    }
    adler = adler32(adler, row.data(), static_cast<uInt>(row.size()));
    stream.next_in = row.data();
    stream.avail_in = static_cast<uInt>(row.size());
    const int flush = r + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    const int status = deflate(&stream, flush);
    // The output has room for the whole bound, so each call takes all its input.
    if (status == Z_STREAM_ERROR || stream.avail_in != 0 || (flush == Z_FINISH && status != Z_STREAM_END)) {
      strip.failed = true;
    }
  }
  strip.deflated = {strip.room.get(), roomBytes - stream.avail_out};
  strip.adler = adler;
  strip.filteredBytes = static_cast<uLong>(filteredBytes);
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// A chunk of `type` whose data are the pieces in order, with its length and CRC.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, std::initializer_list<std::span<const std::uint8_t>> pieces) {
  std::size_t length = 0;
  for (const auto& piece : pieces) length += piece.size();
  PutWord(out, static_cast<std::uint32_t>(length));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  PutWord(out, static_cast<std::uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

}  // namespace

int DefaultStripRows(std::int64_t rowBytes) {
  return static_cast<int>(std::clamp<std::int64_t>(kStripBytes / (rowBytes + 1), 1, 1 << 30));
}

Status EncodePng(const PngPixels& pixels, std::vector<std::uint8_t>& out) {
  const std::size_t rowBytes =
      static_cast<std::size_t>(pixels.columns) * pixels.channels * (pixels.bitDepth / 8);
  const int stripRows = pixels.stripRows > 0 ? pixels.stripRows : DefaultStripRows(static_cast<std::int64_t>(rowBytes));
  const int stripCount = (pixels.rows + stripRows - 1) / stripRows;
  std::vector<Strip> strips(static_cast<std::size_t>(stripCount));
  const int participants = UsefulParticipants(static_cast<std::int64_t>(rowBytes) * pixels.rows, kStripBytes,
                                              pixels.threads, stripCount);
  ForEachPiece(stripCount, participants, [&](int k) {
    const int first = k * stripRows;
    const int end = std::min(pixels.rows, first + stripRows);
    try {
      DeflateStrip(pixels, rowBytes, first, end, k + 1 == stripCount, strips[static_cast<std::size_t>(k)]);
    } catch (const std::bad_alloc&) {
      strips[static_cast<std::size_t>(k)].failed = true;
    }
  });
  std::size_t deflatedBytes = 0;
  uLong adler = adler32(0, nullptr, 0);
  for (const Strip& strip : strips) {
    if (strip.failed) return Error::TooLarge("not enough memory to make a PNG file");
    deflatedBytes += strip.deflated.size();
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
  }

  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
  out.reserve(out.size() + sizeof kSignature + (kChunkFrame + 13) + kChunkFrame * strips.size() +
              sizeof kZlibHeader + deflatedBytes + 4 + kChunkFrame);
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> header;
  PutWord(header, static_cast<std::uint32_t>(pixels.columns));
  PutWord(header, static_cast<std::uint32_t>(pixels.rows));
  const int colourType = pixels.channels == 3 ? 2 : 0;  // RGB, grey
  // Bit depth, colour type, deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {static_cast<std::uint8_t>(pixels.bitDepth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  PutChunk(out, "IHDR", {header});
  std::vector<std::uint8_t> trailer;
  PutWord(trailer, static_cast<std::uint32_t>(adler));
  for (std::size_t k = 0; k < strips.size(); ++k) {
    const std::span<const std::uint8_t> first = k == 0 ? std::span<const std::uint8_t>(kZlibHeader) : std::span<const std::uint8_t>();
    const std::span<const std::uint8_t> last = k + 1 == strips.size() ? std::span<const std::uint8_t>(trailer) : std::span<const std::uint8_t>();
    PutChunk(out, "IDAT", {first, strips[k].deflated, last});
  }
  PutChunk(out, "IEND", {});
  return {};
}

}  // namespace vora::imageio
