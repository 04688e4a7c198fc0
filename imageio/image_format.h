// SPDX-License-Identifier: Apache-2.0
// Which format a file is in: found from its first bytes, checked against what its name claims.
//
// Signatures: PNG the 8 bytes 89 50 4E 47 0D 0A 1A 0A; JPEG FF D8 FF; PGM/PPM "P2", "P3", "P5" or "P6"
// and PFM "Pf" or "PF", each followed by a whitespace byte (space, tab, CR, LF, VT, FF). Anything else is
// a raw file (headerless 8-bit grey). The PNM bitmaps and maps (P1, P4, P7) are not recognised, so a file
// holding one is a raw file unless its name claims a format.
//
// Names: a name ending in .png, .jpg, .jpeg, .pgm, .ppm or .pfm (any case) claims that format, and a file
// whose content is not in it is refused; .pgm and .ppm both claim the PGM/PPM family (P2, P3, P5, P6). A
// name ending in .raw claims a raw file, whatever its first bytes: the raw road never depends on a
// grey level that happens to look like a signature. Any other name claims nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/result.h"

namespace vora::imageio {

enum class ImageFormat { kRaw, kPng, kJpeg, kPnm, kPfm };

// The shortest head that DetectFormat needs to tell every format: pass at least this many bytes, or the
// whole file when it is shorter.
inline constexpr std::size_t kSignatureBytes = 8;

// The format whose signature `head` starts with; kRaw when none.
ImageFormat DetectFormat(std::span<const std::uint8_t> head);

// The format the name's extension claims, or nothing for a name without one of the extensions above.
std::optional<ImageFormat> FormatClaimedByName(std::string_view name);

// How messages call the format: "raw", "PNG", "JPEG", "PGM/PPM", "PFM".
std::string_view FormatName(ImageFormat format);

// The format of a file named `name` whose first bytes are `head`, or the refusal (kCorrupt) when the
// name claims a format the content is not in: "x.png is not a PNG file" (for .pgm and .ppm: "a PGM
// file", "a PPM file"); DetectFormat(head) then says what the content is. Names that claim nothing take
// the detected format; names ending .raw are raw.
Result<ImageFormat> ResolveFormat(std::string_view name, std::span<const std::uint8_t> head);

// The format an error gives as the file's content (Error::format), or none when the read did not get that
// far (the file could not be opened, or was longer than any image needs).
std::optional<ImageFormat> FormatOf(const Error& error);
// `error` as the error of reading the file `name`: naming it in Error::file and, when given, the
// content's format in Error::format.
Error AboutFile(Error error, std::string_view name, std::optional<ImageFormat> format = std::nullopt);

}  // namespace vora::imageio
