// SPDX-License-Identifier: Apache-2.0
// PNG writing: the shipped settings (EncodeGreyPng) against libpng's defaults (level 6, adaptive row
// filters), on the three kinds of grey image Vora writes or reads, 2964 x 2000 each: a textured view
// (stripes under strong noise, as the sample pair's background), a smooth one (a gradient with a little noise, like a photo's
// sky) and a rendered disparity map (flat blocks of 16). Also the raw write of the same bytes, and the
// read back. After the run, a table of the times, the ratios and the file sizes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"

namespace vora::bench {
namespace {

constexpr int kRows = 2000;
constexpr int kColumns = 2964;
const char* const kKinds[] = {"texture", "smooth", "blocks"};

GreyImage MakeImage(int kind) {
  GreyImage image(kRows, kColumns);
  std::mt19937 random(7);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      int value = 0;
      if (kind == 0) value = 60 + 3 * std::abs((2 * c + r) % 48 - 24) + static_cast<int>(random() % 41);
      if (kind == 1) value = (r * 255 / kRows + c * 100 / kColumns) / 2 + static_cast<int>(random() % 5);
      if (kind == 2) value = 128 + (r / 16 * 7 + c / 16 * 3) % 40;
      image.at(r, c) = static_cast<std::uint8_t>(value);
    }
  }
  return image;
}

const GreyImage& Image(int kind) {
  static const std::vector<GreyImage> images = {MakeImage(0), MakeImage(1), MakeImage(2)};
  return images[static_cast<std::size_t>(kind)];
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+.
std::string Key(const char* prefix, std::int64_t kind) {
  std::string key = prefix;
  key += kKinds[kind];
  return key;
}

std::map<std::string, double>& FileBytes() {
  static std::map<std::string, double> bytes;
  return bytes;
}

void Append(png_structp png, png_bytep data, std::size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
void NoFlush(png_structp) {}

// The reference: libpng as it comes, every setting at its default.
std::vector<std::uint8_t> EncodeWithDefaults(const GreyImage& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.columns), static_cast<png_uint_32>(image.rows), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = 0; r < image.rows; ++r) png_write_row(png, const_cast<png_bytep>(image.row(r)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_EncodePng_Shipped(benchmark::State& state) {
  const GreyImage& image = Image(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    const imageio::Encoded encoded = imageio::EncodeGreyPng(image);
    size = encoded ? encoded->bytes.size() : 0;
    benchmark::DoNotOptimize(size);
  }
  if (size == 0) state.SkipWithError("EncodeGreyPng failed");
  FileBytes()[Key("shipped/", state.range(0))] = static_cast<double>(size);
  state.SetLabel(kKinds[state.range(0)]);
}

void BM_EncodePng_LibpngDefaults(benchmark::State& state) {
  const GreyImage& image = Image(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    size = EncodeWithDefaults(image).size();
    benchmark::DoNotOptimize(size);
  }
  if (size == 0) state.SkipWithError("libpng failed");
  FileBytes()[Key("defaults/", state.range(0))] = static_cast<double>(size);
  state.SetLabel(kKinds[state.range(0)]);
}

// The read back of the shipped file: what a later run pays.
void BM_DecodePng_Shipped(benchmark::State& state) {
  const imageio::Encoded encoded = imageio::EncodeGreyPng(Image(static_cast<int>(state.range(0))));
  bool same = true;
  for (auto _ : state) {
    const imageio::ReadResult<GreyImage> read = imageio::DecodeImage(encoded->bytes, "bench.png");
    benchmark::DoNotOptimize(read.ok() ? read->image.values.data() : nullptr);
    same = same && read.ok();
  }
  if (!same) state.SkipWithError("the file did not read back");
  state.SetLabel(kKinds[state.range(0)]);
}

BENCHMARK(BM_EncodePng_Shipped)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng_LibpngDefaults)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng_Shipped)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

class PngReporter : public MedianReporter {
 public:
  void PrintTable(std::ostream& out) const {
    out << "\nPNG writing, " << kColumns << " x " << kRows << " grey (medians of this run):\n";
    for (int kind = 0; kind < 3; ++kind) {
      std::string arg = "/";
      arg += std::to_string(kind);
      const auto shipped = Seconds("BM_EncodePng_Shipped" + arg);
      const auto defaults = Seconds("BM_EncodePng_LibpngDefaults" + arg);
      const auto read = Seconds("BM_DecodePng_Shipped" + arg);
      if (!shipped || !defaults) continue;
      const double pixels = static_cast<double>(kRows) * kColumns;
      char line[200];
      std::snprintf(line, sizeof line,
                    "  %-8s shipped %7.1f ms (%4.1f%% of raw), libpng defaults %7.1f ms (%4.1f%%): %4.1fx faster;"
                    " read back %5.1f ms\n",
                    kKinds[kind], *shipped * 1e3, 100 * FileBytes()[Key("shipped/", kind)] / pixels,
                    *defaults * 1e3, 100 * FileBytes()[Key("defaults/", kind)] / pixels,
                    *defaults / *shipped, read ? *read * 1e3 : 0.0);
      out << line;
    }
  }
};

}  // namespace
}  // namespace vora::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vora::bench::PngReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable(std::cout);
  benchmark::Shutdown();
  return 0;
}
