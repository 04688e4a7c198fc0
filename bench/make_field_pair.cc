// SPDX-License-Identifier: Apache-2.0
// vora-make-field-pair DIR: writes the field's benchmark pairs (bench/field_benchmark.h) into DIR, as
// the benchmarks read them, for timing whole processes from a shell (hyperfine, perf):
//   field_P_right.png, field_P_left.png      imageio/'s grey PNG (Up filter, run-length strategy)
//   dataset_P_right.png, dataset_P_left.png  as the datasets write them (level 6, Paeth every row)
// with P 0 (1242 x 375) and 1 (2964 x 2000).
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/dataset_png.h"
#include "bench/field_benchmark.h"
#include "imageio/write_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vora-make-field-pair DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (int index = 0; index < vora::bench::kFieldPairCount; ++index) {
    const auto& images = vora::bench::FieldImages(index);
    const std::string p = std::to_string(index);
    const bool ok = vora::imageio::WriteGreyPng(dir / ("field_" + p + "_right.png"), images.right).ok() &&
                    vora::imageio::WriteGreyPng(dir / ("field_" + p + "_left.png"), images.left).ok() &&
                    vora::bench::WriteDatasetPng(dir / ("dataset_" + p + "_right.png"), images.right) &&
                    vora::bench::WriteDatasetPng(dir / ("dataset_" + p + "_left.png"), images.left);
    if (!ok) {
      std::fprintf(stderr, "error: cannot write the field pair %d into %s\n", index, argv[1]);
      return 1;
    }
  }
  return 0;
}
