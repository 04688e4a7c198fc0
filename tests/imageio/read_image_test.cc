// SPDX-License-Identifier: Apache-2.0
// Every format and bit depth read to exact grey levels, and the raw road's rules at any size.
#include "imageio/read_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageio/write_image.h"
#include "imageio/raw_file.h"
#include "tests/common/temporary_folder.h"
#include "tests/imageio/fixtures.h"

namespace vora::imageio {
namespace {

using test::Bytes;
using test::Concat;
using test::MakePng;
using test::Text;

// Takes the grey values out of a read that succeeded; check ok() first, because a failed result
// has no image to look into.
std::vector<std::uint8_t> Grey(const ReadResult<GreyImage>& result) { return result->image.values; }

// The name labels the failure and is also passed to the decoder as the file's name. It has no
// extension, so the format has to be recognised from the bytes.
struct FormatCase {
  const char* name;
  Bytes file;
  int rows;
  int columns;
  std::vector<std::uint8_t> grey;
};

// A little-endian-free way to spell 16-bit samples in PNM rasters.
Bytes BigEndian(std::initializer_list<std::uint16_t> values) {
  Bytes bytes;
  for (std::uint16_t v : values) {
    // PNM stores the high byte first when maxval is above 255. 1000 is 0x03E8 and becomes 03 E8.
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  return bytes;
}

// In each MakePng list the rows and columns come first, then colour type, bit depth, interlacing,
// samples, palette and the palette's alpha values. Samples are given one per channel, so a grey
// and alpha pixel takes two. Lower bit depths are stretched to the full range: a 2-bit sample is
// multiplied by 85 and a 4-bit sample by 17, so 7 gives 119. A palette sample is an index and is
// not stretched; its colour goes through the luma.
std::vector<FormatCase> FormatCases() {
  const int kGrey = PNG_COLOR_TYPE_GRAY;
  const int kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
  const int kRgb = PNG_COLOR_TYPE_RGB;
  const int kRgba = PNG_COLOR_TYPE_RGB_ALPHA;
  const int kPalette = PNG_COLOR_TYPE_PALETTE;
  return {
      {"png_grey_1bit", MakePng({1, 3, kGrey, 1, false, {0, 1, 1}, {}, {}}), 1, 3, {0, 255, 255}},
      {"png_grey_2bit", MakePng({1, 4, kGrey, 2, false, {0, 1, 2, 3}, {}, {}}), 1, 4, {0, 85, 170, 255}},
      {"png_grey_4bit", MakePng({1, 3, kGrey, 4, false, {0, 7, 15}, {}, {}}), 1, 3, {0, 119, 255}},
      {"png_grey_8bit", MakePng({2, 2, kGrey, 8, false, {0, 1, 254, 255}, {}, {}}), 2, 2, {0, 1, 254, 255}},
      // (v x 255 + 32767) / 65535: 128 is the last value that gives 0, 129 the first that gives 1.
      {"png_grey_16bit", MakePng({1, 5, kGrey, 16, false, {0, 128, 129, 32768, 65535}, {}, {}}), 1, 5,
       {0, 0, 1, 128, 255}},
      {"png_grey_alpha_8bit", MakePng({1, 2, kGreyAlpha, 8, false, {200, 0, 10, 255}, {}, {}}), 1, 2, {200, 10}},
      {"png_grey_alpha_16bit", MakePng({1, 1, kGreyAlpha, 16, false, {65535, 0}, {}, {}}), 1, 1, {255}},
      // Luma: red 76, green 150, blue 29, (10, 20, 30) 18.
      {"png_rgb_8bit", MakePng({1, 5, kRgb, 8, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30}, {}, {}}),
       1, 5, {76, 150, 29, 255, 18}},
      {"png_rgb_16bit", MakePng({1, 2, kRgb, 16, false, {65535, 0, 0, 32768, 32768, 32768}, {}, {}}), 1, 2, {76, 128}},
      {"png_rgba_8bit", MakePng({1, 2, kRgba, 8, false, {0, 255, 0, 0, 10, 20, 30, 255}, {}, {}}), 1, 2, {150, 18}},
      {"png_rgba_16bit", MakePng({1, 1, kRgba, 16, false, {0, 0, 65535, 1234}, {}, {}}), 1, 1, {29}},
      // The transparent entry is drawn as its colour: alpha is ignored.
      {"png_palette_2bit", MakePng({1, 4, kPalette, 2, false, {0, 1, 2, 1}, {255, 0, 0, 0, 255, 0, 10, 20, 30}, {0}}),
       1, 4, {76, 150, 18, 150}},
      {"png_palette_8bit", MakePng({2, 1, kPalette, 8, false, {1, 0}, {0, 0, 255, 255, 255, 255}, {}}), 2, 1, {255, 29}},
      {"png_interlaced", MakePng({5, 7, kGrey, 8, true, [] {
                                    std::vector<std::uint16_t> v;
                                    // The values run from 0 to 238 without wrapping, so all 35
                                    // pixels differ, and one put in the wrong place by the
                                    // interlacing passes is noticed.
                                    for (int i = 0; i < 35; ++i) v.push_back(static_cast<std::uint16_t>(7 * i));
                                    return v;
                                  }(), {}, {}}),
       5, 7, [] {
         std::vector<std::uint8_t> v;
         // The same values in the same row order, as 8-bit grey levels.
         for (int i = 0; i < 35; ++i) v.push_back(static_cast<std::uint8_t>(7 * i));
         return v;
       }()},
      {"pgm_p5_8bit", Concat(Text("P5\n# made by hand\n3 1\n255\n"), {0, 128, 255}), 1, 3, {0, 128, 255}},
      // maxval 1000: (v x 255 + 500) / 1000.
      {"pgm_p5_16bit", Concat(Text("P5 4 1 1000\n"), BigEndian({0, 1, 2, 1000})), 1, 4, {0, 0, 1, 255}},
      {"pgm_p5_maxval_1", Concat(Text("P5 2 1 1 "), {0, 1}), 1, 2, {0, 255}},
      {"pgm_p2_maxval_15", Text("P2\n2 2\n15\n0 5\n 10\t15"), 2, 2, {0, 85, 170, 255}},
      {"ppm_p6_8bit", Concat(Text("P6 2 1 255\n"), {255, 0, 0, 10, 20, 30}), 1, 2, {76, 18}},
      {"ppm_p6_16bit", Concat(Text("P6 1 1 65535\n"), BigEndian({0, 65535, 0})), 1, 1, {150}},
      {"ppm_p3_maxval_65535", Text("P3 1 1 65535 0 0 65535\n"), 1, 1, {29}},
  };
}

TEST(ReadImageTest, EachFormatAndDepthGivesTheExactGreyLevels) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    const ReadResult<GreyImage> result = DecodeImage(c.file, c.name);
    ASSERT_TRUE(result.ok()) << result.error().message;
    // A complete file of a known format is read without a warning; the raw cases further down are
    // the ones that expect some.
    EXPECT_TRUE(result->warnings.empty());
    EXPECT_EQ(result->image.rows, c.rows);
    EXPECT_EQ(result->image.columns, c.columns);
    EXPECT_EQ(Grey(result), c.grey);
  }
}

