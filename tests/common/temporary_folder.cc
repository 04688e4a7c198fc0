// SPDX-License-Identifier: Apache-2.0
#include "tests/common/temporary_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace vora::test_support {

// Gives each object a directory of its own for its lifetime: the constructor draws random names
// until one is new, and the destructor deletes the directory with its contents.
TemporaryFolder::TemporaryFolder() {
  std::random_device entropy;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory reports whether it made the folder, so a name already in use is never shared.
  do {
    m_path = base / ("vora-test-" + std::to_string(entropy()) + std::to_string(entropy()));
  } while (!std::filesystem::create_directory(m_path));
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken away the owner's rights on the folder, which would stop the removal.
  // Both calls report through the error code, so the destructor does not throw.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::filesystem::path> TemporaryFolder::Entries() const {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_path))
    names.push_back(entry.path().filename());
  // Directory iteration has no specified order, so sorting makes the result comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vora::test_support
