// SPDX-License-Identifier: Apache-2.0
#include "imageio/file_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "imageio/file_commit.h"
#include "imageio/text_header.h"

namespace vora::imageio {
namespace {

// "cannot read NAME: REASON", keeping the system's code (EIO when it gave none).
Error ReadError(const std::filesystem::path& path, int code) {
  // A code of 0 means the failed call left errno untouched. EIO stands in, so the error doesn't
  // carry a code that reads as success.
  const std::error_code system(code != 0 ? code : EIO, std::generic_category());
  return {ErrorCode::kSystem, "cannot read " + path.string() + ": " + system.message(), system};
}

}  // namespace

// A failed open doesn't throw: the error is kept in m_status, and the first ReadUpTo hands it out.
// m_file is then null, so nothing may touch it before m_status is checked.
FileReader::FileReader(const std::filesystem::path& path) : m_path(path) {
  // Cleared first, so that a failure which sets no errno isn't reported with the code of some
  // earlier call.
  errno = 0;
  m_file.reset(std::fopen(path.c_str(), "rb"));
  if (!m_file) m_status = ReadError(path, errno);
}

std::optional<std::uint64_t> FileReader::RemainingRegularBytes() {
  // Needs an open m_file, which ReadUpTo ensures by returning early on a failed status. fstat asks
  // about the open file itself, so a rename of the path meanwhile changes nothing.
  struct stat status {};
  if (fstat(fileno(m_file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const long position = std::ftell(m_file.get());
  // A file cut shorter than the current position would make the subtraction negative, and the cast
  // would turn that into a huge length.
  if (position < 0 || status.st_size < position) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size - position);
}

// `size` is the total that `bytes` should reach, not a count to add. New bytes go behind those
// already there and the file position carries on, so a second call with a larger size continues
// the first. Reaching the end early is a success, so callers compare bytes.size() themselves. A
// failure stays in m_status and is returned by later calls too.
Status FileReader::ReadUpTo(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
  if (!m_status) return m_status;
  // Pieces of at most 16 MiB: a header that promises much costs nothing until the bytes are there.
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 24;
  std::uint64_t piecesOf = kPiece;
  // For a 1000-byte file and a size of 4096, wanted is 1001: the one fread asks for 1001 bytes,
  // gets 1000, and the short count ends the loop.
  if (const std::optional<std::uint64_t> remaining = RemainingRegularBytes()) {
    // A regular file states its length: one buffer of that length and one byte more, which tells a file
    // that grew since, read in one piece, instead of 16 MiB made and zero-filled for a small file.
    const std::uint64_t wanted = std::min<std::uint64_t>(size, bytes.size() + *remaining + 1);
    bytes.reserve(static_cast<std::size_t>(wanted));
    // At least 1, since a piece of 0 bytes would never move the loop forward.
    piecesOf = std::max<std::uint64_t>(wanted - bytes.size(), 1);
  }
  while (bytes.size() < size) {
    const std::size_t start = bytes.size();
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - start, piecesOf));
    bytes.resize(start + piece);
    errno = 0;
    const std::size_t count = std::fread(bytes.data() + start, 1, piece, m_file.get());
    // Cut back to what really arrived before the error check, so the zero-filled tail never passes
    // for file content, even on failure.
    bytes.resize(start + count);
    if (std::ferror(m_file.get())) {
      m_status = ReadError(m_path, errno);
      return m_status;
    }
    // With errors ruled out above, a short count can only mean the end of the file.
    if (count < piece) break;
  }
  return {};
}

std::string TooLargeMessage(const std::string& name) {
  return name + " is larger than " + std::to_string(kMaxFileBytes) +
         " bytes, more than any image within the limits needs";
}

std::optional<std::uint64_t> StatedFileBound(ImageFormat format, std::span<const std::uint8_t> head) {
  constexpr std::uint64_t kTrailing = 64 * 1024;
  constexpr std::uint64_t kSideLimit = 65535;  // beyond it the decoder refuses the header itself
  if (format == ImageFormat::kPng) {
    // The PNG fields read below end at byte 25, the colour type; a shorter head can't state them.
    if (head.size() < 26) return std::nullopt;
    // PNG stores its numbers with the high byte first. Each byte is widened before the shift so
    // that the top one doesn't overflow an int.
    const auto word = [&head](std::size_t at) {
      return std::uint64_t{head[at]} << 24 | std::uint64_t{head[at + 1]} << 16 | std::uint64_t{head[at + 2]} << 8 |
             head[at + 3];
    };
    const std::uint64_t width = word(16);
    const std::uint64_t height = word(20);
    if (width > kSideLimit || height > kSideLimit) return std::nullopt;  // refused from the header
    const std::uint64_t bitDepth = head[24];
    // Samples per pixel by PNG colour type: grey 1, RGB 3, palette 1, grey with alpha 2, RGBA 4.
    // The zeros are types PNG doesn't define.
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t sampleChannels = head[25] < 7 ? static_cast<std::uint64_t>(channels[head[25]]) : 0;
    if (sampleChannels == 0 || bitDepth == 0 || bitDepth > 16) return std::nullopt;
    // Bits rounded up to whole bytes, plus the filter byte that starts each row: 640 RGB pixels at
    // 8 bits give 1921.
    const std::uint64_t rowBytes = (width * sampleChannels * bitDepth + 7) / 8 + 1;
    return 2 * rowBytes * height + (std::uint64_t{16} << 20);
  }
  if (format != ImageFormat::kPnm && format != ImageFormat::kPfm) return std::nullopt;
  TextHeader header(head);
  header.Advance(2);
  std::int64_t numbers[3] = {};
  const int count = format == ImageFormat::kPnm ? 3 : 2;  // PFM's third field is the scale, a word
  for (int i = 0; i < count; ++i) {
    header.SkipSpace(format == ImageFormat::kPnm);
    if (header.ReadNumber(numbers[i]) != TextHeader::Token::kOk) return std::nullopt;
  }
  if (format == ImageFormat::kPfm) {
    header.SkipSpace(false);
    std::string_view scale;
    if (header.ReadWord(scale) != TextHeader::Token::kOk) return std::nullopt;
  }
  // Checked before the product below: with both sides at most 65535, three channels and 24 bytes a
  // sample still fit easily in 64 bits.
  if (numbers[0] > static_cast<std::int64_t>(kSideLimit) || numbers[1] > static_cast<std::int64_t>(kSideLimit)) {
    return std::nullopt;
  }
  const std::uint64_t samples = static_cast<std::uint64_t>(numbers[0]) * static_cast<std::uint64_t>(numbers[1]) *
                                (head[1] == '3' || head[1] == '6' || head[1] == 'F' ? 3 : 1);
  std::uint64_t sampleBytes = 24;  // plain: digits and whitespace
  // Binary samples take two bytes once the maximum value passes 255: a 640 x 480 P6 with 65535 has
  // 921600 samples and 1843200 raster bytes.
  if (head[1] == '5' || head[1] == '6') sampleBytes = numbers[2] > 255 ? 2 : 1;
  if (format == ImageFormat::kPfm) sampleBytes = 4;
  return header.position() + 1 + samples * sampleBytes + kTrailing;  // one whitespace ends the header
}

Result<HeadedFile> ReadHeadedFile(const std::filesystem::path& path, bool (*wanted)(ImageFormat format)) {
  HeadedFile file;
  const std::string name = path.string();
  FileReader reader(path);
  if (Status read = reader.ReadUpTo(file.bytes, kStatedHeadBytes); !read) return read.error();
  const std::span<const std::uint8_t> head = std::span(file.bytes).first(std::min(file.bytes.size(), kSignatureBytes));
  const Result<ImageFormat> format = ResolveFormat(name, head);
  // A refused name still reads its first bytes: the decoder of what they are refuses them.
  file.format = format ? *format : DetectFormat(head);
  // A name that contradicts the content is a success here too: the error from ResolveFormat is
  // dropped and the caller gets the first bytes with the detected format. `wanted` isn't asked in
  // that case, as there is no resolved format to give it.
  if (!format || !wanted(*format)) return file;
  if (Status rest = ReadStatedRest(reader, file.bytes, *format, name); !rest) return rest.error();
  return file;
}

Status ReadStatedRest(FileReader& reader, std::vector<std::uint8_t>& bytes, ImageFormat format,
                      const std::string& name) {
  // StatedFileBound needs the full head or the whole file, and a caller may have read less. For a
  // file that has already ended this adds nothing.
  if (bytes.size() < kStatedHeadBytes) {
    if (Status read = reader.ReadUpTo(bytes, kStatedHeadBytes); !read) return read;
  }
  const std::optional<std::uint64_t> bound = StatedFileBound(format, bytes);
  const std::uint64_t most = std::min(bound.value_or(kMaxFileBytes), kMaxFileBytes);
  // One byte past the limit is enough to tell a file that is too long from one that fits exactly.
  if (Status read = reader.ReadUpTo(bytes, most + 1); !read) return read;
  if (bytes.size() <= most) return {};
  // When the general ceiling is the limit that applied, the message names it rather than the
  // header, and the error carries a fault.
  if (most == kMaxFileBytes) return Error::TooLarge(TooLargeMessage(name)).Fault(FileFault::kTooManyBytes);
  return Error::TooLarge(name + " holds more than the " + std::to_string(most) + " bytes its header allows");
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  FileReader reader(path);
  if (Status read = reader.ReadUpTo(bytes, kMaxFileBytes + 1); !read) return read.error();
  if (bytes.size() > kMaxFileBytes) return Error::TooLarge(TooLargeMessage(path.string())).Fault(FileFault::kTooManyBytes);
  return bytes;
}

// A FileCommit with a single target, index 0. Each step runs only if the one before succeeded, as
// Commit may only follow a successful Write, and the first failure is the one reported.
Status WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  FileCommit commit;
  commit.Add(path);
  Status status = commit.status(0);
  if (status) status = commit.Write(0, bytes);
  if (status) status = commit.Commit().status;
  if (status) return {};
  return status.error().Prefixed("cannot write " + path.string() + ": ");
}

}  // namespace vora::imageio
