// Any request URL resolves to a file of a table that holds the page, and its key is well formed:
// it starts with "/" and has no empty or "." part.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webfiles/webfiles.h"

namespace {

// "<html></html>" compressed with Brotli.
constexpr std::uint8_t kPage[] = {0x0f, 0x06, 0x80, 0x3c, 0x68, 0x74, 0x6d, 0x6c, 0x3e,
                                  0x3c, 0x2f, 0x68, 0x74, 0x6d, 0x6c, 0x3e, 0x03};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zorva::PackedFile files[] = {{"/index.html", kPage}, {"/assets/a.js", kPage}};
  static const zorva::AssetTable table(files, {"'sha256-x'"}, {});
  const std::string url =
      "zorva://localhost" + std::string(reinterpret_cast<const char*>(data), size);

  const std::string key = zorva::asset_key(zorva::request_path("zorva://localhost", url));
  if (key.empty() || key.front() != '/' || key.find("//") != std::string::npos ||
      key.find("/./") != std::string::npos || (key.size() > 1 && key.ends_with("/")) ||
      key.ends_with("/.")) {
    std::abort();
  }
  zorva::Result<zorva::ServedFile> served =
      zorva::serve_asset(table, "zorva://localhost", url, "script-src 'self'");
  if (!served || served->body != "<html></html>") std::abort();
  return 0;
}