TEST(ReadImageTest, JpegGreyAndColourDecodeAsLibjpegDoesThenByTheLuma) {
  // A flat grey block survives the DCT exactly at quality 100.
  const Bytes flat = test::MakeJpeg(16, 16, 1, std::vector<std::uint8_t>(256, 77), 100);
  const ReadResult<GreyImage> grey = DecodeImage(flat, "flat.jpg");
  ASSERT_TRUE(grey.ok()) << grey.error().message;
  EXPECT_EQ(grey->format, ImageFormat::kJpeg);
  EXPECT_EQ(grey->image.values, std::vector<std::uint8_t>(256, 77));

  // A colour JPEG: the same file through libjpeg's own RGB output and the luma written out here.
  std::vector<std::uint8_t> rgb;
  // 24 x 16 pixels. The conversions wrap modulo 256, so the three channels change at different
  // rates and swapped channels would give another luma.
  for (int i = 0; i < 24 * 16; ++i) {
    rgb.push_back(static_cast<std::uint8_t>(i * 7));
    rgb.push_back(static_cast<std::uint8_t>(255 - i));
    rgb.push_back(static_cast<std::uint8_t>(i * 13));
  }
  // Both ways of storing the coefficients, sequential and progressive, have to decode alike.
  for (const bool progressive : {false, true}) {
    const Bytes file = test::MakeJpeg(16, 24, 3, rgb, 90, progressive);
    const ReadResult<GreyImage> colour = DecodeImage(file, "colour.jpeg");
    ASSERT_TRUE(colour.ok()) << colour.error().message;
    ASSERT_EQ(colour->image.rows, 16);
    ASSERT_EQ(colour->image.columns, 24);
    // The comparison uses the decoded pixels and not rgb, because JPEG at quality 90 does not
    // return the input exactly.
    const std::vector<std::uint8_t> pixels = test::DecodeJpegRgb(file);
    ASSERT_EQ(pixels.size(), 3u * 16 * 24);
    for (std::size_t i = 0; i < colour->image.values.size(); ++i) {
      // The weights add up to 16384, which is 2 to the 14th, so white stays 255; adding 8192
      // rounds to the nearest level. For (10, 20, 30) the sum is 48990 + 192340 + 56040 + 8192 =
      // 305562, and the shift gives 18.
      const std::uint32_t luma = (4899 * pixels[3 * i] + 9617 * pixels[3 * i + 1] + 1868 * pixels[3 * i + 2] + 8192) >> 14;
      ASSERT_EQ(colour->image.values[i], luma) << "pixel " << i;
    }
  }
}

