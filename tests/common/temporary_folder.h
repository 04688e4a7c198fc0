// A fresh, empty folder under the system's temporary directory, removed with everything in it when the
// object goes. For tests and benchmarks that write files.
#pragma once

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

}  // namespace vora::test_support
