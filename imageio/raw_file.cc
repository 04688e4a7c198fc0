// SPDX-License-Identifier: Apache-2.0
#include "imageio/raw_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "imageio/pending_file.h"

namespace vora {
namespace {

// One byte more than a plane tells a long source from an exact one.
constexpr std::size_t kReadLimit = static_cast<std::size_t>(PLANE_BYTES) + 1;

std::error_code LastError() {
  const int code = errno;
  return code != 0 ? std::error_code(code, std::generic_category())
                   : std::make_error_code(std::errc::io_error);
}

// Copies what was read into the plane. Reading goes to a buffer first so that a failed read leaves the
// plane untouched.
RawReadResult Deliver(const std::vector<std::uint8_t>& buffer, std::size_t count, PlaneSpan plane) {
  RawRead result;
  result.bytesRead = std::min<std::size_t>(count, PLANE_BYTES);
  result.longer = count > static_cast<std::size_t>(PLANE_BYTES);
  std::copy_n(buffer.begin(), result.bytesRead, plane.begin());
  return result;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

RawReadResult ReadRawImage(std::istream& in, PlaneSpan plane) {
  if (!in) return Error::FromSystem(std::make_error_code(std::errc::io_error));
  std::vector<std::uint8_t> buffer(kReadLimit);
  in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  if (in.bad()) return Error::FromSystem(std::make_error_code(std::errc::io_error));
  return Deliver(buffer, static_cast<std::size_t>(in.gcount()), plane);
}

RawReadResult ReadRawImage(const std::filesystem::path& path, PlaneSpan plane) {
  errno = 0;
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) return Error::FromSystem(LastError());
  std::vector<std::uint8_t> buffer(kReadLimit);
  errno = 0;
  const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
  // A directory opens for reading here; its first read fails with EISDIR.
  if (std::ferror(file.get())) return Error::FromSystem(LastError());
  return Deliver(buffer, count, plane);
}

Status WriteRawImage(std::ostream& out, ConstPlaneSpan plane) {
  out.write(reinterpret_cast<const char*>(plane.data()), static_cast<std::streamsize>(plane.size()));
  out.flush();
  return StatusOf(out ? std::error_code() : std::make_error_code(std::errc::io_error));
}

Status WriteRawImage(const std::filesystem::path& path, ConstPlaneSpan plane) {
  PendingFile file(path);
  if (Status created = file.status(); !created) return created;
  if (Status written = file.Write(plane); !written) return written;
  return file.Rename();
}

}  // namespace vora