TEST(ReadImageTest, A256By256GreyPngOrPgmGivesExactlyTheRawPlane) {
  // The plane from the raw reader is the reference for both the raw file read as an image and the
  // two encoded files.
  ImagePlane plane{};
  ASSERT_TRUE(ReadRawImage(std::filesystem::path(VORA_DATA_DIR) / "right.raw", plane));
  GreyImage image(IMAGE_SIDE, IMAGE_SIDE);
  std::copy(plane.begin(), plane.end(), image.values.begin());

  const ReadResult<GreyImage> raw = ReadImage(std::filesystem::path(VORA_DATA_DIR) / "right.raw");
  ASSERT_TRUE(raw.ok()) << raw.error().message;
  EXPECT_TRUE(raw->warnings.empty());
  EXPECT_EQ(raw->image, image);
  // Both formats store 8-bit grey without loss, so the image must come back identical. The name
  // "right" has no extension, which leaves recognition to the content.
  for (const ImageFormat format : {ImageFormat::kPng, ImageFormat::kPnm}) {
    const Encoded file = EncodeGreyImage(image, format);
    ASSERT_TRUE(file.ok()) << file.error().message;
    const ReadResult<GreyImage> read = DecodeImage(file->bytes, "right");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->format, format);
    EXPECT_EQ(read->image, image);
  }
}

// A raw read of some length under some options, with the warnings it must give. Each warning
// starts with the placeholder SHORT, as the path is known only once the folder exists.
struct RawCase {
  const char* name;
  std::size_t length;
  ReadOptions options;
  std::vector<std::string> warnings;
};

