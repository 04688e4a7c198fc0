// SPDX-License-Identifier: Apache-2.0
// The writers: exact bytes where the format is ours, round trips through the readers, and writes that
// replace their target whole or not at all.
#include "imageio/write_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "tests/common/temporary_folder.h"
#include "tests/imageio/fixtures.h"

namespace vora::imageio {
namespace {

using test::Bytes;
using test::Text;

// Values step by 37 and wrap modulo 256: 5, 42, 79, and at index 7 264 becomes 8. As 37 is odd,
// 256 consecutive pixels all differ, so a shifted or dropped byte is noticed.
GreyImage Pattern(int rows, int columns) {
  GreyImage image(rows, columns);
  for (std::size_t i = 0; i < image.values.size(); ++i) image.values[i] = static_cast<std::uint8_t>(i * 37 + 5);
  return image;
}

// Reads four bytes in the host's byte order. The copy is needed because a float after a text
// header may be misaligned: the 10-byte header below puts the first one at offset 10. The caller
// must leave four bytes from the given position.
float Float(const Bytes& bytes, std::size_t at) {
  float value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

TEST(WriteImageTest, PgmIsTheHeaderAndTheGreyLevels) {
  // Pattern takes rows first while the header gives columns first, so 2 rows of 3 columns must
  // appear as "3 2".
  const Encoded pgm = EncodeGreyPgm(Pattern(2, 3));
  ASSERT_TRUE(pgm.ok()) << pgm.error().message;
  EXPECT_EQ(pgm->bytes, test::Concat(Text("P5\n3 2\n255\n"), {5, 42, 79, 116, 153, 190}));
}

TEST(WriteImageTest, ColourImagesArePpmOrRgbPngAndNeverRaw) {
  RgbImage image(1, 2);
  image.values = {1, 2, 3, 4, 5, 6};
  // One row of two pixels becomes "2 1", followed by the interleaved RGB bytes unchanged.
  EXPECT_EQ(EncodeRgbImage(image, ImageFormat::kPnm)->bytes, test::Concat(Text("P6\n2 1\n255\n"), {1, 2, 3, 4, 5, 6}));
  // Choosing PNG through the format argument must give the very bytes of the direct encoder.
  EXPECT_EQ(EncodeRgbImage(image, ImageFormat::kPng)->bytes, EncodeRgbPng(image)->bytes);
  EXPECT_EQ(EncodeRgbImage(image, ImageFormat::kRaw).error().message, "raw files hold grey images, not colour ones");
  EXPECT_EQ(EncodeRgbImage(image, ImageFormat::kJpeg).error().message, "Vora writes no JPEG files");
}

TEST(WriteImageTest, PfmIsLittleEndianWithTheBottomRowFirst) {
  DisparityImage image(2, 2);
  image.values = {1.0f, 2.0f, 3.5f, -4.0f};  // top row 1, 2; bottom row 3.5, -4
  const Encoded pfm = EncodePfm(image);
  ASSERT_TRUE(pfm.ok()) << pfm.error().message;
  // The minus sign of the scale marks the floats as little-endian. Four floats of four bytes make
  // up the 16 bytes after the header.
  const std::string header = "Pf\n2 2\n-1\n";
  ASSERT_EQ(pfm->bytes.size(), header.size() + 16);
  EXPECT_EQ(std::string(pfm->bytes.begin(), pfm->bytes.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  // 3.5 is 0x40600000: little-endian 00 00 60 40.
  EXPECT_EQ(pfm->bytes[header.size() + 2], 0x60);
  EXPECT_EQ(pfm->bytes[header.size() + 3], 0x40);
  // Offset 4 completes the bottom row with -4; offsets 8 and 12 then hold the top row's 1 and 2.
  // Had the rows been written top first, 1 and 2 would stand at offsets 0 and 4.
  EXPECT_EQ(Float(pfm->bytes, header.size() + 4), -4.0f);
  EXPECT_EQ(Float(pfm->bytes, header.size() + 8), 1.0f);
  EXPECT_EQ(Float(pfm->bytes, header.size() + 12), 2.0f);
}

TEST(WriteImageTest, PfmReadsBackBitForBitNoValuesIncluded) {
  DisparityImage image(3, 2);
  image.values = {0.0f, -0.0f, 12.25f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), -31.0f};
  const Encoded pfm = EncodePfm(image);
  const ReadResult<DisparityImage> back = DecodeDisparities(pfm->bytes, "d.pfm");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->format, ImageFormat::kPfm);
  ASSERT_EQ(back->image.rows, 3);
  ASSERT_EQ(back->image.columns, 2);
  // Compared as bytes because float equality would mislead here: NaN never equals itself, and -0
  // equals 0 although their sign bits differ.
  EXPECT_EQ(std::memcmp(back->image.values.data(), image.values.data(), 6 * sizeof(float)), 0);
}

TEST(WriteImageTest, PfmReadsBigEndianAndAgreeingColourFiles) {
  // Scale +1: big-endian. 2.0 is 0x40000000; the file's first row is the image's bottom row.
  const Bytes big = test::Concat(Text("Pf\n1 2\n1.0\n"), {0x40, 0, 0, 0, 0x3F, 0x80, 0, 0});
  const ReadResult<DisparityImage> a = DecodeDisparities(big, "big.pfm");
  ASSERT_TRUE(a.ok()) << a.error().message;
  // The file holds 2.0 and then 1.0 (0x3F800000), in one column of two rows. Flipping the rows
  // puts 1.0 on top.
  EXPECT_EQ(a->image.values, (std::vector<float>{1.0f, 2.0f}));
  // Each of the three channels holds 0x40800000, which is 4.0, and equal channels collapse into
  // one value. Only the sign of the scale counts: 4.0 is not multiplied by 2.5. The header's
  // fields may be separated by spaces instead of newlines.
  const Bytes colour = test::Concat(Text("PF 1 1 -2.5 "), {0, 0, 0x80, 0x40, 0, 0, 0x80, 0x40, 0, 0, 0x80, 0x40});
  const ReadResult<DisparityImage> b = DecodeDisparities(colour, "colour.pfm");
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_EQ(b->image.values, std::vector<float>{4.0f});
}

TEST(WriteImageTest, KittiPngStoresDisparityTimes256AndCountsWhatItCannotStore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float disparity;
    float readBack;  // NaN: "no value"
  };
  // Disparities from 0 up to, but not including, 256 are stored. The largest 16-bit level reads
  // back as 65535 / 256, about 255.996, so 255.999 is held at that level while 256 itself becomes
  // "no value".
  const std::vector<Row> rows = {
      {12.0f, 12.0f},              // 3072
      {0.0f, 1.0f / 256},          // at least 1: 0 is "no value"
      {0.001f, 1.0f / 256},        // 0.256 rounds to 0, raised to 1
      {1.5f / 256, 2.0f / 256},    // 1.5 rounds away from zero
      {100.3f, 25677.0f / 256},    // 25676.8 rounds to 25677
      {255.999f, 65535.0f / 256},  // 65535.7 rounds to 65536, held at 65535
      {-1.0f, nan},  {256.0f, nan}, {nan, nan}, {inf, nan}, {-inf, nan},
  };
  // One row with a column for each case, so a pixel's index is also its case's index.
  DisparityImage image(1, static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) image.values[i] = rows[i].disparity;
  const Encoded png = EncodeKittiPng(image);
  ASSERT_TRUE(png.ok()) << png.error().message;
  EXPECT_EQ(png->unstoredPixels, 2u);  // -1 and 256; NaN and the infinities had no value to lose
  const ReadResult<DisparityImage> back = DecodeDisparities(png->bytes, "d.png");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->format, ImageFormat::kPng);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // NaN needs its own check, since an equality test against it fails even when the pixel is
    // right.
    if (std::isnan(rows[i].readBack)) {
      EXPECT_TRUE(std::isnan(back->image.values[i]));
    } else {
      // Exact equality is fair: a 16-bit integer divided by 256 fits a float without rounding.
      EXPECT_EQ(back->image.values[i], rows[i].readBack);
    }
  }
}

