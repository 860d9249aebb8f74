/*
 * Walks UTF-8 by code point with a decoder that turns each malformed byte into U+FFFD, and builds
 * case mapping, trimming and truncation on top of it. ICU supplies the lower-casing and the
 * character properties. to_lower passes the text through UTF-16, where ICU's mapping works, and
 * then encodes the result back.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace zorva::unicode {

char32_t decode_next(std::string_view text, std::size_t& pos) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // pos must be below text.size(); the lead byte is read without a check.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // The last continuation byte would sit at pos + extra, which must lie inside the text.
  if (pos + extra >= text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    // Only the lead byte is consumed, so the walk resumes at the next byte and reads it as a lead.
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  // A malformed sequence reads as U+FFFD from a single byte; a real U+FFFD takes three.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (decode_next(text, pos) == 0xFFFD && pos - start == 1) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_lower(std::string_view text) {
  // Walk by code point so malformed bytes become U+FFFD instead of failing the whole mapping.
  std::u16string utf16;
  utf16.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = decode_next(text, pos);
    if (c < 0x10000) {
      utf16 += static_cast<char16_t>(c);
    } else {
      // decode_next never returns a surrogate, so each code point above U+FFFF becomes one valid
      // pair: U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
      utf16 += static_cast<char16_t>(0xD7C0 + (c >> 10));
      utf16 += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  }
  // Full lower-casing can lengthen the text (U+0130 becomes two code units); ICU reports the
  // size it needs when the first buffer is too small.
  std::vector<UChar> lowered(utf16.size() + 16);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()),
                                reinterpret_cast<const UChar*>(utf16.data()),
                                static_cast<int32_t>(utf16.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // The retry gets a buffer of exactly the length the first call reported.
    lowered.resize(length);
    status = U_ZERO_ERROR;
    length = u_strToLower(lowered.data(), length, reinterpret_cast<const UChar*>(utf16.data()),
                          static_cast<int32_t>(utf16.size()), "", &status);
  }
  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(lowered.data(), i, length, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

bool is_numeric(char32_t c) {
  // Nd, Nl and No together: decimal digits, letter numbers such as Roman numerals, and other
  // numbers such as fractions and superscripts.
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_next(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    // Steps over at most three continuation bytes, the most a code point has.
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    std::size_t probe = start;
    const char32_t c = decode_next(text, probe);
    // A last sequence that does not decode to exactly end is malformed, and trimming stops there.
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // A malformed byte counts as one character.
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) decode_next(text, end);
  return text.substr(0, end);
}

}  // namespace zorva::unicode

namespace zorva {

std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Each malformed byte becomes its own U+FFFD; a well-formed path is copied unchanged.
    unicode::append_utf8(text, unicode::decode_next(bytes, pos));
  }
  return text;
}

}  // namespace zorva
