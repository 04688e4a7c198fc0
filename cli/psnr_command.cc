// SPDX-License-Identifier: Apache-2.0
#include "cli/psnr_command.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "cli/command_io.h"
#include "cli/diagnostics.h"
#include "cli/estimate_pair.h"
#include "cli/exit_code.h"
#include "imageio/psnr_text.h"
#include "imageio/read_image.h"
#include "imaging/image.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"

namespace vora::cli {

// The paths are stored in options during parsing, so options must stay alive until RunPsnr has
// used it.
CLI::App* AddPsnrCommand(CLI::App& app, PsnrOptions& options) {
  CLI::App* command = app.add_subcommand("psnr", "Print the PSNR of MEASURED against REFERENCE, in dB");
  command->add_option("REFERENCE", options.reference, "Reference image: raw, 256x256, 8-bit grey; or PNG, JPEG, PGM/PPM of any size")->required();
  command->add_option("MEASURED", options.measured, "Measured image: raw, 256x256, 8-bit grey; or an image of the reference's size")->required();
  return command;
}

namespace {

// Two image files of any format and size, read as the estimate command reads them: the PSNR over the
// pixels of both but the last row and column, as on the raw road.
int RunImagePsnr(const PsnrOptions& options, std::ostream& out, std::ostream& err) {
  GreyImage images[2];
  const std::filesystem::path* paths[] = {&options.reference, &options.measured};
  // Reads the reference first and stops at the first failure, so two unreadable files give one
  // error line. Warnings about the reference are printed before the measured image is opened.
  for (int i = 0; i < 2; ++i) {
    imageio::ReadResult<GreyImage> read = imageio::ReadImage(*paths[i]);
    if (!read) {
      err << kErrorPrefix << read.error().message << '\n';
      return kExitFileError;
    }
    for (const std::string& warning : read->warnings) err << kWarningPrefix << warning << '\n';
    images[i] = std::move(read->image);
  }
  const auto size = [](const GreyImage& image) {
    return std::to_string(image.columns) + " x " + std::to_string(image.rows) + " pixels";
  };
  // Must come before the computation, which is given the rows and columns of the first image for
  // both. Each file was readable by itself, so the mismatch returns the usage status, not the
  // file-error one.
  if (images[0].rows != images[1].rows || images[0].columns != images[1].columns) {
    err << kErrorPrefix << options.reference.string() << " is " << size(images[0]) << " but "
        << options.measured.string() << " is " << size(images[1]) << "; both images need the same size\n";
    return kExitUsage;
  }
  // Leaving out the last row and column means a 2 x 2 pair is compared on a single pixel, while a
  // pair one row high has no pixel left and gives nullopt.
  const std::optional<float> psnr =
      ComputeImagePsnr(images[0].values, images[1].values, images[0].rows, images[0].columns);
  if (!psnr) {
    err << kWarningPrefix << "the images have fewer than 2 rows or columns, so they have no PSNR\n";
    // The result line is still written, so a script reading stdout finds "n/a" there while the
    // explanation goes to err.
    return WriteResultLine(out, err, "n/a");
  }
  return WriteResultLine(out, err, FormatPsnrValue(*psnr));
}

}  // namespace

int RunPsnr(const PsnrOptions& options, std::ostream& out, std::ostream& err) {
  // Raw files keep the raw road's reading, lengths and warnings as they are.
  if (!IsRawPair(options.reference, options.measured)) return RunImagePsnr(options, out, err);
  // The planes start zeroed, so no pixel is indeterminate when ReadInputImage takes over.
  ImagePlane reference{};
  ImagePlane measured{};
  // The || skips the measured file once the reference has failed. ReadInputImage is handed err for
  // its messages, so this branch adds none.
  if (!ReadInputImage(options.reference, reference, err) || !ReadInputImage(options.measured, measured, err)) {
    return kExitFileError;
  }
  return WriteResultLine(out, err, FormatPsnrValue(ComputePsnr(reference, measured)));
}

}  // namespace vora::cli
