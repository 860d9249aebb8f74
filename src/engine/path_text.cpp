/*
 * Converts a path's native bytes to UTF-8 by decoding one code point at a time and appending it
 * re-encoded.
 */
#include "engine/path_text.h"

#include "base/unicode.h"

namespace zorva {

std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    unicode::append_utf8(text, unicode::decode_next(bytes, pos));
  }
  return text;
}

}  // namespace zorva
