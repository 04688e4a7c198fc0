// SPDX-License-Identifier: Apache-2.0
#include "imageio/image_format.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vora::imageio {
namespace {

// The range covers tab, line feed, vertical tab, form feed and carriage return, whatever the
// locale.
bool IsSpace(std::uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// The name's extension in lower case, dot included; empty when it has none.
std::string Extension(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/scan" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string extension(name.substr(dot));
  // Through unsigned char, because tolower is undefined for the negative values a plain char can
  // hold.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

// Every test checks the length first, so a short or empty head is fine and falls through to kRaw.
// That makes kRaw mean "no known signature", not proof of raw data.
ImageFormat DetectFormat(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (head.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), head.begin())) return ImageFormat::kPng;
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::kJpeg;
  // The whitespace after the two letters is required, so data that merely begins with "P5" isn't
  // taken for an image.
  if (head.size() >= 3 && head[0] == 'P' && IsSpace(head[2])) {
    switch (head[1]) {
      case '2': case '3': case '5': case '6': return ImageFormat::kPnm;
      case 'f': case 'F': return ImageFormat::kPfm;
      default: break;
    }
  }
  return ImageFormat::kRaw;
}

// None means the name makes no claim, which ResolveFormat treats differently from a claim of kRaw.
std::optional<ImageFormat> FormatClaimedByName(std::string_view name) {
  const std::string extension = Extension(name);
  if (extension == ".png") return ImageFormat::kPng;
  if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::kJpeg;
  if (extension == ".pgm" || extension == ".ppm") return ImageFormat::kPnm;
  if (extension == ".pfm") return ImageFormat::kPfm;
  if (extension == ".raw") return ImageFormat::kRaw;
  return std::nullopt;
}

std::string_view FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kRaw: return "raw";
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kPnm: return "PGM/PPM";
    case ImageFormat::kPfm: return "PFM";
  }
  return "unknown";
}

Result<ImageFormat> ResolveFormat(std::string_view name, std::span<const std::uint8_t> head) {
  const std::optional<ImageFormat> claimed = FormatClaimedByName(name);
  // Raw data has no signature to check, so the name decides alone, even if the bytes happen to
  // look like a PNG.
  if (claimed == ImageFormat::kRaw) return ImageFormat::kRaw;
  const ImageFormat found = DetectFormat(head);
  // Without a claim the content decides. A claim must match it, so a ".png" with no known
  // signature, found as kRaw, is refused.
  if (!claimed || *claimed == found) return found;
  std::string what(FormatName(*claimed));
  // FormatName has one name for both kinds, so the message takes the one the extension used. Only
  // the wording differs: a ".pgm" holding a P6 passes the check above.
  if (*claimed == ImageFormat::kPnm) what = Extension(name) == ".ppm" ? "PPM" : "PGM";
  return AboutFile(Error::Corrupt(std::string(name) + " is not a " + what + " file").Fault(FileFault::kNotAsNamed, what),
                   name, found);
}

// The inverse of FormatName, by comparing texts. A format left out of this list would never be
// found, and an error with no format set gives none.
std::optional<ImageFormat> FormatOf(const Error& error) {
  for (const ImageFormat format :
       {ImageFormat::kRaw, ImageFormat::kPng, ImageFormat::kJpeg, ImageFormat::kPnm, ImageFormat::kPfm}) {
    if (error.format == FormatName(format)) return format;
  }
  return std::nullopt;
}

Error AboutFile(Error error, std::string_view name, std::optional<ImageFormat> format) {
  error.file = std::string(name);
  // Without a format given, one that the error already carries is kept.
  if (format) error.format = std::string(FormatName(*format));
  return error;
}

}  // namespace vora::imageio
