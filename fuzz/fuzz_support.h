// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets share: a scratch folder of the process's own, and a check that stops the run.
//
// Each target's LLVMFuzzerTestOneInput is the same function under libFuzzer and under the replay main
// (replay_main.cc), so a check here fails a fuzz run and a corpus replay alike.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vora::fuzz {

// Prints what broke and aborts: libFuzzer records an abort as a crash and keeps the input that caused
// it; the replay fails with the message.
inline void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A fresh folder under the temporary directory, made on first use and removed when the process ends
// normally. A run that crashes leaves it behind for a look.
class ScratchFolder {
 public:
  static const std::filesystem::path& Path() {
    static const ScratchFolder folder;
    return folder.m_path;
  }

 private:
  ScratchFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "vora-fuzz-XXXXXX").string();
    Check(::mkdtemp(name.data()) != nullptr, "cannot make the scratch folder");
    m_path = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  std::filesystem::path m_path;
};

// The names in a folder, sorted; empty when it does not exist.
inline std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vora::fuzz
