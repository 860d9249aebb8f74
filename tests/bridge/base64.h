// Base64 (RFC 4648, with padding) for the raw-bytes payloads and answers of the test bridge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::bridge {

// Each character's index is its six-bit value; the decoder gets values back by searching this
// string.
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Every started group of three bytes becomes four characters; for example, 4 bytes round up to 2
  // groups, which gives 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group =
        bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    for (std::size_t k = 0; k < 4; ++k) {
      // With left bytes still in the group, characters 0 through left carry data and the rest are
      // '='. For example, 'M' alone (left 1) gives "TQ" followed by "==".
      text += k <= left ? kBase64Alphabet[group >> (18 - 6 * k) & 63] : '=';
    }
  }
  return text;
}

// No value for text that is not padded base64.
inline std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    std::size_t padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const bool last_group = i + 4 == text.size();
      // '=' is taken only in the last group, at position 2 or 3, and at position 2 only when
      // position 3 is also '='. It still shifts the group, so the bytes stay aligned.
      if (c == '=' && last_group && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
        group <<= 6;
        continue;
      }
      const std::size_t value = kBase64Alphabet.find(c);
      // A data character after a '=' in the same group makes the whole text unreadable.
      if (value == std::string_view::npos || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    bytes.push_back(group >> 16 & 0xFF);
    // Two padding characters leave one byte and one padding character leaves two.
    if (padding < 2) bytes.push_back(group >> 8 & 0xFF);
    if (padding < 1) bytes.push_back(group & 0xFF);
  }
  return bytes;
}

}  // namespace zorva::bridge
