// SPDX-License-Identifier: Apache-2.0
// Every kind of bad file, for every reader, refused with its one-line message and no image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imageio/png_codec.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "tests/common/temporary_folder.h"
#include "tests/imageio/fixtures.h"

namespace vora::imageio {
namespace {

using test::Bytes;
using test::Concat;
using test::MakePng;
using test::Text;

// A fixed, repeating pattern rather than one flat value: sample 7 is 7 * 37 % 251 = 8, and 251
// does not divide the row width, so neighbouring rows differ. The samples must stay as they are,
// because ImageCases cuts and damages the encoded bytes at set offsets and expects the exact
// decoder message that results.
Bytes GreyPng() {
  std::vector<std::uint16_t> samples(64 * 64);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint16_t>(i * 37 % 251);
  return MakePng({64, 64, PNG_COLOR_TYPE_GRAY, 8, false, samples, {}, {}});
}

// Uses the same sample pattern as GreyPng. The count of extraneous bytes expected for the damaged
// JPEG depends on this exact encoded stream, so changing the pattern or the last argument changes
// that message.
Bytes GreyJpeg() {
  std::vector<std::uint8_t> samples(64 * 64);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 37 % 251);
  return test::MakeJpeg(64, 64, 1, samples, 90);
}

// Keeps the first `keep` bytes. A `keep` above the size would pad with zeros instead of cutting,
// so callers pass a smaller one; size() - 12, for example, drops the whole IEND chunk (length,
// type and CRC of 4 bytes each, with no data).
Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// The offset of the first chunk of the given type (its length field).
std::size_t ChunkAt(const Bytes& png, const char* type) {
  // The walk starts after the 8-byte signature and goes from chunk to chunk, so the type's letters
  // occurring inside chunk data are not mistaken for a header. The condition keeps the 4 length
  // bytes and 4 type bytes inside the buffer.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
    // The length is big-endian. Widening the top byte first keeps its shift by 24 out of int,
    // which a byte of 0x80 or more would overflow.
    const std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    // Length, type and CRC take 12 bytes beside the data: from IHDR at 8, with 13 data bytes, the
    // next chunk is at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  // No such chunk: the result is one past the last byte, so it must not be used as an index.
  return png.size();
}

// XOR with a nonzero mask changes the byte whatever its value was, and doing it twice restores it.
// `at` must lie inside the file, as it is not checked.
Bytes FlipByte(Bytes bytes, std::size_t at) {
  bytes[at] ^= 0x55;
  return bytes;
}

// A JPEG of the same bytes with the frame header's size set to rows x columns.
Bytes JpegOfSize(Bytes jpeg, std::uint16_t rows, std::uint16_t columns) {
  // Scans byte by byte from after the 2-byte start marker and changes the first 0xFF 0xC0
  // (baseline) or 0xFF 0xC2 (progressive) pair it meets. The bound keeps at + 8, the last byte
  // written, in range. With no such pair the bytes come back unchanged.
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
      // After the marker come 2 length bytes and 1 precision byte, so the height starts at offset
      // 5 and the width at 7, both big-endian: 9000 is stored as 0x23, 0x28. The compressed data
      // still belongs to the 64 x 64 image, so a reader has to refuse from the header.
      jpeg[at + 5] = static_cast<std::uint8_t>(rows >> 8);
      jpeg[at + 6] = static_cast<std::uint8_t>(rows & 0xFF);
      jpeg[at + 7] = static_cast<std::uint8_t>(columns >> 8);
      jpeg[at + 8] = static_cast<std::uint8_t>(columns & 0xFF);
      break;
    }
  }
  return jpeg;
}

// Overwrites the sample precision, the byte after the frame header's marker and 2-byte length.
// Unlike JpegOfSize it looks for the baseline marker alone, so a progressive file would come back
// unchanged.
Bytes JpegPrecision(Bytes jpeg, std::uint8_t bits) {
  for (std::size_t at = 2; at + 4 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      jpeg[at + 4] = bits;
      break;
    }
  }
  return jpeg;
}

