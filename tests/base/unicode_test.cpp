/*
 * Tests the UTF-8 helpers: full lower-case mapping, decoding that turns each malformed byte into
 * U+FFFD and moves on by one byte, strict validity checks, the White_Space, Alphabetic and Numeric
 * properties, trimming, cutting text by code points, and path text that replaces bytes that are
 * not UTF-8.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace zorva::unicode {
namespace {

TEST(Unicode, LowerCaseIsTheFullMapping) {
  EXPECT_EQ(to_lower("JPG Up To 50 KB"), "jpg up to 50 kb");
  EXPECT_EQ(to_lower("MÉGAOCTETS"), "mégaoctets");
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // U+0130 lower-cases to two characters
  EXPECT_EQ(to_lower("\xFF"
                     "A"),
            "\xEF\xBF\xBD"
            "a");  // a stray byte reads as U+FFFD
}

TEST(Unicode, DecodeWalksMalformedBytesOneAtATime) {
  const std::string text =
      "a\xE2\x80"
      "b\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  EXPECT_EQ(decode_next(text, pos), U'a');
  // The lead byte is missing its last byte, so each of the two bytes decodes alone to U+FFFD; pos
  // moves one byte each time, and 'b' is read next.
  EXPECT_EQ(decode_next(text, pos), U'\xFFFD');  // truncated sequence
  EXPECT_EQ(decode_next(text, pos), U'\xFFFD');
  EXPECT_EQ(decode_next(text, pos), U'b');
  EXPECT_EQ(decode_next(text, pos), U'\x1F600');
  EXPECT_EQ(pos, text.size());
  std::string out;
  append_utf8(out, U'\x1F600');
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

TEST(Unicode, ValidUtf8) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(
      is_valid_utf8("caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80"));  // U+FFFD itself is valid
  // A stray byte, a cut sequence, an overlong form, a surrogate, a code point above U+10FFFF.
  for (const char* bad : {"\xFF", "a\xE2\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(Unicode, Properties) {
  EXPECT_TRUE(is_white_space(U'\x00A0'));
  EXPECT_TRUE(is_white_space(U'\x3000'));
  EXPECT_FALSE(is_white_space(U'\x200B'));  // zero-width space is not White_Space
  EXPECT_TRUE(is_alphabetic(U'\x0648'));
  EXPECT_FALSE(is_alphabetic(U'5'));
  EXPECT_TRUE(is_numeric(U'\x00B2'));
  // Numeric is wider than ASCII digits: fractions and digits of other scripts count too.
  EXPECT_TRUE(is_numeric(U'\x00BD'));
  EXPECT_TRUE(is_numeric(U'\x0665'));
  EXPECT_FALSE(is_numeric(U'x'));
}

TEST(Unicode, TrimRemovesWhiteSpaceOnly) {
  EXPECT_EQ(trim("\xE3\x80\x80 Photo \t\n"), "Photo");
  EXPECT_EQ(trim("\xC2\xA0"), "");
  // The zero-width space is not White_Space, as checked above, so trim leaves it in place.
  EXPECT_EQ(trim("x\xE2\x80\x8B"), "x\xE2\x80\x8B");
}

TEST(Unicode, FirstCharactersCountsCodePoints) {
  const std::string text = "ab\xC3\xA9\xF0\x9F\x98\x80";  // a, b, é, an emoji
  const struct {
    std::size_t count;
    std::string_view expected;
  } cases[] = {{0, ""}, {2, "ab"}, {3, "ab\xC3\xA9"}, {4, text}, {5, text}};
  for (const auto& c : cases) EXPECT_EQ(first_characters(text, c.count), c.expected) << c.count;
}

TEST(Unicode, PathTextReplacesBytesThatAreNotUtf8) {
  // Valid UTF-8 comes back unchanged; only a stray byte is replaced, by the three bytes of U+FFFD.
  EXPECT_EQ(path_text("/tmp/caf\xC3\xA9"), "/tmp/caf\xC3\xA9");
  EXPECT_EQ(path_text("/tmp/a\xFF"
                      "b"),
            "/tmp/a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace zorva::unicode
