// SPDX-License-Identifier: Apache-2.0
#include "imageio/text_header.h"

namespace vora::imageio {

// Moves a cursor through a header held in memory, each read starting where the last one stopped.
// Numbers and words do not skip leading whitespace, so SkipSpace has to come between tokens. The
// views handed out point into the caller's bytes and last only as long as those do.
void TextHeader::SkipSpace(bool comments) {
  while (m_position < m_bytes.size()) {
    const std::uint8_t byte = m_bytes[m_position];
    if (IsSpace(byte)) {
      ++m_position;
    } else if (comments && byte == '#') {
      while (m_position < m_bytes.size() && m_bytes[m_position] != '\n' && m_bytes[m_position] != '\r') ++m_position;
    } else {
      return;
    }
  }
}

TextHeader::Token TextHeader::ReadNumber(std::int64_t& value) {
  constexpr std::int64_t kSaturation = std::int64_t{1} << 40;
  if (m_position == m_bytes.size()) return Token::kEnd;
  if (m_bytes[m_position] < '0' || m_bytes[m_position] > '9') return Token::kNotANumber;
  value = 0;
  const std::size_t start = m_position;
  while (m_position < m_bytes.size() && m_bytes[m_position] >= '0' && m_bytes[m_position] <= '9') {
    // Growth stops once the value reaches 2^40, so it cannot overflow, but the remaining digits
    // are still consumed.
    if (value < kSaturation) value = value * 10 + (m_bytes[m_position] - '0');
    ++m_position;
  }
  m_lastDigits = std::string_view(reinterpret_cast<const char*>(m_bytes.data()) + start, m_position - start);
  return Token::kOk;
}

TextHeader::Token TextHeader::ReadWord(std::string_view& word) {
  constexpr std::size_t kLongest = 64;
  const std::size_t start = m_position;
  while (m_position < m_bytes.size() && !IsSpace(m_bytes[m_position])) {
    // A word of 64 bytes followed by whitespace passes; a 65th byte that is not whitespace fails.
    if (m_position - start == kLongest) return Token::kNotANumber;
    ++m_position;
  }
  if (m_position == m_bytes.size()) return Token::kEnd;
  word = std::string_view(reinterpret_cast<const char*>(m_bytes.data()) + start, m_position - start);
  return Token::kOk;
}

TextHeader::Token TextHeader::ReadOneSpace() {
  if (m_position == m_bytes.size()) return Token::kEnd;
  if (!IsSpace(m_bytes[m_position])) return Token::kNotANumber;
  // Only one byte is taken, since the binary data behind it may itself begin with a whitespace
  // value such as 10.
  ++m_position;
  return Token::kOk;
}

}  // namespace vora::imageio
