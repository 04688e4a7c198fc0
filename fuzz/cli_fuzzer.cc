// SPDX-License-Identifier: Apache-2.0
// Fuzz target: vora-cli's command line, through vora::cli::RunCli in-process.
//
// The input is split at NUL bytes into at most 32 arguments, after the program's name. Each run stands
// in a scratch folder of its own, which holds a few files and folders the arguments can name (see
// kInputs and the dictionary cli.dict). Every '/' in an argument becomes '_' and ".." becomes "__", so an
// argument can only name an entry of that folder and nothing is ever written outside it.
//
// Command lines with a --size above 512 x 512 pixels are skipped (see kMaxFuzzPixels). What must hold
// for every command line: the exit status is 0, 1 or 2; a failure prints nothing on stdout and says
// "vora-cli: error: " on stderr, and a success says nothing but warnings there; the input files are
// never changed; whatever the run leaves beside them is a result file (result or disparity_result,
// .raw, .png or .pgm) or a file the command line named, never a temporary one, and a raw result of a
// run without --size is whole (PLANE_BYTES bytes).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/exit_code.h"
#include "fuzz/fuzz_support.h"
#include "imageio/read_image.h"
#include "imageio/result_files.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"

namespace {

using vora::fuzz::Check;

constexpr std::size_t kMaxArguments = 32;

struct InputFile {
  const char* name;
  std::size_t length;
};

// The files an argument can name, each filled with a pattern of its own.
constexpr InputFile kInputs[] = {
    {"r.raw", vora::PLANE_BYTES},
    {"l.raw", vora::PLANE_BYTES},
    {"short.raw", 100},
    {"empty.raw", 0},
    {"long.raw", vora::PLANE_BYTES + 1},
    {"plain", 1},  // a file where --out wants a folder
};
// Folders: "d" is empty; "busy" holds a folder named result.raw, so one result file cannot be written.
constexpr const char* kFolders[] = {"d", "busy"};

std::string Pattern(std::size_t index, std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * (index + 3) + i / 256) & 0xFF);
  return bytes;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Prepare() {
  const std::filesystem::path& scratch = vora::fuzz::ScratchFolder::Path();
  for (std::size_t i = 0; i < std::size(kInputs); ++i) {
    std::ofstream out(scratch / kInputs[i].name, std::ios::binary);
    const std::string bytes = Pattern(i, kInputs[i].length);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (const char* folder : kFolders) std::filesystem::create_directory(scratch / folder);
  std::filesystem::create_directory(scratch / "busy" / vora::RESULT_FILE);
  return true;
}

std::string Confined(std::string argument) {
  std::replace(argument.begin(), argument.end(), '/', '_');
  return argument == ".." ? "__" : argument;
}

std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"vora-cli"};
  if (size == 0) return arguments;
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() <= kMaxArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(Confined(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (arguments.size() <= kMaxArguments) arguments.push_back(Confined(current));
  return arguments;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Raw images of --size up to this many pixels: a larger one is a legitimate run that takes seconds
// (8192 x 8192 at range 1024 takes minutes), which is the benchmarks' business, not the fuzzer's.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{512} * 512;

bool TooLargeForFuzzing(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string size;
    if (StartsWith(arguments[i], "--size=")) size = arguments[i].substr(7);
    else if (arguments[i] == "--size" && i + 1 < arguments.size()) size = arguments[i + 1];
    else continue;
    vora::imageio::ReadOptions options;
    if (vora::imageio::ParseRawSize(size, options).ok() &&
        std::int64_t{options.rawRows} * options.rawColumns > kMaxFuzzPixels) {
      return true;
    }
  }
  return false;
}

bool IsResultName(const std::string& name) {
  for (const char* stem : {"result", "disparity_result"}) {
    for (const char* extension : {".raw", ".png", ".pgm"}) {
      if (name == std::string(stem) + extension) return true;
    }
  }
  return false;
}

// Checks what a folder holds besides `expected` and removes it, so that every run starts from the same
// folder: result files, and the files that the arguments `named`.
void CheckAndClearResults(const std::filesystem::path& folder, const std::vector<std::string>& expected,
                          const std::vector<std::string>& arguments, bool sized) {
  for (const std::string& name : vora::fuzz::Entries(folder)) {
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
    Check(name.rfind(".", 0) != 0, "the run left a temporary file");
    const bool named = std::find_if(arguments.begin(), arguments.end(), [&](const std::string& argument) {
                         return argument == name || argument.ends_with("=" + name);
                       }) != arguments.end();
    Check(IsResultName(name) || named, "the run left a file that is not a result file");
    if (!sized && (name == vora::RESULT_FILE || name == vora::DISPARITY_RESULT_FILE)) {
      Check(std::filesystem::file_size(folder / name) == static_cast<std::uintmax_t>(vora::PLANE_BYTES),
            "a result file is not whole");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder / name, ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;

  std::vector<std::string> arguments = Arguments(data, size);
  if (TooLargeForFuzzing(arguments)) return 0;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The run stands in the scratch folder, and only while it runs: libFuzzer reads and writes its corpus
  // and artifacts, which may be given as relative paths, between runs.
  const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(previous >= 0 && ::chdir(vora::fuzz::ScratchFolder::Path().c_str()) == 0,
        "cannot enter the scratch folder");
  std::ostringstream out;
  std::ostringstream err;
  const int status = vora::cli::RunCli(static_cast<int>(arguments.size()), argv.data(), out, err);
  Check(::fchdir(previous) == 0, "cannot go back to the working folder");
  ::close(previous);

  Check(
      status == vora::cli::kExitOk || status == vora::cli::kExitFileError || status == vora::cli::kExitUsage,
      "the exit status is not one of ExitCode");
  const std::string diagnostics = err.str();
  if (status != vora::cli::kExitOk) {
    Check(out.str().empty(), "a failed run printed a result");
    Check(StartsWith(diagnostics, "vora-cli: error: ") ||
              diagnostics.find("\nvora-cli: error: ") != std::string::npos,
          "a failed run said no error");
  } else {
    Check(diagnostics.empty() || StartsWith(diagnostics, "vora-cli: warning: "),
          "a successful run said something else");
    Check(diagnostics.find("vora-cli: error: ") == std::string::npos, "a successful run reported an error");
  }

  const std::filesystem::path& scratch = vora::fuzz::ScratchFolder::Path();
  for (std::size_t i = 0; i < std::size(kInputs); ++i)
    Check(FileBytes(scratch / kInputs[i].name) == Pattern(i, kInputs[i].length), "an input file changed");
  std::vector<std::string> fixed(std::begin(kFolders), std::end(kFolders));
  for (const InputFile& input : kInputs) fixed.emplace_back(input.name);
  const bool sized = std::any_of(arguments.begin(), arguments.end(),
                                 [](const std::string& argument) { return argument.rfind("--size", 0) == 0; });
  CheckAndClearResults(scratch, fixed, arguments, sized);
  CheckAndClearResults(scratch / "d", {}, arguments, sized);
  CheckAndClearResults(scratch / "busy", {vora::RESULT_FILE}, arguments, sized);
  Check(std::filesystem::is_directory(scratch / "busy" / vora::RESULT_FILE), "the folder result.raw went");
  return 0;
}
