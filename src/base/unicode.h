// Unicode helpers over UTF-8 text: the full lower-case mapping and the character properties that
// rule texts, notices and names are read with. Backed by ICU.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorva::unicode {

// Decodes the code point that starts at `pos` and moves `pos` past it. A malformed sequence reads
// as U+FFFD and consumes one byte, so every byte string can be walked.
char32_t decode_next(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t c);

// Whether `text` is well-formed UTF-8 (no stray bytes, overlong forms or surrogates).
bool is_valid_utf8(std::string_view text);

// Full (not simple) lower-case mapping: one character may become several ("İ" gives "i̇").
std::string to_lower(std::string_view text);

bool is_white_space(char32_t c);  // White_Space property
bool is_alphabetic(char32_t c);   // Alphabetic property
bool is_numeric(char32_t c);      // general category Nd, Nl or No

// `text` without White_Space characters at either end.
std::string_view trim(std::string_view text);

// The first `count` code points of `text` (all of it when it has fewer), never part of one.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace zorva::unicode

namespace zorva {

// A path as UTF-8 text; byte sequences that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace zorva
