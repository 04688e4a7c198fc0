#include "cli/psnr_command.h"

#include <CLI/CLI.hpp>

#include "cli/command_io.h"
#include "cli/exit_code.h"
#include "imageio/psnr_text.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"

namespace vora::cli {

CLI::App* AddPsnrCommand(CLI::App& app, PsnrOptions& options) {
  CLI::App* command = app.add_subcommand("psnr", "Print the PSNR of MEASURED against REFERENCE, in dB");
  command->add_option("REFERENCE", options.reference, "Reference image: raw, 256x256, 8-bit grey")->required();
  command->add_option("MEASURED", options.measured, "Measured image: raw, 256x256, 8-bit grey")->required();
  return command;
}

int RunPsnr(const PsnrOptions& options, std::ostream& out, std::ostream& err) {
  ImagePlane reference{};
  ImagePlane measured{};
  if (!ReadInputImage(options.reference, reference, err) || !ReadInputImage(options.measured, measured, err)) {
    return kExitFileError;
  }
  return WriteResultLine(out, err, FormatPsnrValue(ComputePsnr(reference, measured)));
}

}  // namespace vora::cli
