// SPDX-License-Identifier: Apache-2.0
// Inside imageio/: the text headers of PGM/PPM and PFM files, read from memory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vora::imageio {

class TextHeader {
 public:
  explicit TextHeader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  static bool IsSpace(std::uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

  // Skips whitespace and, with `comments`, "#" comments to the end of their line.
  void SkipSpace(bool comments);
  // A decimal number of digits only, saturating at 2^40 (far above any size or maxval).
  // kEnd when the bytes end first, kNotANumber when another byte stands there.
  enum class Token { kOk, kEnd, kNotANumber };
  Token ReadNumber(std::int64_t& value);
  // The digits of the last number ReadNumber read, as the file writes them: for messages, which must not
  // show a saturated value.
  std::string_view lastDigits() const { return m_lastDigits; }
  // The bytes up to the next whitespace (at most 64); kEnd when the bytes end first.
  Token ReadWord(std::string_view& word);
  // Exactly one whitespace byte, the end of a binary format's header. kEnd or kNotANumber (any other byte).
  Token ReadOneSpace();

  std::size_t position() const { return m_position; }
  std::size_t remaining() const { return m_bytes.size() - m_position; }
  std::span<const std::uint8_t> rest() const { return m_bytes.subspan(m_position); }
  void Advance(std::size_t count) { m_position += count; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::string_view m_lastDigits;
  std::size_t m_position = 0;
};

}  // namespace vora::imageio
