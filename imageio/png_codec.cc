// SPDX-License-Identifier: Apache-2.0
#include "imageio/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "imaging/image.h"

namespace vora::imageio {
namespace {

// libpng reports errors by longjmp, which skips C++ destructors: every object with one lives here, in
// the caller's frame, and the functions that call setjmp hold only plain values.
struct DecodeState {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  bool truncated = false;
  char libpngMessage[256] = {};         // libpng's error text, copied: it may be built on libpng's stack
  std::optional<Error> problem;         // a refusal of ours (the size, the sink's)
  std::string corruption;               // damage that libpng does not check
  std::vector<std::uint8_t> buffer;     // one row, or every row of an interlaced image
  std::vector<std::uint16_t> samples;   // one row, as the sink takes it
  std::vector<png_color> palette;
  std::vector<std::pair<std::size_t, std::size_t>> imageData;  // where each IDAT chunk's data lies
  // While the last row is read: the offset it began at and the image data it may read. libpng finishes
  // the compressed stream in that same call, inflating whatever follows the image (4 GiB of zeros fit in
  // 4 MB); the budget stops that early. kNoBudget otherwise.
  std::size_t lastRowFrom = 0;
  std::size_t lastRowBudget = 0;
  bool surplus = false;
  png_uint_32 rows = 0;
  png_uint_32 columns = 0;
};

constexpr std::size_t kNoBudget = 0;

Error Corrupt(const std::string& name, const std::string& reason) {
  return Error::Corrupt(name + " is a corrupt PNG file (" + reason + ")").Fault(FileFault::kCorrupt, reason);
}

// The compressed bytes the last row may take: its own (deflate's stored blocks add 5 bytes in 65535),
// libpng's read-ahead of up to 8 KiB and the stream's end. A proper file needs less; finishing a
// hostile one inflates at most about 1032 times this (deflate's largest ratio).
std::size_t LastRowBudget(std::size_t rowBytes) { return rowBytes + rowBytes / 8192 + 16 * 1024; }

std::uint32_t BigEndianWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// The data of every IDAT chunk, from the chunks' lengths, up to IEND or the first length that does not fit
// (libpng finds and names that damage itself).
std::vector<std::pair<std::size_t, std::size_t>> ImageDataRanges(std::span<const std::uint8_t> bytes) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = BigEndianWord(bytes, at);
    if (length > bytes.size() - at - 12) break;
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) ranges.emplace_back(at + 8, at + 8 + length);
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return ranges;
}

// The image data bytes (IDAT chunks' data, not their headers) in the file's bytes [from, to).
std::size_t ImageDataBetween(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t from,
                             std::size_t to) {
  std::size_t count = 0;
  for (const auto& [begin, end] : ranges) {
    const std::size_t low = std::max(begin, from);
    const std::size_t high = std::min(end, to);
    if (high > low) count += high - low;
  }
  return count;
}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t count) {
  auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
  if (state->bytes.size() - state->offset < count) {
    state->truncated = true;
    png_error(png, "the file ends early");
  }
  if (state->lastRowBudget != kNoBudget &&
      ImageDataBetween(state->imageData, state->lastRowFrom, state->offset + count) > state->lastRowBudget) {
    state->surplus = true;
    png_error(png, "more image data than the image");
  }
  std::memcpy(out, state->bytes.data() + state->offset, count);
  state->offset += count;
}

// Copies libpng's text without allocating: this runs inside libpng's frames.
void CopyMessage(char (&to)[256], png_const_charp message) {
  if (to[0] == '\0' && message != nullptr) std::snprintf(to, sizeof to, "%s", message);
}

void OnError(png_structp png, png_const_charp message) {
  CopyMessage(static_cast<DecodeState*>(png_get_error_ptr(png))->libpngMessage, message);
  png_longjmp(png, 1);
}

// libpng's warnings (an unknown sRGB profile, a bad ancillary chunk it skipped) concern nothing Vora uses.
void OnWarning(png_structp, png_const_charp) {}

// Unpacks one decoded row into state.samples. False, with state.corruption, on a palette index past the
// palette's end.
bool UnpackRow(DecodeState& state, const std::uint8_t* row, std::size_t count, int bitDepth, bool palette) {
  std::uint16_t* samples = state.samples.data();
  if (palette) {
    const std::size_t entries = state.palette.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (row[i] >= entries) {
        state.corruption = "a pixel names palette entry " + std::to_string(row[i]) + " of " + std::to_string(entries);
        return false;
      }
      const png_color& colour = state.palette[row[i]];
      samples[3 * i] = colour.red;
      samples[3 * i + 1] = colour.green;
      samples[3 * i + 2] = colour.blue;
    }
  } else if (bitDepth == 16) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
  } else {
    for (std::size_t i = 0; i < count; ++i) samples[i] = row[i];
  }
  return true;
}