TEST(WriteImageTest, GreyAndRgbPngReadBackExactly) {
  // The sides differ and 53 does not divide 256, so swapped sides or a wrong row length would
  // break the match.
  const GreyImage grey = Pattern(37, 53);
  const Encoded greyPng = EncodeGreyPng(grey);
  ASSERT_TRUE(greyPng.ok()) << greyPng.error().message;
  const ReadResult<GreyImage> back = DecodeImage(greyPng->bytes, "g.png");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->image, grey);

  RgbImage rgb(3, 4);
  // 36 values, wrapping once: index 23 gives 253 and index 24 gives 264, stored as 8. All 36
  // differ, so a swapped channel or pixel is seen.
  for (std::size_t i = 0; i < rgb.values.size(); ++i) rgb.values[i] = static_cast<std::uint8_t>(i * 11);
  const Encoded rgbPng = EncodeRgbPng(rgb);
  ASSERT_TRUE(rgbPng.ok()) << rgbPng.error().message;
  // Read by libpng itself, not by our reader (which would turn it grey).
  png_image decoded{};
  // libpng checks this field first and refuses the image if it does not match its own version.
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, rgbPng->bytes.data(), rgbPng->bytes.size()));
  // Set after the header is read, because that call fills in the file's own format. It must also
  // come before the buffer is sized, since PNG_IMAGE_SIZE depends on it: 4 x 3 pixels of 3 bytes
  // make 36.
  decoded.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  // A row stride of 0 means tightly packed rows, which matches the layout of rgb.values. No
  // background or colour map is needed for plain RGB output.
  ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(decoded.width, 4u);
  EXPECT_EQ(decoded.height, 3u);
  EXPECT_EQ(pixels, rgb.values);
}

