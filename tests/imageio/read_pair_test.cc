// SPDX-License-Identifier: Apache-2.0
// A pair read at once into one store: the same pixels, warnings and errors as two ReadImage calls, and
// the fast grey conversions equal to the per-pixel definition.
#include "imageio/read_pair.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imageio/samples.h"
#include "tests/common/temporary_folder.h"
#include "tests/imageio/fixtures.h"

namespace vora::imageio {
namespace {

using test::Bytes;

// A failed read's message, for a failing assertion's note; empty for a read that went through.
std::string ErrorText(const ReadResult<GreyImage>& read) { return read ? std::string() : read.error().message; }

// Binary mode keeps the image bytes as given, where text mode on some platforms would translate
// newline bytes inside them. The stream closes on return, so a reader called next sees the full
// contents.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Draws samples in 0 to maxValue inclusive. The fixed seed makes each run repeat the same values,
// so a failure can be reproduced. maxValue must stay at or below 65535, or the cast would drop
// high bits.
std::vector<std::uint16_t> RandomSamples(std::size_t count, std::uint32_t maxValue, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> samples(count);
  for (std::uint16_t& sample : samples) sample = static_cast<std::uint16_t>(random() % (maxValue + 1));
  return samples;
}

TEST(GreyRowTest, EqualsTheScaleAndTheLumaPixelByPixel) {
  // Rows long enough for the vectorised loops' bodies and their tails.
  for (const int channels : {1, 2, 3, 4}) {
    // 1 and 65535 are the ends of the range, and 255 must leave samples unchanged: (v * 255 + 127)
    // / 255 is v. At 65535 the largest scaled numerator is 16744192, well inside 32 bits.
    for (const std::uint32_t maxValue : {1u, 255u, 1000u, 65535u}) {
      for (const int columns : {1, 7, 33, 301}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, maxval " + std::to_string(maxValue) + ", " +
                     std::to_string(columns) + " columns");
        const std::vector<std::uint16_t> samples =
            RandomSamples(static_cast<std::size_t>(columns) * channels, maxValue, 7u * channels + columns);
        std::vector<std::uint8_t> grey(columns);
        GreyRow(samples.data(), columns, channels, maxValue, grey.data());
        for (int c = 0; c < columns; ++c) {
          // Pixels are interleaved, so the step is the channel count. The second channel of two
          // and the fourth of four are passed over and must not affect the grey level.
          const std::uint16_t* pixel = samples.data() + c * channels;
          // Adding half of maxValue makes the integer division round to nearest, halves upwards:
          // with maxValue 1000, sample 500 gives (127500 + 500) / 1000 = 128.
          const auto scaled = [&](int k) { return (pixel[k] * 255u + maxValue / 2) / maxValue; };
          // The weights 4899, 9617 and 1868 add up to 16384, which is 2 to the 14th, so white
          // stays exactly 255 after the shift; 8192 is half of that and rounds. Each channel is
          // scaled and rounded to 8 bits before it is weighted. Weighting the raw samples first
          // could give a different last digit.
          const std::uint32_t expected =
              channels <= 2 ? scaled(0) : (4899 * scaled(0) + 9617 * scaled(1) + 1868 * scaled(2) + 8192) >> 14;
          ASSERT_EQ(grey[c], expected) << "column " << c;
        }
      }
    }
  }
}

// One format's two files, with the right view first, as in ReadStereoPair's arguments.
struct PairCase {
  const char* name;
  const char* extension;
  Bytes right;
  Bytes left;
};

std::vector<PairCase> PairCases() {
  // Builds a 19 x 45 PNG whose samples cover the full range of the bit depth, up to 255 or 65535.
  // The two views of a case get different seeds, so swapped planes would show up as a mismatch.
  const auto png = [](int colourType, int bitDepth, int channels, std::uint32_t seed) {
    constexpr int kRows = 19;
    constexpr int kColumns = 45;
    return test::MakePng({kRows, kColumns, colourType, bitDepth, false,
                          RandomSamples(std::size_t{kRows} * kColumns * channels, (1u << bitDepth) - 1, seed), {}, {}});
  };
  std::vector<std::uint8_t> jpegSamples(16 * 24);
  // The cast wraps modulo 256: index 51 gives 255 and index 52 gives 260, stored as 4.
  for (std::size_t i = 0; i < jpegSamples.size(); ++i) jpegSamples[i] = static_cast<std::uint8_t>(i * 5);
  // The header says 3 columns by 2 rows, so exactly six grey bytes must follow its closing
  // newline.
  Bytes pgm = test::Text("P5 3 2 255\n");
  for (const std::uint8_t value : {0, 9, 80, 128, 200, 255}) pgm.push_back(value);
  return {
      // 8-bit grey: decoded straight into the store's planes.
      {"png_grey_8bit", ".png", png(PNG_COLOR_TYPE_GRAY, 8, 1, 1), png(PNG_COLOR_TYPE_GRAY, 8, 1, 2)},
      {"png_grey_16bit", ".png", png(PNG_COLOR_TYPE_GRAY, 16, 1, 3), png(PNG_COLOR_TYPE_GRAY, 16, 1, 4)},
      {"png_rgb_8bit", ".png", png(PNG_COLOR_TYPE_RGB, 8, 3, 5), png(PNG_COLOR_TYPE_RGB, 8, 3, 6)},
      {"jpeg_grey", ".jpg", test::MakeJpeg(16, 24, 1, jpegSamples, 90), test::MakeJpeg(16, 24, 1, jpegSamples, 50)},
      {"pgm", ".pgm", pgm, pgm},
      // A raw pair at 256 x 256, one file short (its warning, its zero tail).
      {"raw", ".raw", Bytes(65536, 17), Bytes(100, 3)},
  };
}

TEST(ReadStereoPairTest, EachFormatLandsInTheStoreAsReadImageReadsIt) {
  for (const PairCase& c : PairCases()) {
    SCOPED_TRACE(c.name);
    const test_support::TemporaryFolder folder;
    const std::filesystem::path right = folder / (std::string("right") + c.extension);
    const std::filesystem::path left = folder / (std::string("left") + c.extension);
    WriteFile(right, c.right);
    WriteFile(left, c.left);
    // These separate reads are the reference for the pair. The order right, then left, is shared
    // with the planes and reads arrays below, so one index picks the same side in all three.
    const ReadResult<GreyImage> alone[] = {ReadImage(right), ReadImage(left)};
    ASSERT_TRUE(alone[0].ok() && alone[1].ok()) << ErrorText(alone[0]) << ErrorText(alone[1]);
    // On one thread or two, the same.
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const PairReading pair = ReadStereoPair(right, left, {}, threads);
      // Stops here on failure, because the lines below dereference the store and both results.
      ASSERT_TRUE(pair.ok()) << ErrorText(pair.right) << ErrorText(pair.left);
      EXPECT_EQ(pair.store->rows(), alone[0]->image.rows);
      EXPECT_EQ(pair.store->columns(), alone[0]->image.columns);
      const std::span<const std::uint8_t> planes[] = {pair.store->right(), pair.store->left()};
      const ReadResult<GreyImage>* reads[] = {&pair.right, &pair.left};
      for (int side = 0; side < 2; ++side) {
        ASSERT_TRUE(reads[side]->ok());
        EXPECT_EQ(std::vector<std::uint8_t>(planes[side].begin(), planes[side].end()), alone[side]->image.values);
        EXPECT_EQ((*reads[side])->warnings, alone[side]->warnings);
        EXPECT_EQ((*reads[side])->format, alone[side]->format);
        // With a store, the pixels live only in its planes and each result's own image stays
        // empty. The next test covers the opposite case, where no store is made.
        EXPECT_TRUE((*reads[side])->image.empty());
      }
      // The planes the engine writes stay zero.
      for (const std::uint8_t value : pair.store->disparity()) ASSERT_EQ(value, 0);
      for (const std::uint8_t value : pair.store->ivr()) ASSERT_EQ(value, 0);
    }
  }
}

