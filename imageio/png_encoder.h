// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: PNG files written in parallel strips.
//
// The rows are cut into strips of a fixed number of rows (from the row length alone, never from the
// number of threads, so the file's bytes are the same on any machine), each strip filtered (Up, the
// top row None) and deflated on a thread of the engine's pool (zlib level 1, run-length strategy),
// ended by a sync flush so that the next strip's deflate stream follows on a byte boundary, the last one
// by the final block. The strips are joined into one zlib stream (header 78 01, the Adler-32 checksums
// of the strips combined with adler32_combine) in one IDAT chunk a strip: a valid PNG file that any
// reader reads as it reads libpng's, and decodes to the same samples.
//
// libpng is not used for writing: it deflates on one thread, which made the result files the longest
// part of a run on large images; the container around the stream (signature, IHDR, IDAT, IEND, each
// with its CRC) is short and fixed.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/result.h"

namespace vora::imageio {

// Rows of samples for EncodePng: `channels` 1 (grey) or 3 (RGB), `bitDepth` 8 or 16, row-major without
// gaps, 16-bit samples big-endian (PNG's own order).
struct PngPixels {
  const std::uint8_t* data = nullptr;
  int rows = 0;
  int columns = 0;
  int channels = 1;
  int bitDepth = 8;
  // For the tests: rows a strip (0: chosen from the row length) and the most threads (0: the pool's
  // size). Neither changes the decoded samples; the threads never change the bytes.
  int stripRows = 0;
  int threads = 0;
};

// A PNG file of the pixels, not interlaced, with no ancillary chunks, appended to `out`. Success, or
// what failed (kTooLarge: "not enough memory to make a PNG file").
Status EncodePng(const PngPixels& pixels, std::vector<std::uint8_t>& out);

// The rows a strip has when PngPixels::stripRows is 0: about 256 KiB of filtered bytes, at least one row.
int DefaultStripRows(std::int64_t rowBytes);

}  // namespace vora::imageio
