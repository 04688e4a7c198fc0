// vora-make-sample-pair [DIR]: writes the sample stereo pair, right.raw and left.raw, into DIR (default:
// the current directory). Regenerate the committed pair from the repository root with
//   build/bin/vora-make-sample-pair data
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "data/sample_pair.h"
#include "imaging/raw_file.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes the sample stereo pair (right.raw, left.raw) into DIR.", "vora-make-sample-pair"};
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
    if (const std::error_code error = vora::WriteRawImage(path, *plane)) {
      std::cerr << "error: cannot write '" << path.string() << "': " << error.message() << '\n';
      status = 1;
    }
  }
  return status;
}