TEST(ReadStereoPairTest, TwoSizesOrAFailureGiveNoStore) {
  const test_support::TemporaryFolder folder;
  // Both images hold ten pixels, 2 x 5 against 5 x 2, so comparing pixel counts alone would not
  // tell them apart.
  const Bytes wide = test::MakePng({2, 5, PNG_COLOR_TYPE_GRAY, 8, false, RandomSamples(10, 255, 1), {}, {}});
  const Bytes tall = test::MakePng({5, 2, PNG_COLOR_TYPE_GRAY, 8, false, RandomSamples(10, 255, 2), {}, {}});
  Bytes cut = test::MakePng({40, 40, PNG_COLOR_TYPE_GRAY, 8, false, RandomSamples(1600, 255, 3), {}, {}});
  cut.resize(cut.size() / 2);  // fails midway through the image data
  WriteFile(folder / "wide.png", wide);
  WriteFile(folder / "tall.png", tall);
  WriteFile(folder / "cut.png", cut);

  // Copied out by value, since the result of ReadImage is a temporary that ends with this
  // statement.
  const GreyImage wideImage = ReadImage(folder / "wide.png")->image;
  const GreyImage tallImage = ReadImage(folder / "tall.png")->image;
  // Guards the comparisons below: two empty images could compare equal and hide lost pixels.
  ASSERT_FALSE(wideImage.empty());
  ASSERT_FALSE(tallImage.empty());
  // Without a store each file read keeps its pixels, whichever header came first.
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const PairReading sizes = ReadStereoPair(folder / "wide.png", folder / "tall.png", {}, threads);
    ASSERT_TRUE(sizes.right.ok() && sizes.left.ok());
    EXPECT_EQ(sizes.right->image, wideImage);
    EXPECT_EQ(sizes.left->image, tallImage);
    // Each side succeeded by itself, yet the pair as a whole is not ok: differing sizes count as a
    // failure of the pair, with no error on either side.
    EXPECT_TRUE(sizes.sizesDiffer());
    EXPECT_FALSE(sizes.ok());
    EXPECT_EQ(sizes.rightRows, 2);
    EXPECT_EQ(sizes.rightColumns, 5);
    EXPECT_EQ(sizes.leftRows, 5);
    EXPECT_EQ(sizes.leftColumns, 2);

    // The failing file takes each side in turn, so neither the argument order nor the thread count
    // may decide which result carries the error.
    for (const bool cutOnTheRight : {true, false}) {
      SCOPED_TRACE(cutOnTheRight ? "right cut" : "left cut");
      const std::filesystem::path cutPath = folder / "cut.png";
      const std::filesystem::path whole = folder / "wide.png";
      const PairReading failed =
          cutOnTheRight ? ReadStereoPair(cutPath, whole, {}, threads) : ReadStereoPair(whole, cutPath, {}, threads);
      EXPECT_FALSE(failed.ok());
      // The cut file is 40 x 40 and the whole one 2 x 5, but a pair with a failed side is reported
      // as a failed read, not as a size mismatch.
      EXPECT_FALSE(failed.sizesDiffer());
      const ReadResult<GreyImage>& bad = cutOnTheRight ? failed.right : failed.left;
      const ReadResult<GreyImage>& good = cutOnTheRight ? failed.left : failed.right;
      EXPECT_EQ(bad.error().message, cutPath.string() + " is a truncated PNG file");
      ASSERT_TRUE(good.ok());
      EXPECT_EQ(good->image, wideImage);
    }
  }

  // This call leaves the options and thread count at their defaults. The error sits on the side
  // whose file is absent and ends with the system's reason.
  const PairReading missing = ReadStereoPair(folder / "none.png", folder / "wide.png");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.right.error().message, "cannot read " + (folder / "none.png").string() + ": No such file or directory");
}

}  // namespace
}  // namespace vora::imageio
