// SPDX-License-Identifier: Apache-2.0
#include "bench/dataset_png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace vora::bench {
namespace {

// Writes a grey image as a PNG file and decodes such a file again, with libpng working only on
// memory. On both sides libpng calls back into the functions here through its io pointer, which
// leads to the growing output vector or to a Reading. A libpng error jumps back to the setjmp of
// the function that started the work, which frees the libpng structs and returns an empty vector
// or 0.
void WriteToVector(png_structp png, png_bytep data, std::size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void FlushNothing(png_structp) {}

// Everything the decode changes lives here, outside the frame that calls setjmp.
struct Reading {
  std::vector<std::uint8_t> bytes;
  // How much of `bytes` libpng has taken. It stays at or below bytes.size(), so the unsigned
  // subtraction in ReadFromVector cannot wrap.
  std::size_t offset = 0;
  std::vector<std::uint8_t> pixels;
};

void ReadFromVector(png_structp png, png_bytep out, std::size_t count) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below stays inside `bytes`: with 10 bytes, offset 8 and
  // a request for 4, the 2 left are too few.
  if (reading->bytes.size() - reading->offset < count) png_error(png, "short");
  std::copy_n(reading->bytes.data() + reading->offset, count, out);
  reading->offset += count;
}

}  // namespace

std::vector<std::uint8_t> EncodeDatasetPng(const GreyImage& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A failed png struct leaves info null too, so setjmp is reached only with both structs made.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.columns), static_cast<png_uint_32>(image.rows), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_write_info(png, info);
  for (int r = 0; r < image.rows; ++r) png_write_row(png, const_cast<png_bytep>(image.row(r)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteDatasetPng(const std::filesystem::path& path, const GreyImage& image) {
  const std::vector<std::uint8_t> bytes = EncodeDatasetPng(image);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed encoding still creates or truncates the file, but the result is false.
  return !bytes.empty() && file.good();
}

std::int64_t DecodePngSerially(const std::filesystem::path& path) {
  Reading reading;
  {
    std::ifstream file(path, std::ios::binary);
    reading.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A file that did not open leaves `bytes` empty; the first read then fails and lands here.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_read_fn(png, &reading, ReadFromVector);
  png_read_info(png, info);
  const png_uint_32 rows = png_get_image_height(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  reading.pixels.resize(rows * rowBytes);
  for (png_uint_32 r = 0; r < rows; ++r) png_read_row(png, reading.pixels.data() + r * rowBytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Bytes equal pixels here because 8-bit grey takes one byte a pixel: 375 rows of 1242 bytes give
  // 465750.
  return static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(rowBytes);
}

}  // namespace vora::bench
