// SPDX-License-Identifier: Apache-2.0
#include "cli/point_cloud_options.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/command_io.h"
#include "imageio/calibration_file.h"
#include "cli/number_check.h"
#include "imageio/ply_file.h"

namespace vora::cli {

// Binds the options to the fields by reference, so the struct must outlive the parse. The rules
// between the camera options are declared here; those that involve --ply are left to
// CheckPointCloudOptions.
void AddPointCloudOptions(CLI::App& command, PointCloudOptions& options) {
  command.add_option("--ply", options.ply, "Write the disparities as a point cloud: binary little-endian PLY")
      ->type_name("FILE")
      ->check(OutputNameCheck("the point cloud", std::nullopt, ".ply"));
  CLI::Option* calib =
      command
          .add_option("--calib", options.calib,
                      "Point cloud: the camera from a Middlebury 2014 calib.txt (cam0, doffs, baseline)")
          ->type_name("FILE");
  CLI::Option* focal = command.add_option("--focal", options.focal, "Point cloud: focal length in pixels")
                           ->type_name("F")
                           ->transform(NumberCheck("focal length", "pixels", true));
  CLI::Option* baseline =
      command.add_option("--baseline", options.baseline, "Point cloud: baseline, in the unit of the cloud")
          ->type_name("B")
          ->transform(NumberCheck("baseline", "", true));
  CLI::Option* doffs =
      command.add_option("--doffs", options.doffs, "Point cloud: disparity offset of the principal points (0)")
          ->type_name("D")
          ->transform(NumberCheck("disparity offset", "", false));
  CLI::Option* cx = command.add_option("--cx", options.cx, "Point cloud: principal point column ((C - 1) / 2)")
                        ->type_name("X")
                        ->transform(NumberCheck("column", "", false));
  CLI::Option* cy = command.add_option("--cy", options.cy, "Point cloud: principal point row ((R - 1) / 2)")
                        ->type_name("Y")
                        ->transform(NumberCheck("row", "", false));
  // needs() works in one direction, so each pair is declared twice: otherwise --baseline without
  // --focal, or --cy without --cx, would pass. ReadPointCloudCamera relies on this when it
  // dereferences the baseline after a check that names the focal length alone.
  focal->needs(baseline);
  baseline->needs(focal);
  cx->needs(cy);
  cy->needs(cx);
  // CLI11 records an exclusion on both options, so one call for each number is enough, whichever
  // comes first on the command line.
  for (CLI::Option* number : {focal, baseline, doffs, cx, cy}) calib->excludes(number);
}

void CheckPointCloudOptions(const PointCloudOptions& options) {
  // The order of this table decides which option the error names: with --doffs and --cx both given
  // but no --ply, the message is about --doffs.
  const std::vector<std::pair<const char*, bool>> given = {
      {"--calib", !options.calib.empty()},   {"--focal", options.focal.has_value()},
      {"--baseline", options.baseline.has_value()}, {"--doffs", options.doffs.has_value()},
      {"--cx", options.cx.has_value()},      {"--cy", options.cy.has_value()},
  };
  if (!options.wanted()) {
    for (const auto& [name, present] : given) {
      if (present) throw CLI::ValidationError(std::string(name) + " is for the point cloud: give --ply FILE too");
    }
    return;
  }
  // Testing --focal is enough, since parsing has already tied --baseline to it. A command line
  // with --ply and --doffs but no camera also ends here.
  if (options.calib.empty() && !options.focal) {
    throw CLI::ValidationError("--ply needs the camera: give --calib FILE, or --focal F and --baseline B");
  }
}

// Has three outcomes: no cloud wanted gives no camera with ok true, a failure gives no camera with
// ok false, and success gives a camera with ok true. The image size serves the default principal
// point and plays no part when a calibration file is given.
CameraReading ReadPointCloudCamera(const PointCloudOptions& options, int rows, int columns, std::ostream& err) {
  if (!options.wanted()) return {};
  if (!options.calib.empty()) {
    const imageio::CalibrationResult calibration = imageio::ReadCalibrationFile(options.calib);
    if (!calibration) {
      err << kErrorPrefix << calibration.error().message << '\n';
      return {std::nullopt, false};
    }
    return {*calibration, true};
  }
  // Dereferences focal and baseline without a test, so CheckPointCloudOptions must have run first.
  // With --cx and --cy left out, an image of 256 columns and 256 rows has its principal point at
  // (127.5, 127.5).
  const CameraModel camera{*options.focal, options.cx.value_or(CentreColumn(columns)),
                           options.cy.value_or(CentreRow(rows)), *options.baseline, options.doffs.value_or(0)};
  if (const Status check = CheckCamera(camera); !check) {
    // The option checks make this unreachable; kept for the contract.
    err << kErrorPrefix << check.error().message << '\n';
    return {std::nullopt, false};
  }
  return {camera, true};
}

// Builds the bytes in memory and writes no file; options supplies just the name for the warning.
std::vector<std::uint8_t> EncodePointCloud(const PointCloudOptions& options, const CameraModel& camera,
                                           const DisparityImage& disparity, const GreyImage& reference,
                                           std::ostream& err) {
  const std::vector<CloudPoint> points = MakePointCloud(disparity, reference, camera);
  // An empty cloud is a warning, not a failure: the encoding below still runs and the caller gets
  // a file to write.
  if (points.empty()) {
    err << kWarningPrefix << "the point cloud " << options.ply.string()
        << " has no point: no pixel has a disparity d with d + doffs > 0\n";
  }
  return imageio::EncodePly(points);
}

}  // namespace vora::cli
