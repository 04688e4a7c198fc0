#include "imaging/raw_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
  RawReadResult result;
  result.bytesRead = std::min<std::size_t>(count, PLANE_BYTES);
  result.longer = count > static_cast<std::size_t>(PLANE_BYTES);
  std::copy_n(buffer.begin(), result.bytesRead, plane.begin());
  return result;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A name in the target's folder that no other writer uses: the target's name hidden behind a dot, with
// a random part. "x" in the open mode makes the creation fail rather than reuse an existing file.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-";
  name += std::to_string(entropy());
  name += "-";
  name += std::to_string(counter++);
  return target.parent_path() / name;
}

void Discard(const std::filesystem::path& temporary) {
  std::error_code ignored;  // the write has failed already; that error is the one to report
  std::filesystem::remove(temporary, ignored);
}

std::error_code WriteThenRename(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                ConstPlaneSpan plane) {
  std::FILE* raw = std::fopen(temporary.c_str(), "wbx");
  if (raw == nullptr) return LastError();
  File file(raw);
  errno = 0;
  if (std::fwrite(plane.data(), 1, plane.size(), file.get()) != plane.size() ||
      std::fflush(file.get()) != 0) {
    const std::error_code error = LastError();
    file.reset();
    Discard(temporary);
    return error;
  }
  errno = 0;
  if (std::fclose(file.release()) != 0) {
    const std::error_code error = LastError();
    Discard(temporary);
    return error;
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) Discard(temporary);
  return error;
}

}  // namespace

RawReadResult ReadRawImage(std::istream& in, PlaneSpan plane) {
  if (!in) return {std::make_error_code(std::errc::io_error)};
  std::vector<std::uint8_t> buffer(kReadLimit);
  in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  if (in.bad()) return {std::make_error_code(std::errc::io_error)};
  return Deliver(buffer, static_cast<std::size_t>(in.gcount()), plane);
}

RawReadResult ReadRawImage(const std::filesystem::path& path, PlaneSpan plane) {
  errno = 0;
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) return {LastError()};
  std::vector<std::uint8_t> buffer(kReadLimit);
  errno = 0;
  const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
  // A directory opens for reading here; its first read fails with EISDIR.
  if (std::ferror(file.get())) return {LastError()};
  return Deliver(buffer, count, plane);
}

std::error_code WriteRawImage(std::ostream& out, ConstPlaneSpan plane) {
  out.write(reinterpret_cast<const char*>(plane.data()), static_cast<std::streamsize>(plane.size()));
  out.flush();
  return out ? std::error_code() : std::make_error_code(std::errc::io_error);
}

std::error_code WriteRawImage(const std::filesystem::path& path, ConstPlaneSpan plane) {
  std::error_code error;
  // rename() would refuse a directory too, but only after the temporary file exists; refuse it first.
  if (std::filesystem::is_directory(path, error)) return std::make_error_code(std::errc::is_a_directory);
  // A name taken by another writer between the choice and the open is rare; a few fresh names settle it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    errno = 0;
    error = WriteThenRename(TemporaryBeside(path), path, plane);
    if (error != std::errc::file_exists) return error;
  }
  return error;
}

}  // namespace vora
