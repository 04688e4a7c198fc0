// SPDX-License-Identifier: Apache-2.0
// The point-cloud options of a command that has a disparity map and its reference image:
//   --ply FILE  with either  --calib calib.txt  or  --focal F --baseline B [--doffs D] [--cx X --cy Y]
// The principal point defaults to the image centre, ((C - 1) / 2, (R - 1) / 2); doffs to 0.
//
// A command uses them in three steps, so that a bad option or a bad calibration file is found before
// anything is written:
//   1. AddPointCloudOptions when it declares its options, and CheckPointCloudOptions in its parse
//      callback (usage errors, exit status 2);
//   2. once the image size is known and before any output: ReadPointCloudCamera (file errors, exit 1);
//   3. after the run: EncodePointCloud, and the bytes written to options.ply beside the other outputs
//      (imageio/pending_file.h), or alone with WritePly (imageio/ply_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "imaging/image.h"
#include "imaging/point_cloud.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vora::cli {

struct PointCloudOptions {
  std::filesystem::path ply;    // empty: no point cloud
  std::filesystem::path calib;  // empty: the camera from the numbers below
  std::optional<double> focal, baseline, doffs, cx, cy;

  bool wanted() const { return !ply.empty(); }
};

// Adds the options to `command`. Each number must be finite, --focal and --baseline positive
// ("--focal: -5 is not a focal length: give a positive number of pixels"); --focal and --baseline go
// together, as do --cx and --cy; --calib excludes the five numbers.
void AddPointCloudOptions(CLI::App& command, PointCloudOptions& options);

// The rules that span options, for the command's parse callback: throws CLI::ValidationError for a
// camera option without --ply ("--calib is for the point cloud: give --ply FILE too") and for --ply
// without a camera ("--ply needs the camera: give --calib FILE, or --focal F and --baseline B").
void CheckPointCloudOptions(const PointCloudOptions& options);

// The camera for an image of rows x columns: from --calib (read and parsed here), or from the numbers.
// Without --ply, nothing is done and std::nullopt returned. On failure, one "error: " line on `err` and
// std::nullopt; check `ok` to tell the two apart.
struct CameraReading {
  std::optional<CameraModel> camera;
  bool ok = true;
};
CameraReading ReadPointCloudCamera(const PointCloudOptions& options, int rows, int columns, std::ostream& err);

// The PLY file's bytes (imageio/ply_file.h) of the cloud of `disparity`, coloured with `reference` (the same
// size), for the command to write with its other outputs. A cloud without a point is still a valid
// file; one warning on `err` says it is empty.
std::vector<std::uint8_t> EncodePointCloud(const PointCloudOptions& options, const CameraModel& camera,
                                           const DisparityImage& disparity, const GreyImage& reference,
                                           std::ostream& err);

}  // namespace vora::cli
