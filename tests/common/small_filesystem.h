// SPDX-License-Identifier: Apache-2.0
// A file system of a few kilobytes (tmpfs) mounted on a fresh folder, for tests of a full disk. It is
// unmounted and the folder removed when the object goes. Mounting needs the right to mount (root, as CI
// runs the tests); where that is missing, mounted() is false and reason() says why, for GTEST_SKIP.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace vora::test_support {

class SmallFilesystem {
 public:
  explicit SmallFilesystem(std::size_t kibibytes) {
    std::string name = (std::filesystem::temp_directory_path() / "vora-small-fs-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      m_reason = std::string("cannot make a mount point: ") + std::strerror(errno);
      return;
    }
    m_path = name;
    const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0700";
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      m_reason = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
      return;
    }
    m_mounted = true;
  }
  ~SmallFilesystem() {
    if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return m_mounted; }
  const std::string& reason() const { return m_reason; }
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
  bool m_mounted = false;
  std::string m_reason;
};

}  // namespace vora::test_support
