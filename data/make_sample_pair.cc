// SPDX-License-Identifier: Apache-2.0
// vora-make-sample-pair [DIR]: writes the sample stereo pairs into DIR (default: the current
// directory): the raw pair right.raw and left.raw, and the PNG pair right_320x240.png and
// left_320x240.png with their true disparities, disparity_right_320x240.pfm and
// disparity_left_320x240.pfm; and the multi-view scene (data/multiview_scene.h), its views
// scene_t0.00.png to scene_t1.00.png and the true disparities of its two cameras' views. Regenerate the committed files from the repository root with
//   build/bin/vora-make-sample-pair data
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <iterator>
#include <vector>

#include "data/multiview_scene.h"
#include "data/sample_pair.h"
#include "imageio/write_image.h"
#include "imageio/raw_file.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes the sample stereo pairs (right.raw, left.raw; right_320x240.png, left_320x240.png and "
               "their true disparities as PFM; the multi-view scene's views and disparities) into DIR.",
               "vora-make-sample-pair"};
  std::filesystem::path dir = ".";
  app.add_option("DIR", dir, "Folder to write into; it must exist")->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  const vora::sample::SamplePair pair = vora::sample::MakeSamplePair();
  int status = 0;
  for (const auto& [name, plane] : {std::pair{vora::sample::RIGHT_FILE, &pair.right},
                                    std::pair{vora::sample::LEFT_FILE, &pair.left}}) {
    const std::filesystem::path path = dir / name;
    if (const vora::Status written = vora::WriteRawImage(path, *plane); !written) {
      std::cerr << "error: cannot write '" << path.string() << "': " << written.error().message << '\n';
      status = 1;
    }
  }
  const vora::sample::ScenePair png = vora::sample::MakeScenePair(vora::sample::PNG_SCENE);
  const vora::imageio::WriteResult written[] = {
      vora::imageio::WriteGreyPng(dir / vora::sample::PNG_RIGHT_FILE, png.right),
      vora::imageio::WriteGreyPng(dir / vora::sample::PNG_LEFT_FILE, png.left),
      vora::imageio::WritePfm(dir / vora::sample::PNG_RIGHT_DISPARITY_FILE, png.rightDisparity),
      vora::imageio::WritePfm(dir / vora::sample::PNG_LEFT_DISPARITY_FILE, png.leftDisparity),
  };
  std::vector<vora::imageio::WriteResult> results(std::begin(written), std::end(written));
  for (const double position : vora::sample::MULTIVIEW_POSITIONS) {
    const vora::sample::MultiviewFrame frame = vora::sample::RenderMultiview(position);
    results.push_back(vora::imageio::WriteRgbPng(dir / vora::sample::MultiviewViewFile(position), frame.view));
    if (position == 0.0 || position == 1.0) {
      results.push_back(
          vora::imageio::WritePfm(dir / vora::sample::MultiviewDisparityFile(position), frame.disparity));
    }
  }
  for (const vora::imageio::WriteResult& result : results) {
    if (!result.ok()) {
      std::cerr << "error: " << result.error().message << '\n';
      status = 1;
    }
  }
  return status;
}