// One file and its refusal, shared by the image, disparity and ground truth tables. `name` matters
// as much as the bytes: its extension states the format that the content is held to, and the
// message begins with it.
struct BadCase {
  const char* why;
  const char* name;
  Bytes file;
  // Compared whole, so a change of wording in a reader or in the text its decoder library supplies
  // fails the case.
  std::string message;
};

// Shared by the test that decodes from memory and the one that reads from disk, so both must give
// the same sentences. The wording follows how far a file gets: a wrong signature is "not a PNG
// file", a good signature with bytes missing is "truncated", and broken content is "corrupt".
// Hence an empty file is not a PNG, while the bare 8-byte signature is a truncated one.
std::vector<BadCase> ImageCases() {
  const Bytes png = GreyPng();
  const Bytes jpeg = GreyJpeg();
  // Where the IDAT chunk's length field starts. Its data begins 8 bytes later, so cutting at idat
  // + 40 leaves 32 data bytes, and flipping idat + 20 damages the compressed stream past its
  // 2-byte zlib header.
  const std::size_t idat = ChunkAt(png, "IDAT");
  // 9000 x 9000 is 81,000,000 pixels, above 8192 * 8192 = 67,108,864, though each side alone is
  // within the side limit.
  const std::string limit = "9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)";
  // 70000 x 1 is far below the pixel limit, so this refusal can come from the side limit alone.
  const std::string side = "70000 x 1 pixels is larger than the limit of 65535 pixels a side";
  // Sizes are chosen so that one rule decides. The plain PGM of 8000 x 8000 states 64,000,000
  // pixels, just within the limit, and must fail for its missing samples. The 16-bit PGM of 2 x 1
  // needs 4 raster bytes and has 3. The palette has 2 entries, so index 2 is the first one outside
  // it.
  return {
      // Not the format the name claims.
      {"raw bytes named .png", "x.png", Bytes(100, 7), "x.png is not a PNG file"},
      {"a PNG named .jpg", "x.jpg", png, "x.jpg is not a JPEG file"},
      {"a JPEG named .jpeg", "x.JPEG", png, "x.JPEG is not a JPEG file"},
      {"a bitmap named .pgm", "x.pgm", Text("P4 1 1\n\x80"), "x.pgm is not a PGM file"},
      {"raw bytes named .ppm", "x.ppm", Bytes(10, 0), "x.ppm is not a PPM file"},
      {"an empty file named .png", "x.png", {}, "x.png is not a PNG file"},
      {"a PFM file as an image", "d.pfm", Concat(Text("Pf 1 1 -1\n"), {0, 0, 0, 0}),
       "d.pfm holds disparities (a PFM file), not an image"},
      {"a PFM file without its extension", "d", Concat(Text("PF 1 1 -1\n"), Bytes(12, 0)),
       "d holds disparities (a PFM file), not an image"},
      // PNG.
      {"PNG signature only", "t.png", Cut(png, 8), "t.png is a truncated PNG file"},
      {"PNG cut in its IDAT", "t.png", Cut(png, idat + 40), "t.png is a truncated PNG file"},
      {"PNG without IEND", "t.png", Cut(png, png.size() - 12), "t.png is a truncated PNG file"},
      {"PNG IDAT's data damaged", "c.png", FlipByte(png, idat + 20),
       "c.png is a corrupt PNG file (IDAT: invalid bit length repeat)"},
      {"PNG IDAT's CRC damaged", "c.png", FlipByte(png, ChunkAt(png, "IEND") - 1),
       "c.png is a corrupt PNG file (IDAT: CRC error)"},
      {"PNG header damaged", "c.png", FlipByte(png, 18), "c.png is a corrupt PNG file (IHDR: CRC error)"},
      {"PNG of 9000 x 9000", "big.png", test::PngHeaderOnly(9000, 9000), "big.png: " + limit},
      {"PNG 70000 wide", "wide.png", test::PngHeaderOnly(70000, 1), "wide.png: " + side},
      {"PNG of no width", "zero.png", test::PngHeaderOnly(0, 1), "zero.png is a corrupt PNG file (Invalid IHDR data)"},
      // libpng would allocate the stated length before reading it; ancillary chunks are skipped unread.
      {"PNG text chunk stated as 2 GiB", "t.png",
       Concat(test::PngHeaderOnly(5, 4), {0x74, 0x52, 0x4E, 0x53, 't', 'E', 'X', 't', 0, 0}),
       "t.png is a truncated PNG file"},
      {"PNG palette index past the palette", "p.png",
       MakePng({1, 2, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 2}, {1, 2, 3, 4, 5, 6}, {}}),
       "p.png is a corrupt PNG file (a pixel names palette entry 2 of 2)"},
      // JPEG.
      {"JPEG signature only", "t.jpg", Cut(jpeg, 3), "t.jpg is a truncated JPEG file"},
      {"JPEG cut in its data", "t.jpg", Cut(jpeg, jpeg.size() - 100), "t.jpg is a truncated JPEG file"},
      {"JPEG of 9000 x 9000", "big.jpg", JpegOfSize(jpeg, 9000, 9000), "big.jpg: " + limit},
      {"JPEG in CMYK", "cmyk.jpg", test::MakeJpeg(8, 8, 4, std::vector<std::uint8_t>(256, 100), 90),
       "cmyk.jpg: a CMYK JPEG image, which Vora does not read; give a grey or colour one"},
      {"JPEG header cut", "t.jpg", Cut(jpeg, 30), "t.jpg is a truncated JPEG file"},
      {"JPEG of 12-bit samples", "c.jpg", JpegPrecision(jpeg, 12),
       "c.jpg is a corrupt or unsupported JPEG file (Unsupported JPEG data precision 12)"},
      {"JPEG data damaged", "c.jpg", FlipByte(FlipByte(jpeg, jpeg.size() - 200), jpeg.size() - 199),
       "c.jpg is a corrupt or unsupported JPEG file (Corrupt JPEG data: 96 extraneous bytes before marker 0xd9)"},
      // PGM/PPM.
      {"PGM header cut", "t.pgm", Text("P5 3 1"), "t.pgm is a truncated PGM/PPM file"},
      {"PGM raster cut", "t.pgm", Concat(Text("P5 3 1 255\n"), {1, 2}), "t.pgm is a truncated PGM/PPM file"},
      {"16-bit PGM raster cut", "t.pgm", Concat(Text("P5 2 1 1000\n"), {0, 1, 2}), "t.pgm is a truncated PGM/PPM file"},
      {"plain PGM raster cut", "t.pgm", Text("P2 2 2 255\n1 2 3"), "t.pgm is a truncated PGM/PPM file"},
      {"plain PGM that promises a large raster", "t.pgm", Text("P2 8000 8000 255\n0"), "t.pgm is a truncated PGM/PPM file"},
      {"PGM of 9000 x 9000", "big.pgm", Text("P5 9000 9000 255\n"), "big.pgm: " + limit},
      {"PGM 70000 wide", "wide.pgm", Text("P5 70000 1 255\n"), "wide.pgm: " + side},
      {"PGM width not a number", "c.pgm", Text("P5 x 1 255\n"), "c.pgm is a corrupt PGM/PPM file (its width is not a number)"},
      {"PGM maxval 0", "c.pgm", Text("P5 1 1 0\n\0"), "c.pgm is a corrupt PGM/PPM file (maxval 0 is outside 1 to 65535)"},
      {"PGM maxval 65536", "c.pgm", Text("P5 1 1 65536\n\0\0"), "c.pgm is a corrupt PGM/PPM file (maxval 65536 is outside 1 to 65535)"},
      {"PGM sample above maxval", "c.pgm", Concat(Text("P5 2 1 100\n"), {100, 101}),
       "c.pgm is a corrupt PGM/PPM file (a sample of 101 is above maxval 100)"},
      {"plain PPM sample above maxval", "c.ppm", Text("P3 1 1 255 0 256 0"),
       "c.ppm is a corrupt PGM/PPM file (a sample of 256 is above maxval 255)"},
      {"plain PGM sample not a number", "c.pgm", Text("P2 2 1 255 1 x"), "c.pgm is a corrupt PGM/PPM file (a sample is not a number)"},
      {"PGM without a space after maxval", "c.pgm", Text("P5 1 1 255#\x01"), "c.pgm is a corrupt PGM/PPM file (no whitespace after maxval)"},
  };
}

