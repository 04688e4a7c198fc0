// SPDX-License-Identifier: Apache-2.0
// PNG files deflated in strips: every strip cut and thread count gives a file that libpng and zlib read
// back to the very samples, and the bytes never depend on the threads.
#include "imageio/png_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imageio/png_codec.h"
#include "imageio/samples.h"

namespace vora::imageio {
namespace {

// The samples as libpng decodes them (imageio's decoder is libpng's reading), big-endian bytes for 16 bits.
struct CaptureSink : SampleSink {
  std::vector<std::uint8_t> bytes;
  SampleLayout layout;
  Status Begin(const SampleLayout& l) override {
    layout = l;
    return {};
  }
  void Row(int, const std::uint16_t* samples) override {
    for (int i = 0; i < layout.columns * layout.channels; ++i) {
      if (layout.bitDepth == 16) bytes.push_back(static_cast<std::uint8_t>(samples[i] >> 8));
      bytes.push_back(static_cast<std::uint8_t>(samples[i] & 0xFF));
    }
  }
};

// The concatenated data of the IDAT chunks, read from the container by hand.
std::vector<std::uint8_t> ImageData(const std::vector<std::uint8_t>& file, int& idatChunks) {
  std::vector<std::uint8_t> data;
  idatChunks = 0;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                                 std::uint32_t{file[at + 2]} << 8 | file[at + 3];
    if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at) + 4, file.begin() + static_cast<std::ptrdiff_t>(at) + 8) == "IDAT") {
      data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
      ++idatChunks;
    }
    at += 12 + length;
  }
  return data;
}

struct Shape {
  const char* name;
  int rows;
  int columns;
  int channels;
  int bitDepth;
};

TEST(PngEncoderTest, EveryStripCutAndThreadCountReadsBackToTheSamples) {
  const Shape shapes[] = {
      {"1 x 1 grey", 1, 1, 1, 8},          {"one row", 1, 300, 1, 8},        {"one column", 300, 1, 1, 8},
      {"odd grey", 37, 53, 1, 8},          {"RGB", 29, 31, 3, 8},            {"16-bit grey", 23, 41, 1, 16},
      {"several default strips", 700, 900, 1, 8},
  };
  for (const Shape& shape : shapes) {
    const std::size_t rowBytes = static_cast<std::size_t>(shape.columns) * shape.channels * (shape.bitDepth / 8);
    std::vector<std::uint8_t> samples(rowBytes * shape.rows);
    std::mt19937 random(static_cast<std::uint32_t>(shape.rows * 7 + shape.columns));
    // Runs and noise, so that the run-length strategy has both to do.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 97) % 3 == 0 ? 40 : static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> firstFile;
    // A strip of one row; of two; of seven; the default; and more threads than rows or strips.
    for (const int stripRows : {1, 2, 7, 0}) {
      for (const int threads : {1, 3, 64}) {
        SCOPED_TRACE(std::string(shape.name) + ", strips of " + std::to_string(stripRows) + " rows, " +
                     std::to_string(threads) + " threads");
        std::vector<std::uint8_t> file;
        ASSERT_TRUE(EncodePng({samples.data(), shape.rows, shape.columns, shape.channels, shape.bitDepth, stripRows, threads}, file));
        CaptureSink sink;
        ASSERT_TRUE(DecodePng(file, "strips.png", sink));
        EXPECT_EQ(sink.layout.rows, shape.rows);
        EXPECT_EQ(sink.layout.columns, shape.columns);
        EXPECT_EQ(sink.layout.channels, shape.channels);
        EXPECT_EQ(sink.layout.bitDepth, shape.bitDepth);
        ASSERT_EQ(sink.bytes, samples);

        // zlib alone: one complete stream (its Adler-32 checked), a filter byte and a row per row, an
        // IDAT chunk a strip.
        int idatChunks = 0;
        const std::vector<std::uint8_t> stream = ImageData(file, idatChunks);
        std::vector<std::uint8_t> inflated((rowBytes + 1) * shape.rows + 1);
        uLongf inflatedBytes = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &inflatedBytes, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
        EXPECT_EQ(inflatedBytes, (rowBytes + 1) * shape.rows);
        const int rowsAStrip = stripRows > 0 ? stripRows : DefaultStripRows(static_cast<std::int64_t>(rowBytes));
        EXPECT_EQ(idatChunks, (shape.rows + rowsAStrip - 1) / rowsAStrip);

        if (threads == 1) {
          firstFile = file;
        } else {
          EXPECT_EQ(file, firstFile) << "the threads changed the bytes";
        }
      }
    }
  }
}

}  // namespace
}  // namespace vora::imageio
