// SPDX-License-Identifier: Apache-2.0
#include "tests/imageio/fixtures.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace vora::imageio::test {
namespace {

// Makes PNG and JPEG bytes in memory, along two routes. MakePng and MakeJpeg hand samples to the
// libraries: libpng writes through Append into a vector, while libjpeg allocates a buffer that is
// copied and freed. PngOfImageData and PngHeaderOnly assemble the container by hand, so the size
// in the header need not agree with the data that follows. There the header comes first, and
// AppendChunk adds the remaining chunks with their lengths and CRCs.
void Append(png_structp png, png_bytep data, std::size_t count) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
// A vector needs no flushing, but a null callback would make libpng use its stdio flush, which
// takes the io pointer for a FILE.
void NoFlush(png_structp) {}

int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Grey and palette images have one sample a pixel; for a palette it is the index.
    default: return 1;
  }
}

// Packs one row of samples as PNG stores them: several to a byte below 8 bits, big-endian at 16.
Bytes PackRow(const PngContent& content, int r) {
  const std::size_t count = static_cast<std::size_t>(content.columns) * Channels(content.colourType);
  const std::uint16_t* samples = content.samples.data() + r * count;
  Bytes row;
  if (content.bitDepth == 16) {
    for (std::size_t i = 0; i < count; ++i) {
      row.push_back(static_cast<std::uint8_t>(samples[i] >> 8));
      row.push_back(static_cast<std::uint8_t>(samples[i] & 0xFF));
    }
  } else if (content.bitDepth == 8) {
    for (std::size_t i = 0; i < count; ++i) row.push_back(static_cast<std::uint8_t>(samples[i]));
  } else {
    const int perByte = 8 / content.bitDepth;
    // Rounds up to whole bytes: 5 samples of 2 bits, 4 to a byte, take (5 + 3) / 4 = 2 bytes. They
    // start at zero because samples are ORed in, and unused low bits stay zero.
    row.assign((count + perByte - 1) / perByte, 0);
    for (std::size_t i = 0; i < count; ++i) {
      // The leftmost sample takes the highest bits: at 2 bits the shifts run 6, 4, 2, 0. A sample
      // of 2^bitDepth or more would spill into its left neighbour.
      const int shift = 8 - content.bitDepth * (static_cast<int>(i % perByte) + 1);
      row[i / perByte] |= static_cast<std::uint8_t>(samples[i] << shift);
    }
  }
  return row;
}

}  // namespace

Bytes MakePng(const PngContent& content) {
  Bytes out;
  std::vector<Bytes> rows;
  for (int r = 0; r < content.rows; ++r) rows.push_back(PackRow(content, r));
  std::vector<png_bytep> pointers;
  // Pointers are taken only once all rows exist, and rows must stay unchanged until
  // png_write_image has read them.
  for (Bytes& row : rows) pointers.push_back(row.data());
  std::vector<png_color> palette;
  // An incomplete entry at the end of the palette is dropped: 7 bytes give two colours.
  for (std::size_t i = 0; i + 2 < content.palette.size(); i += 3)
    palette.push_back({content.palette[i], content.palette[i + 1], content.palette[i + 2]});

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The local vectors are built before this point, so
  // the jump passes over none of their constructions and the throw destroys them normally.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("MakePng: libpng failed");
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, content.columns, content.rows, content.bitDepth, content.colourType,
               content.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!content.transparency.empty()) {
    png_set_tRNS(png, info, content.transparency.data(), static_cast<int>(content.transparency.size()), nullptr);
  }
  // Writes the chunks that precede the image data, so the palette and transparency must be set by
  // now.
  png_write_info(png, info);
  // Takes the whole image at once, which lets libpng make the Adam7 passes itself when interlacing
  // is on.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes MakeJpeg(int rows, int columns, int channels, const std::vector<std::uint8_t>& samples, int quality,
               bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the memory and may replace it as the file
  // grows; the pointer and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(columns);
  info.image_height = static_cast<JDIMENSION>(rows);
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
  // Derives the file's colour space from in_color_space, so that must be set first. It also resets
  // the quality, so jpeg_set_quality has to follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which ends the loop. Row 2 of a 4-column RGB
    // image starts at 2 * 4 * 3 = 24.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * columns * channels);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> DecodeJpegRgb(const Bytes& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Reading the header sets a default output colour space, so the override belongs between that
  // call and the start of decompression.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // output_width and output_height are filled in by jpeg_start_decompress, so the buffer cannot be
  // sized earlier.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

namespace {

void AppendChunk(Bytes& out, const char* type, const Bytes& data) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  // The CRC covers the type and the data but not the length, so its start is marked after the
  // length is written.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

}  // namespace

Bytes PngOfImageData(std::uint32_t width, std::uint32_t height, const Bytes& imageData, int zeroMebibytes) {
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) throw std::runtime_error("zlib could not start");
  Bytes deflated;
  // Compresses one piece, appends it to deflated and also returns it, so that the caller can
  // repeat it. The 64 spare bytes leave room for flush markers, as deflate is called only once per
  // piece.
  const auto put = [&](const Bytes& in, int flush) {
    Bytes out(deflateBound(&stream, static_cast<uLong>(in.size())) + 64);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib could not compress");
    out.resize(out.size() - stream.avail_out);
    deflated.insert(deflated.end(), out.begin(), out.end());
    return out;
  };
  put(imageData, Z_FULL_FLUSH);
  uLong check = adler32(1, imageData.data(), static_cast<uInt>(imageData.size()));
  if (zeroMebibytes > 0) {
    // After a full flush a block refers to nothing before it: the zeros' blocks are one block repeated.
    const Bytes zeros(std::size_t{1} << 20, 0);
    // A full flush also ends on a byte boundary, so copies of this block can be appended as whole
    // bytes.
    const Bytes block = put(zeros, Z_FULL_FLUSH);
    const uLong zerosCheck = adler32(1, zeros.data(), static_cast<uInt>(zeros.size()));
    check = adler32_combine(check, zerosCheck, static_cast<z_off_t>(zeros.size()));
    // Starts at 1 because put has already appended the first copy: for 3 MiB the loop adds two.
    // The checksum is combined each time without reading the zeros again.
    for (int i = 1; i < zeroMebibytes; ++i) {
      deflated.insert(deflated.end(), block.begin(), block.end());
      check = adler32_combine(check, zerosCheck, static_cast<z_off_t>(zeros.size()));
    }
  }
  put({}, Z_FINISH);
  deflateEnd(&stream);
  // The stream's Adler-32 check, of everything it holds.
  for (int i = 0; i < 4; ++i) deflated[deflated.size() - 4 + i] = static_cast<std::uint8_t>(check >> (24 - 8 * i));
  Bytes out = PngHeaderOnly(width, height);
  AppendChunk(out, "IDAT", deflated);
  AppendChunk(out, "IEND", {});
  return out;
}

Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // The signature, then the IHDR length of 13: 4 bytes each for width and height and 5 for the
  // format.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  for (std::uint8_t byte : {8, 0, 0, 0, 0}) out.push_back(byte);  // 8-bit grey, not interlaced
  // Skips the 8 signature bytes and 4 length bytes; the 17 are the type's 4 and the data's 13.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data() + 12, 17));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}

}  // namespace vora::imageio::test