TEST(WriteImageTest, WritesReplaceTheTargetWholeOrLeaveItAsItWas) {
  test_support::TemporaryFolder folder;
  const GreyImage image = Pattern(4, 5);
  DisparityImage disparities(4, 5);
  for (const ImageFormat format : {ImageFormat::kRaw, ImageFormat::kPng, ImageFormat::kPnm}) {
    SCOPED_TRACE(std::string(FormatName(format)));
    // The name has no extension, so the format argument alone decides what is written.
    const std::filesystem::path path = folder / "out";
    {
      // The unnamed stream closes at the end of the statement, so the old contents are in the file
      // before it is replaced.
      std::ofstream(path) << "old";
    }
    const WriteResult written = WriteGreyImage(path, image, format);
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(test_support::FileBytes(path), EncodeGreyImage(image, format)->bytes);
    // The target must be the folder's one entry: a temporary file left beside it would fail here.
    EXPECT_EQ(folder.Entries(), std::vector<std::filesystem::path>{"out"});
  }
  const std::filesystem::path missing = folder / "missing" / "x.png";
  const std::string reason = ": No such file or directory";
  EXPECT_EQ(WriteGreyPng(missing, image).error().message, "cannot write " + missing.string() + reason);
  EXPECT_EQ(WritePfm(missing, disparities).error().message, "cannot write " + missing.string() + reason);
  // The target is an existing folder, which a file must not replace.
  EXPECT_EQ(WriteKittiPng(folder.path(), disparities).error().message, "cannot write " + folder.path().string() + ": Is a directory");
  // The encoder's refusal gets the same "cannot write" prefix and path as a system error does.
  EXPECT_EQ(WriteGreyImage(folder / "x.jpg", image, ImageFormat::kJpeg).error().message,
            "cannot write " + (folder / "x.jpg").string() + ": Vora writes no JPEG files");
  EXPECT_EQ(WriteGreyPng(folder / "empty.png", GreyImage()).error().message,
            "cannot write " + (folder / "empty.png").string() +
                ": 0 x 0 pixels is not an image size: each side needs at least 1 pixel");
  // None of the refused writes above may leave a file behind. This check has to come before the
  // next write, which adds one.
  EXPECT_EQ(folder.Entries(), std::vector<std::filesystem::path>{"out"});

  const WriteResult kitti = WriteKittiPng(folder / "d.png", disparities);
  EXPECT_TRUE(kitti.ok()) << kitti.error().message;
  EXPECT_EQ(kitti->unstoredPixels, 0u);
}

}  // namespace
// A refusal's code says what kind it is; a path form's names the file.
TEST(WriteImageTest, EachRefusalCarriesItsCode) {
  test_support::TemporaryFolder folder;
  const std::filesystem::path missing = folder / "missing" / "x.png";
  const WriteResult unwritable = WriteGreyPng(missing, Pattern(2, 2));
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().code, ErrorCode::kSystem);
  EXPECT_EQ(unwritable.error().system, std::errc::no_such_file_or_directory);
  EXPECT_EQ(unwritable.error().file, missing.string());
  // The encoding forms take no path, so these two lines check the code alone.
  EXPECT_EQ(EncodeGreyPng(GreyImage()).error().code, ErrorCode::kInvalidArgument);
  EXPECT_EQ(EncodeGreyImage(Pattern(2, 2), ImageFormat::kJpeg).error().code, ErrorCode::kUnsupported);
  const WriteResult refused = WriteGreyImage(folder / "x.pfm", Pattern(2, 2), ImageFormat::kPfm);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::kUnsupported);
  // The path is filled in even though the format, not the file system, caused the refusal.
  EXPECT_EQ(refused.error().file, (folder / "x.pfm").string());
}

}  // namespace vora::imageio
