/*
 * Holds the page's Brotli-compressed files and answers the web view's requests from them. A URL
 * goes through request_path (query and fragment cut, origin stripped, percent-decoded) and
 * asset_key (normalised to a table key), then serve_asset tries a fixed list of fallback keys
 * against lookup, which decompresses anew on each call. HTML answers also carry a content security
 * policy whose script-src gets the table's script hashes plus the inline-script hashes of the file
 * found.
 */
#include "webfiles/webfiles.h"

#include <brotli/decode.h>

#include <algorithm>
#include <sstream>

namespace zorva {

AssetTable::AssetTable(std::span<const PackedFile> files, std::vector<std::string> script_hashes,
                       std::map<std::string, std::vector<std::string>> inline_script_hashes)
    : script_hashes_(std::move(script_hashes)) {
  // The span is stored as given, not copied, so the compressed bytes it points to must outlive the
  // table.
  for (const PackedFile& file : files) files_.emplace(std::string(file.key), file.compressed);
  for (auto& [key, hashes] : inline_script_hashes)
    inline_script_hashes_.emplace(key, std::move(hashes));
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  const auto found = files_.find(key);
  if (found == files_.end()) return std::nullopt;
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::string plain;
  std::size_t available_in = found->second.size();
  const std::uint8_t* next_in = found->second.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Decodes in 16 KiB chunks for as long as the decoder asks for more output room, appending what
  // each pass wrote.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t chunk[16384];
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    plain.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  // A stream that stops early, hits an error, or leaves input unread after its end counts as not
  // decompressing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return plain;
}

std::span<const std::string> AssetTable::inline_script_hashes(std::string_view key) const {
  const auto found = inline_script_hashes_.find(key);
  if (found == inline_script_hashes_.end()) return {};
  return found->second;
}

namespace {

// -1 marks a character that is not a hex digit, so a malformed escape is kept as literal text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a percent-encoded text, then made valid UTF-8 (each bad sequence one U+FFFD).
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%41" becomes "A"; "%4" at the end of the text or "%zz" is copied through unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  std::string valid;
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    // C0, C1 and F5 to FF can never start a sequence, so they get length 0 and become one U+FFFD
    // each.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // The longest valid prefix of a sequence counts as one bad sequence, as WHATWG decoding does.
    std::size_t good = length == 0 ? 0 : 1;
    for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      const unsigned char next = byte(i + k);
      unsigned char low = 0x80, high = 0xBF;
      // These tighter second-byte ranges reject overlong forms (after E0 and F0), surrogates
      // (after ED) and code points above U+10FFFF (after F4).
      if (k == 1 && lead == 0xE0) low = 0xA0;
      if (k == 1 && lead == 0xED) high = 0x9F;
      if (k == 1 && lead == 0xF0) low = 0x90;
      if (k == 1 && lead == 0xF4) high = 0x8F;
      if (next < low || next > high) break;
      good = k + 1;
    }
    if (length != 0 && good == length) {
      valid.append(bytes, i, length);
      i += length;
    } else {
      // Example: E2 82 41 has lead E2 of length 3; 82 passes (good 2), 41 fails, so one U+FFFD is
      // written, i advances by 2, and 41 is then read as "A".
      valid += "\xEF\xBF\xBD";
      // good is 0 for a byte that cannot lead a sequence, so at least one byte is always consumed.
      i += std::max<std::size_t>(good, 1);
    }
  }
  return valid;
}

const char* content_type_of(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

std::vector<std::string> split_white(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::optional<std::string_view> after_origin(std::string_view origin, std::string_view url) {
  if (!url.starts_with(origin)) return std::nullopt;
  const std::string_view rest = url.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
    return std::nullopt;
  return rest;
}

std::string request_path(std::string_view origin, std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path = after_origin(origin, url).value_or(std::string_view());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Example: "a\\..\\./b//c" gives "/a/../b/c", and an empty path gives "/".
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The <= bound reads the part after the last separator; find returns npos there, which min turns
  // into the end of the path.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") key.append("/").append(part);
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// Example: "default-src 'self';script-src 'wasm-unsafe-eval'" with hash H gives "default-src
// 'self'; script-src 'self' 'wasm-unsafe-eval' H". Whitespace is collapsed, empty directives are
// dropped, and a policy without script-src gets no hashes at all.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hashes) {
  std::string out;
  std::size_t start = 0;
  while (start < policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    std::vector<std::string> words = split_white(policy.substr(start, end - start));
    start = end + 1;
    if (words.empty()) continue;
    if (words.front() == "script-src") {
      if (std::find(words.begin() + 1, words.end(), "'self'") == words.end()) {
        // 'self' goes right after the directive name, ahead of the directive's own sources.
        words.insert(words.begin() + 1, "'self'");
      }
      words.insert(words.end(), hashes.begin(), hashes.end());
    }
    if (!out.empty()) out += "; ";
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  }
  return out;
}

Result<ServedFile> serve_asset(const AssetTable& table, std::string_view origin,
                               std::string_view url, std::string_view policy) {
  const std::string path = request_path(origin, url);
  // Example: path "settings" tries "/settings", "/settings.html", "/settings/index.html" and
  // finally "/index.html", so any unknown path is answered with the page itself.
  for (const std::string& key : {asset_key(path), asset_key(path + ".html"),
                                 asset_key(path + "/index.html"), std::string("/index.html")}) {
    std::optional<std::string> body = table.lookup(key);
    if (!body) continue;
    // The key actually found decides the content type and the inline hashes, so a fallback to
    // "/index.html" is served as HTML with that file's policy.
    ServedFile served{key, std::move(*body), content_type_of(key), std::nullopt};
    if (key.ends_with(".html")) {
      std::vector<std::string> hashes = table.script_hashes();
      const auto inline_hashes = table.inline_script_hashes(key);
      hashes.insert(hashes.end(), inline_hashes.begin(), inline_hashes.end());
      served.content_security_policy = policy_with_script_hashes(policy, hashes);
    }
    return served;
  }
  // Only reached when even "/index.html" is absent or fails to decompress.
  return fail("asset not found: " + path);
}

}  // namespace zorva