// False when decoding stopped; the reason is in state.
bool Decode(png_structp png, png_infop info, DecodeState& state, SampleSink& sink) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Our own limits, checked below with a message of ours, are far below PNG's; libpng's default ones
  // would refuse some sizes first with a text of its own.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  state.rows = height;
  state.columns = width;
  if (const Status check = CheckStatedSize(height, width); !check) {
    state.problem = check.error();
    return false;
  }

  const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
  const int fileChannels = png_get_channels(png, info);
  SampleLayout layout;
  layout.rows = static_cast<int>(height);
  layout.columns = static_cast<int>(width);
  layout.channels = palette ? 3 : fileChannels;
  layout.maxValue = palette ? 255 : (1u << bitDepth) - 1;
  layout.bitDepth = bitDepth;
  layout.palette = palette;
  if (palette) {
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) == 0 || count <= 0) {
      state.corruption = "a palette image without a palette";
      return false;
    }
    state.palette.assign(colours, colours + count);
  }
  if (const Status begun = sink.Begin(layout); !begun) {
    state.problem = begun.error();
    return false;
  }

  if (bitDepth < 8) png_set_packing(png);  // one byte per sample, the values left as they are
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::size_t rowSamples = static_cast<std::size_t>(width) * fileChannels;
  state.samples.resize(static_cast<std::size_t>(width) * layout.channels);

  // The last call of png_read_row reads under a budget (see DecodeState), and libpng's warning of surplus
  // data it finds while finishing the stream is an error there.
  const auto readRow = [&](png_bytep row, bool last) {
    if (last) {
      state.lastRowFrom = state.offset;
      state.lastRowBudget = LastRowBudget(rowBytes);
      png_set_benign_errors(png, 0);
    }
    png_read_row(png, row, nullptr);
    state.lastRowBudget = kNoBudget;
  };
  if (passes > 1) {
    // Every pass row by row over the whole image, as png_read_image does.
    state.buffer.resize(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 r = 0; r < height; ++r) {
        readRow(state.buffer.data() + r * rowBytes, pass == passes - 1 && r == height - 1);
      }
    }
    for (png_uint_32 r = 0; r < height; ++r) {
      if (!UnpackRow(state, state.buffer.data() + r * rowBytes, rowSamples, bitDepth, palette)) return false;
      sink.Row(static_cast<int>(r), state.samples.data());
    }
  } else if (std::uint8_t* direct = !palette && fileChannels == 1 && bitDepth == 8 ? sink.DirectGreyRow(0) : nullptr) {
    // 8-bit grey, the engine's own pixels: each row decoded where the sink keeps it.
    for (png_uint_32 r = 0; r < height; ++r) {
      readRow(r == 0 ? direct : sink.DirectGreyRow(static_cast<int>(r)), r == height - 1);
    }
  } else {
    state.buffer.resize(rowBytes);
    for (png_uint_32 r = 0; r < height; ++r) {
      readRow(state.buffer.data(), r == height - 1);
      if (!UnpackRow(state, state.buffer.data(), rowSamples, bitDepth, palette)) return false;
      sink.Row(static_cast<int>(r), state.samples.data());
    }
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

Status DecodePng(std::span<const std::uint8_t> bytes, const std::string& name, SampleSink& sink,
                 std::size_t* bytesRead) {
  // The size, checked from IHDR, which a valid file holds first: libpng itself looks at it only after
  // reading every chunk up to the image data.
  constexpr std::size_t kIhdrEnd = 24;  // signature, chunk length and type, width, height
  if (bytes.size() >= kIhdrEnd && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    const std::uint32_t width = BigEndianWord(bytes, 16);
    const std::uint32_t height = BigEndianWord(bytes, 20);
    // Zero sides are left to libpng, which calls them invalid.
    if (width > 0 && height > 0) {
      if (const Status check = CheckStatedSize(height, width); !check) return check.error().Prefixed(name + ": ");
    }
  }

  DecodeState state;
  state.bytes = bytes;
  state.imageData = ImageDataRanges(bytes);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Error::TooLarge(name + ": not enough memory to read it").Fault(FileFault::kOutOfMemory);
  }
  png_set_read_fn(png, &state, ReadFromMemory);
  // Every ancillary chunk is skipped unread (transparency, gamma, text, profiles): none changes Vora's
  // grey, and libpng would otherwise allocate a text chunk's stated length, up to 2 GiB, before finding
  // the file too short for it.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // CRC errors in critical chunks stay errors (libpng's default); in ancillary ones the chunk is dropped.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Only in the fuzz build: a mutated chunk keeps going past its CRC, so the fuzzer reaches the decoder.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  bool decoded = false;
  try {
    decoded = Decode(png, info, state, sink);
  } catch (const std::bad_alloc&) {
    state.problem = Error::TooLarge("not enough memory to read it").Fault(FileFault::kOutOfMemory);
  }
  Status result;
  if (!decoded) {
    if (state.surplus) {
      result = Corrupt(name, "more image data than its " + std::to_string(state.columns) + " x " +
                                 std::to_string(state.rows) + " pixels");
    } else if (state.truncated) {
      result = Error::Corrupt(name + " is a truncated PNG file").Fault(FileFault::kTruncated);
    } else if (state.problem) {
      result = state.problem->Prefixed(name + ": ");
    } else if (!state.corruption.empty()) {
      result = Corrupt(name, state.corruption);
    } else {
      result = Corrupt(name, state.libpngMessage[0] != '\0' ? state.libpngMessage : "unknown error");
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (bytesRead != nullptr) *bytesRead = state.offset;
  return result;
}

}  // namespace vora::imageio
