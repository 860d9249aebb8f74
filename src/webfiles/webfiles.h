// The page's files, held inside the program compressed with Brotli, and how a request of the web
// view finds one: the path taken from the URL, the fallbacks that answer every unknown path with
// the page, the content type, and the security policy header sent with HTML.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zorva {

// One file of the table: its key ("/index.html", "/assets/…") and its Brotli-compressed bytes.
struct PackedFile {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// A fixed table built with the program from the page's build output.
class AssetTable {
 public:
  AssetTable(std::span<const PackedFile> files, std::vector<std::string> script_hashes,
             std::map<std::string, std::vector<std::string>> inline_script_hashes);

  // The file's plain bytes, decompressed anew on every call; nothing when the key is absent or
  // its bytes do not decompress.
  std::optional<std::string> lookup(std::string_view key) const;

  // "'sha256-…'" sources, one per script file of the table.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // The hashes of the inline scripts of one HTML file (none for a key the map does not name).
  std::span<const std::string> inline_script_hashes(std::string_view key) const;

 private:
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> inline_script_hashes_;
};

// The table of the page built with this program (generated at build time).
AssetTable page_asset_table();

// What one request is answered with.
struct ServedFile {
  std::string key;
  std::string body;
  std::string content_type;                            // text/html, text/javascript, text/css
  std::optional<std::string> content_security_policy;  // HTML files only
};

// Resolves the request for `url` made to the scheme whose origin is `origin` (for example
// "zorva://localhost"): the key named by the path, then the path with ".html", then the path's
// "/index.html", then "/index.html" itself. Fails with "asset not found: {path}" only when the
// table has no "/index.html". `policy` is the page's content security policy, to which the
// script hashes are added for HTML files.
Result<ServedFile> serve_asset(const AssetTable& table, std::string_view origin,
                               std::string_view url, std::string_view policy);

// What follows `origin` in `url` when the address is on exactly that origin: "" or a text that
// starts with "/", "?" or "#". Nothing for any other origin, "zorva://localhostevil/x" and
// "zorva://localhost:8080/x" included.
std::optional<std::string_view> after_origin(std::string_view origin, std::string_view url);

// The path part of a request (steps before the lookup): the URL up to "?" or "#", after the
// origin (empty for an address of any other origin); one trailing "/" removed; percent-decoded as
// UTF-8 with U+FFFD for bad sequences; empty becomes "index.html", otherwise one leading "/" is
// removed.
std::string request_path(std::string_view origin, std::string_view url);

// A path as a table key: parts split at "/" or "\", empty and "." parts dropped, ".." kept.
std::string asset_key(std::string_view path);

// `policy` with `hashes` appended to the sources of its script-src ('self' first when they lack
// it); the other directives unchanged.
std::string policy_with_script_hashes(std::string_view policy, std::span<const std::string> hashes);

}  // namespace zorva
