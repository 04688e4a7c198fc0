// SPDX-License-Identifier: Apache-2.0
// A fresh, empty folder under the system's temporary directory, removed with everything in it when the
// object goes. For tests and benchmarks that write files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vora::test_support {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }
  // The names of the folder's entries, sorted.
  std::vector<std::filesystem::path> Entries() const;

 private:
  std::filesystem::path m_path;
};

// The whole content of a file; empty when it cannot be read.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path);

}  // namespace vora::test_support