// Decodes from memory, with nothing on disk, so the name serves just to state the format and to
// open the message.
TEST(BadFileTest, EveryBadImageFileIsRefusedWithItsMessage) {
  for (const BadCase& c : ImageCases()) {
    SCOPED_TRACE(c.why);
    const ReadResult<GreyImage> result = DecodeImage(c.file, c.name);
    // ASSERT rather than EXPECT, because the next line reads the error, which an accepted file
    // would not have. It ends the test at the first such file.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

// Filtered rows of a 16 x 16 grey image (filter byte 0, then the row), `rows` of them.
Bytes SixteenWideRows(int rows) {
  Bytes data;
  for (int r = 0; r < rows; ++r) {
    data.push_back(0);
    // Values run from 0 to 255 over the first 16 rows and then wrap, so row 16 repeats row 0. With
    // its filter byte a row takes 17 bytes, and a whole image 272.
    for (int c = 0; c < 16; ++c) data.push_back(static_cast<std::uint8_t>(r * 16 + c));
  }
  return data;
}

// Image data past the last row is refused, and what follows it is not inflated: the bytes read stay
// within libpng's read-ahead however much the file holds (1 GiB of zeros here, in 1 MB).
TEST(BadFileTest, APngsSurplusImageDataIsRefusedWithoutDecodingIt) {
  // `imageData` holds the filtered rows before compression, and `zeroMebibytes` says how many MiB
  // of zeros follow them in the same image data. An empty message marks the file that must decode.
  struct Case {
    const char* why;
    Bytes imageData;
    int zeroMebibytes;
    std::string message;
  };
  // The two surplus cases differ in wording: 16 extra rows get libpng's own complaint, while the
  // huge surplus is refused by the pixel size. The exact image is there to show that the check
  // does not refuse a correct file.
  const Case cases[] = {
      {"exactly the image", SixteenWideRows(16), 0, ""},
      {"twice the rows", SixteenWideRows(32), 0, "s.png is a corrupt PNG file (IDAT: Too much image data)"},
      {"1 GiB of zeros after the image", SixteenWideRows(16), 1024,
       "s.png is a corrupt PNG file (more image data than its 16 x 16 pixels)"},
      {"too few rows", SixteenWideRows(15), 0, "s.png is a corrupt PNG file (Not enough image data)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Bytes file = test::PngOfImageData(16, 16, c.imageData, c.zeroMebibytes);
    const ReadResult<GreyImage> result = DecodeImage(file, "s.png");
    if (c.message.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result->image.rows, 16);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.message);
    }

    // Ignores the layout and the rows, so that DecodePng can be called directly; DecodeImage does
    // not report how many bytes were read.
    struct Discard : SampleSink {
      Status Begin(const SampleLayout&) override { return {}; }
      void Row(int, const std::uint16_t*) override {}
    } sink;
    std::size_t bytesRead = 0;
    static_cast<void>(DecodePng(file, "s.png", sink, &bytesRead));  // only how far it read matters here
    // A small file is bounded by its own size, and the one of about 1 MB by 32 KiB, so reading it
    // through would fail here even if the message were right.
    EXPECT_LE(bytesRead, std::min<std::size_t>(file.size(), 32 * 1024));
  }
}

// Goes through ReadImage and real files, so that opening and reading a path cannot alter the
// outcome that DecodeImage gives for the same bytes.
TEST(BadFileTest, EveryBadImageFileIsRefusedTheSameWayFromItsPath) {
  test_support::TemporaryFolder folder;
  for (const BadCase& c : ImageCases()) {
    SCOPED_TRACE(c.why);
    const std::filesystem::path path = folder / c.name;
    // Several cases share a name such as t.png, so each write must replace the earlier content.
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before ReadImage opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    const ReadResult<GreyImage> result = ReadImage(path);
    // Each expected message starts with the bare file name. Joining the folder with an empty name
    // gives its path with a trailing separator, so putting that in front yields the message for
    // the full path.
    EXPECT_EQ(result.error().message, (folder / "").string() + c.message);
  }
}

TEST(BadFileTest, ALowerPixelLimitIsCheckedFromTheHeaderByEveryReader) {
  ReadOptions options;
  // Below the 5 x 3 = 15 pixels of the files here, and far below the built-in limit, so a refusal
  // comes from this option.
  options.maxPixels = 12;
  const std::string refusal = ": 5 x 3 pixels is more than the 12 pixels this read takes";
  // The fixture takes rows before columns, whereas messages give columns first: {3, 5} is reported
  // as 5 x 3.
  const Bytes grey16 = MakePng({3, 5, PNG_COLOR_TYPE_GRAY, 16, false, std::vector<std::uint16_t>(15, 1), {}, {}});
  const Bytes pgm = Concat(Text("P5 5 3 255\n"), Bytes(15, 0));
  EXPECT_EQ(DecodeImage(pgm, "a.pgm", options).error().message, "a.pgm" + refusal);
  // With no image data after the header, the PNG reader reports truncation before this limit. The
  // built-in limit differs: ImageCases expects a 9000 x 9000 header alone to be refused for its
  // size.
  EXPECT_EQ(DecodeImage(test::PngHeaderOnly(5, 3), "a.png", options).error().message, "a.png is a truncated PNG file");
  EXPECT_EQ(DecodeImage(grey16, "a.png", options).error().message, "a.png" + refusal);
  EXPECT_EQ(DecodeImage(test::MakeJpeg(3, 5, 1, std::vector<std::uint8_t>(15, 9), 90), "a.jpg", options).error().message,
            "a.jpg" + refusal);
  EXPECT_EQ(DecodeGreyLevels(pgm, "a.pgm", options).error().message, "a.pgm" + refusal);
  EXPECT_EQ(DecodeDisparities(grey16, "a.png", options).error().message, "a.png" + refusal);
  // The raster is missing entirely, yet the size is what gets reported, so for PFM the limit is
  // tested before the data's length.
  EXPECT_EQ(DecodeDisparities(Text("Pf 5 3 -1\n"), "a.pfm", options).error().message, "a.pfm" + refusal);
  // The limit is inclusive: exactly 15 pixels are accepted, by the same bytes refused above.
  options.maxPixels = 15;
  EXPECT_TRUE(DecodeImage(grey16, "a.png", options).ok());
  EXPECT_TRUE(DecodeDisparities(grey16, "a.png", options).ok());
}

// The reason after the colon is the operating system's own text for the error, so these
// expectations depend on its wording. A directory is included because opening one for reading can
// succeed on POSIX, with the failure coming at the read.
TEST(BadFileTest, FilesThatCannotBeReadNameTheReason) {
  test_support::TemporaryFolder folder;
  const std::string missing = (folder / "missing.png").string();
  EXPECT_EQ(ReadImage(missing).error().message, "cannot read " + missing + ": No such file or directory");
  EXPECT_EQ(ReadImage(folder.path()).error().message, "cannot read " + folder.path().string() + ": Is a directory");
  EXPECT_EQ(ReadDisparities(missing).error().message, "cannot read " + missing + ": No such file or directory");
  EXPECT_EQ(ReadGreyLevels(folder.path()).error().message, "cannot read " + folder.path().string() + ": Is a directory");
  std::ofstream(folder / "x.raw") << "raw";
  // The braces give rows, then columns, and the message reverses them: {0, 5} becomes "5 x 0".
  EXPECT_EQ(ReadImage(folder / "x.raw", {0, 5}).error().message,
            (folder / "x.raw").string() + ": a raw image of 5 x 0 pixels is not an image size: each side needs at least 1 pixel");
}

// Beside its sentence, a refusal says what kind it is, which file it names and what the content was
// found to be, for a caller that acts on it or words it in its own language.
TEST(BadFileTest, EachRefusalCarriesItsCodeTheFileAndTheFormatFound) {
  test_support::TemporaryFolder folder;
  const std::string missing = (folder / "missing.png").string();
  Bytes cut = GreyPng();
  // Half the file still has its signature, so the refusal can name PNG as the format found.
  cut.resize(cut.size() / 2);
  ReadOptions small;
  small.maxPixels = 12;
  const Bytes pgm = Concat(Text("P5 5 3 255\n"), Bytes(15, 0));
  const Bytes grey16 = MakePng({1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {1}, {}, {}});
  // `error` is held by value, since the results it is taken from are temporaries that end with
  // each initialiser. All the reads therefore happen while the table is built, before the loop
  // starts.
  struct Case {
    const char* why;
    Error error;
    ErrorCode code;
    // Narrows the code: kCorrupt covers truncated, corrupt and misnamed files alike. It is kNone
    // where the code says enough, as for system errors.
    FileFault fault;
    std::string file;
    std::string format;  // the content's, as messages name it; empty when the read did not get that far
    // Its meaning depends on the fault: what is wrong for corrupt content, the format the name
    // claims for a misnamed file, the size as columns x rows for too many pixels, and empty in the
    // other cases here.
    std::string detail;
  };
  const Case cases[] = {
      {"missing", ReadImage(missing).error(), ErrorCode::kSystem, FileFault::kNone, missing, "", ""},
      {"a directory", ReadGreyLevels(folder.path()).error(), ErrorCode::kSystem, FileFault::kNone,
       folder.path().string(), "", ""},
      {"cut short", DecodeImage(cut, "a.png").error(), ErrorCode::kCorrupt, FileFault::kTruncated, "a.png", "PNG", ""},
      {"corrupt", DecodeImage(Text("P5 1 1 0\n0"), "a.pgm").error(), ErrorCode::kCorrupt, FileFault::kCorrupt, "a.pgm",
       "PGM/PPM", "maxval 0 is outside 1 to 65535"},
      {"not what its name claims", DecodeDisparities(pgm, "a.pfm").error(), ErrorCode::kCorrupt,
       FileFault::kNotAsNamed, "a.pfm", "PGM/PPM", "PFM"},
      {"a variant not read", DecodeDisparities(GreyPng(), "a.png").error(), ErrorCode::kUnsupported, FileFault::kNone,
       "a.png", "PNG", ""},
      {"not grey levels", DecodeGreyLevels(grey16, "a.png").error(), ErrorCode::kUnsupported,
       FileFault::kNotGreyLevels, "a.png", "PNG", ""},
      {"disparities for an image", DecodeImage(Text("Pf 1 1 -1\n0000"), "a.pfm").error(), ErrorCode::kUnsupported,
       FileFault::kNotAnImage, "a.pfm", "PFM", ""},
      {"no disparity file", DecodeDisparities(pgm, "a.pgm").error(), ErrorCode::kUnsupported,
       FileFault::kNotDisparities, "a.pgm", "PGM/PPM", ""},
      {"beyond the system's limit", DecodeImage(test::PngHeaderOnly(9000, 9000), "a.png").error(),
       ErrorCode::kTooLarge, FileFault::kTooManyPixels, "a.png", "PNG", "9000 x 9000"},
      {"beyond the read's limit", DecodeImage(pgm, "a.pgm", small).error(), ErrorCode::kTooLarge,
       FileFault::kTooManyPixels, "a.pgm", "PGM/PPM", "5 x 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.error.code, c.code) << c.error.message;
    EXPECT_EQ(c.error.fault, c.fault);
    EXPECT_EQ(c.error.file, c.file);
    EXPECT_EQ(c.error.format, c.format);
    EXPECT_EQ(c.error.detail, c.detail);
    // FormatOf must give a value exactly when the format text is set, so a caller can test either
    // one.
    EXPECT_EQ(FormatOf(c.error).has_value(), !c.format.empty());
  }
  // Checked apart from the table, since the system error is set from a failed call and has no
  // counterpart in the cases about content.
  EXPECT_EQ(ReadImage(missing).error().system, std::errc::no_such_file_or_directory);
}

// Writes `head`, then zeros for as long as the FIFO's reader reads.
class EndlessFifo {
 public:
  // The FIFO must exist before the thread opens it, and SIGPIPE must be ignored before the thread
  // can write. Otherwise the reader closing its end would kill the whole test process instead of
  // making write fail.
  EndlessFifo(const std::filesystem::path& path, std::string head) : m_path(path) {
    ::mkfifo(path.c_str(), 0600);
    m_previous = std::signal(SIGPIPE, SIG_IGN);
    // The thread reads m_path through `this`, so the object must stay in place until the join;
    // `head` is moved into the thread and needs no such care.
    m_thread = std::thread([this, head = std::move(head)] {
      // Blocks until something opens the FIFO for reading, which is why it runs on a thread of its
      // own.
      const int fd = ::open(m_path.c_str(), O_WRONLY);
      bool open = fd >= 0 && ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
      const std::vector<char> zeros(65536, 0);
      // While the reader is slow, write blocks on a full pipe. Once the reader closes, write
      // returns -1 and the loop ends, so the reader alone decides how much is sent.
      while (open && ::write(fd, zeros.data(), zeros.size()) > 0) {
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~EndlessFifo() {
    // O_NONBLOCK makes this open return at once even if no writer is there.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);  // lets a writer that no reader met go
    if (fd >= 0) ::close(fd);
    // The join comes before the handler is restored: a thread still writing could otherwise raise
    // SIGPIPE under its old action. Destroying a joinable std::thread would also end the program.
    m_thread.join();
    std::signal(SIGPIPE, m_previous);
  }

 private:
  std::filesystem::path m_path;
  std::thread m_thread;
  // The signal action belongs to the whole process, so the earlier one is kept here for the
  // destructor to put back.
  void (*m_previous)(int) = SIG_DFL;
};

// A device or a stream is looked at before it is read on: a signature no reader takes is refused from
// the first bytes, and a stated size bounds what is read of one that never ends.
TEST(BadFileTest, StreamsAreReadNoFurtherThanTheirSignatureAndHeaderAllow) {
  // /dev/zero never ends, so these two calls return only if the refusal comes from the first
  // bytes.
  EXPECT_EQ(ReadDisparities("/dev/zero").error().message, "/dev/zero is not a disparity file: give a PFM file or a KITTI 16-bit PNG");
  EXPECT_EQ(ReadGreyLevels("/dev/zero").error().message,
            "/dev/zero: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is no image file "
            "that states its size");
  test_support::TemporaryFolder folder;
  struct Case {
    const char* head;
    std::string error;
  };
  // The second sum is 11 header bytes + 4 * 4 raster bytes + 65536 = 65563.
  const Case cases[] = {
      // 10 header bytes, 4 x 4 x 4 raster bytes, 64 KiB of trailing bytes.
      {"Pf 4 4 -1\n", " holds more than the 65610 bytes its header allows"},
      {"P5 4 4 255\n", " holds more than the 65563 bytes its header allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    // The second character of the signature, 'f' or '5', gives each case its own FIFO name. The
    // name has no extension, so the format has to be found from the content.
    const std::filesystem::path fifo = folder / (std::string("stream-") + c.head[1]);
    // Must be created before the read, which needs the FIFO and its writer. Its scope is one
    // iteration, so the thread is joined before the next case starts.
    const EndlessFifo writer(fifo, c.head);
    const std::string error =
        c.head[1] == 'f' ? ReadDisparities(fifo).error().message : ReadImage(fifo, {}).error().message;
    EXPECT_EQ(error, fifo.string() + c.error);
  }
}

TEST(BadFileTest, EveryBadDisparityFileIsRefusedWithItsMessage) {
  // The byte counts fall just short: a 2 x 1 grey PFM needs 8 data bytes and gets 7, and a 1 x 1
  // colour one needs 12 and gets 8. In the last case, the negative scale means little-endian
  // floats, so the first pixel is 1, 1, 1 and the second 0, 0, 2, which puts the difference at
  // column 1.
  const std::vector<BadCase> cases = {
      {"raw bytes", "d.raw", Bytes(16, 0), "d.raw is not a disparity file: give a PFM file or a KITTI 16-bit PNG"},
      {"a JPEG", "d", GreyJpeg(), "d is not a disparity file: give a PFM file or a KITTI 16-bit PNG"},
      {"raw bytes named .pfm", "d.pfm", Bytes(16, 0), "d.pfm is not a PFM file"},
      {"an 8-bit PNG", "d.png", GreyPng(), "d.png: a KITTI disparity PNG is 16-bit grey; this one is 8-bit grey"},
      {"a 16-bit RGB PNG", "d.png", MakePng({1, 1, PNG_COLOR_TYPE_RGB, 16, false, {1, 2, 3}, {}, {}}),
       "d.png: a KITTI disparity PNG is 16-bit grey; this one is 16-bit RGB"},
      {"a truncated KITTI PNG", "d.png", Cut(MakePng({1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {1}, {}, {}}), 40),
       "d.png is a truncated PNG file"},
      {"PFM header cut", "d.pfm", Text("Pf 2 2"), "d.pfm is a truncated PFM file"},
      {"PFM data cut", "d.pfm", Concat(Text("Pf 2 1 -1\n"), Bytes(7, 0)), "d.pfm is a truncated PFM file"},
      {"PFM colour data cut", "d.pfm", Concat(Text("PF 1 1 -1\n"), Bytes(8, 0)), "d.pfm is a truncated PFM file"},
      {"PFM scale 0", "d.pfm", Concat(Text("Pf 1 1 0.0\n"), Bytes(4, 0)), "d.pfm is a corrupt PFM file (its scale 0 gives no byte order)"},
      {"PFM scale not a number", "d.pfm", Concat(Text("Pf 1 1 -1x\n"), Bytes(4, 0)), "d.pfm is a corrupt PFM file (its scale is not a number)"},
      {"PFM scale infinite", "d.pfm", Concat(Text("Pf 1 1 inf\n"), Bytes(4, 0)), "d.pfm is a corrupt PFM file (its scale is not a number)"},
      {"PFM height not a number", "d.pfm", Text("Pf 1 -1 -1\n"), "d.pfm is a corrupt PFM file (its height is not a number)"},
      {"PFM of 9000 x 9000", "d.pfm", Text("Pf 9000 9000 -1\n"),
       "d.pfm: 9000 x 9000 pixels is larger than the limit of 67108864 pixels (8192 x 8192)"},
      {"PFM colour channels that differ", "d.pfm",
       Concat(Text("PF 2 1 -1\n"), {0, 0, 128, 63, 0, 0, 128, 63, 0, 0, 128, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64}),
       "d.pfm: a colour PFM file whose three channels differ (row 0, column 1); a disparity map has one value a pixel"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.why);
    const ReadResult<DisparityImage> result = DecodeDisparities(c.file, c.name);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(BadFileTest, GroundTruthLevelsRefuseWhatIsNotEightBitGrey) {
  // Apart from the raw bytes, these files are well formed and are refused for their kind. The end
  // of each message says what was found instead. The PGM shows that the extension is not enough:
  // its maxval of 1000 takes two bytes a sample.
  const std::vector<BadCase> cases = {
      {"16-bit grey PNG", "gt.png", MakePng({1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {1}, {}, {}}),
       "gt.png: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is 16-bit grey"},
      {"RGB PNG", "gt.png", MakePng({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3}, {}, {}}),
       "gt.png: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is 8-bit RGB"},
      {"palette PNG", "gt.png", MakePng({1, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0}, {1, 2, 3}, {}}),
       "gt.png: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is a palette image"},
      {"PGM of maxval 1000", "gt.pgm", Concat(Text("P5 1 1 1000\n"), {0, 1}),
       "gt.pgm: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is grey, maxval 1000"},
      {"PPM", "gt.ppm", Concat(Text("P6 1 1 255\n"), {1, 2, 3}),
       "gt.ppm: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is 8-bit RGB"},
      {"JPEG", "gt.jpg", GreyJpeg(),
       "gt.jpg: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is a JPEG file"},
      {"raw", "gt.raw", Bytes(4, 0),
       "gt.raw: a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is no image file that states its size"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.why);
    const ReadResult<GreyImage> result = DecodeGreyLevels(c.file, c.name);
    // Stops at the first file accepted, before the error of a successful result would be read.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace vora::imageio