TEST(ReadImageTest, RawFilesKeepTheRawRoadsRulesAtAnySize) {
  test_support::TemporaryFolder folder;
  // The options list rows before columns, so {240, 320} is 76800 bytes, and empty options mean 256
  // x 256, or 65536. The names without an extension show that bytes matching no known format are
  // taken as raw. In the case of 100 bytes the warning counts 65536 - 100 = 65436 missing ones.
  const std::vector<RawCase> cases = {
      {"exact.raw", 65536, {}, {}},
      {"short.raw", 100, {}, {"SHORT is 100 bytes, not 65536; the remaining 65436 bytes of the image stay zero"}},
      {"empty", 0, {}, {"SHORT is 0 bytes, not 65536; the remaining 65536 bytes of the image stay zero"}},
      {"long.raw", 70000, {}, {"SHORT is 70000 bytes, not 65536; only the first 65536 bytes are used"}},
      {"sized.raw", 320 * 240, {240, 320}, {}},
      {"sized_long", 320 * 240 + 1, {240, 320}, {"SHORT is 76801 bytes, not 76800; only the first 76800 bytes are used"}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> content(c.length);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const std::filesystem::path path = folder / c.name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

    std::vector<std::string> warnings;
    for (const std::string& w : c.warnings) {
      warnings.push_back(path.string() + w.substr(5));  // SHORT stands for the path
    }
    GreyImage expected(c.options.rawRows, c.options.rawColumns);
    // Copies whichever is shorter, the file or the image. For a short file the rest of the
    // expected image stays zero, and for a long one the extra bytes are left out.
    std::copy_n(content.begin(), std::min(content.size(), expected.values.size()), expected.values.begin());

    const ReadResult<GreyImage> fromPath = ReadImage(path, c.options);
    ASSERT_TRUE(fromPath.ok()) << fromPath.error().message;
    EXPECT_EQ(fromPath->format, ImageFormat::kRaw);
    EXPECT_EQ(fromPath->warnings, warnings);
    EXPECT_EQ(fromPath->image, expected);
    // The same bytes from memory, under the same name, must give the same image and word-for-word
    // the same warnings as the file on disk.
    const ReadResult<GreyImage> fromMemory = DecodeImage(content, path.string(), c.options);
    EXPECT_EQ(fromMemory->warnings, warnings);
    EXPECT_EQ(fromMemory->image, expected);
  }
}

TEST(ReadImageTest, RawSizesAreColumnsByRows) {
  // The text puts columns first while the options hold rows and columns separately, so 320x240
  // means 240 rows. A refused text must leave the options at their 256 x 256. 9000 x 9000 is
  // 81000000 pixels, above the limit of 67108864, and 99999999999 does not fit a 32-bit integer,
  // so it is not taken as a size at all.
  const struct {
    const char* text;
    int rows;
    int columns;
    std::string problem;
  } cases[] = {
      {"320x240", 240, 320, ""},
      {"1242X375", 375, 1242, ""},
      {"1x1", 1, 1, ""},
      {"65535x1", 1, 65535, ""},
      {"320x", 256, 256, "320x is not a size: give columns x rows, as 320x240"},
      {"x240", 256, 256, "x240 is not a size: give columns x rows, as 320x240"},
      {"320*240", 256, 256, "320*240 is not a size: give columns x rows, as 320x240"},
      {"-3x4", 256, 256, "-3x4 is not a size: give columns x rows, as 320x240"},
      {"3x4x5", 256, 256, "3x4x5 is not a size: give columns x rows, as 320x240"},
      {"0x5", 256, 256, "0 x 5 pixels is not an image size: each side needs at least 1 pixel"},
      {"9000x9000", 256, 256, "9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)"},
      {"99999999999x1", 256, 256, "99999999999x1 is not a size: give columns x rows, as 320x240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReadOptions options;
    const Status parsed = ParseRawSize(c.text, options);
    // Success is turned into an empty text, so accepted and refused sizes go through the same
    // comparison.
    EXPECT_EQ(parsed ? std::string() : parsed.error().message, c.problem);
    EXPECT_EQ(options.rawRows, c.rows);
    EXPECT_EQ(options.rawColumns, c.columns);
  }
}

TEST(ReadImageTest, ARawSourceThatNeverEndsIsReadToItsSizeAndSaysMoreThan) {
  // Two rows of three columns need 6 bytes. The source has no end, so its length cannot be named
  // and the warning says "more than 6 bytes" instead.
  const ReadResult<GreyImage> result = ReadImage("/dev/zero", {2, 3});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->image, GreyImage(2, 3));
  EXPECT_EQ(result->warnings,
            std::vector<std::string>{"/dev/zero is more than 6 bytes, not 6; only the first 6 bytes are used"});
}

TEST(ReadImageTest, ARawNameIsRawWhateverItsFirstBytes) {
  const Bytes png = MakePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {9}, {}, {}});
  // One row with as many columns as the file has bytes, so the PNG's own bytes become the pixels,
  // signature included.
  const ReadResult<GreyImage> result = DecodeImage(png, "looks_like.raw", {1, static_cast<int>(png.size())});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->format, ImageFormat::kRaw);
  EXPECT_EQ(result->image.values, png);
  // The same bytes under a name that claims nothing are a PNG.
  EXPECT_EQ(DecodeImage(png, "no_extension")->format, ImageFormat::kPng);
}

TEST(ReadImageTest, GreyLevelsAreTheStoredValuesUnscaled) {
  // DecodeGreyLevels keeps the numbers as stored. In the PGM below, scaling by maxval 15 as in
  // DecodeImage would turn 3 into 51 and 15 into 255.
  const ReadResult<GreyImage> png = DecodeGreyLevels(MakePng({1, 3, PNG_COLOR_TYPE_GRAY, 8, false, {0, 7, 255}, {}, {}}), "gt.png");
  ASSERT_TRUE(png.ok()) << png.error().message;
  EXPECT_EQ(Grey(png), (std::vector<std::uint8_t>{0, 7, 255}));
  // maxval 15 is not scaled up: the values are disparities times the file's scale.
  const ReadResult<GreyImage> pgm = DecodeGreyLevels(Concat(Text("P5 2 1 15\n"), {3, 15}), "gt.pgm");
  ASSERT_TRUE(pgm.ok()) << pgm.error().message;
  EXPECT_EQ(Grey(pgm), (std::vector<std::uint8_t>{3, 15}));
}

}  // namespace
}  // namespace vora::imageio

namespace vora::imageio {
namespace {

TEST(ReadViewImageTest, ColourStaysColourAndGreyStaysGrey) {
  using test::PngContent;
  // 16-bit RGB (scaled to 8 bits), a palette, and grey with alpha.
  PngContent rgb16;
  // Fields that are not set keep their defaults, which include a single row, as the "2 x 1 pixels"
  // message below shows.
  rgb16.columns = 2;
  rgb16.colourType = PNG_COLOR_TYPE_RGB;
  rgb16.bitDepth = 16;
  // Two pixels of three samples. With the rounding (v x 255 + 32767) / 65535, 257 becomes 1 and
  // 32896 becomes 128.
  rgb16.samples = {65535, 0, 257, 0, 32896, 65535};
  const ReadResult<ViewImage> colour = DecodeViewImage(test::MakePng(rgb16), "c.png");
  ASSERT_TRUE(colour.ok()) << colour.error().message;
  ASSERT_TRUE(colour->image.isColour());
  EXPECT_EQ(colour->image.colour.values, (std::vector<std::uint8_t>{255, 0, 1, 0, 128, 255}));
  // Ties the two readers together: turning the colour view into grey must give the same levels as
  // reading the file as grey directly.
  EXPECT_EQ(GreyOf(colour->image.colour).values, DecodeImage(test::MakePng(rgb16), "c.png")->image.values)
      << "the grey of a colour view is the grey reading of its file";

  PngContent palette;
  palette.columns = 2;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  // The samples are indexes into the triples of the palette, so 1 picks 40, 50, 60 and comes first
  // in the result.
  palette.samples = {1, 0};
  palette.palette = {10, 20, 30, 40, 50, 60};
  EXPECT_EQ(DecodeViewImage(test::MakePng(palette), "p.png")->image.colour.values,
            (std::vector<std::uint8_t>{40, 50, 60, 10, 20, 30}));

  PngContent greyAlpha;
  greyAlpha.columns = 2;
  greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Pairs of grey and alpha. The first pixel is fully transparent and still keeps its grey level
  // 7.
  greyAlpha.samples = {7, 0, 9, 255};
  const ReadResult<ViewImage> grey = DecodeViewImage(test::MakePng(greyAlpha), "g.png");
  ASSERT_TRUE(grey.ok()) << grey.error().message;
  EXPECT_FALSE(grey->image.isColour());
  EXPECT_EQ(grey->image.grey.values, (std::vector<std::uint8_t>{7, 9}));

  ReadOptions small;
  // The limit is one pixel below the image's two, and the refusal names both the size and the
  // limit.
  small.maxPixels = 1;
  EXPECT_EQ(DecodeViewImage(test::MakePng(rgb16), "c.png", small).error().message,
            "c.png: 2 x 1 pixels is more than the 1 pixels this read takes");
  // A PFM file is recognised but refused, since its floats are disparities and not something to
  // show as an image.
  EXPECT_EQ(DecodeViewImage(Text("Pf\n1 1\n-1\n0000"), "d.pfm").error().message, "d.pfm holds disparities (a PFM file), not an image");
  // Ten bytes under a raw name give a grey view of the default 256 rows, with the one warning
  // about the missing bytes.
  const ReadResult<ViewImage> raw = DecodeViewImage(Bytes(10, 3), "x.raw");
  EXPECT_EQ(raw->image.grey.rows, 256);
  ASSERT_EQ(raw->warnings.size(), 1u);
}

}  // namespace
}  // namespace vora::imageio
