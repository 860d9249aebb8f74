/*
 * Tests a module that serves web assets from a table of Brotli-compressed files. The fixture packs
 * a handful of files into an AssetTable, and lookup is expected to return their decompressed text.
 * serve_asset turns a request URL into a path with request_path and then into a table key with
 * asset_key. A URL that matches no usable file falls back to the page "/index.html". HTML
 * responses carry a policy whose script-src also lists the table's script hashes, merged in by
 * policy_with_script_hashes.
 */
#include "webfiles/webfiles.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorva {
namespace {

// The origin that request_path must match exactly; the RequestPath tests show that another host, a
// port, a longer host or another scheme all give "index.html".
constexpr std::string_view kOrigin = "zorva://localhost";
// The base policy passed to serve_asset; only its script-src directive is expected to gain the
// table's hashes.
constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src 'self' ipc: ipc://localhost; object-src 'none'; base-uri "
    "'none'; "
    "form-action 'none'";

// Allocates the encoder's worst-case size plus 64 bytes, passes that capacity in through size,
// then shrinks the vector to the length written back. Quality 5 with text mode.
std::vector<std::uint8_t> brotli(std::string_view plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A small table shaped like the page's: the page, its script and style sheet, a page of a
// folder, a file whose bytes are not Brotli.
struct Fixture {
  // Owns each key and its compressed bytes; files is filled from it only once every entry has been
  // added.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> data;
  std::vector<PackedFile> files;

  explicit Fixture(bool with_index = true) {
    // Passing false leaves out the page that unknown paths fall back to, so those requests must
    // fail instead.
    if (with_index) data.emplace_back("/index.html", brotli("<html>page</html>"));
    data.emplace_back("/assets/index-Dp-x.js", brotli("console.log(1)"));
    data.emplace_back("/assets/index-Dp-x.css", brotli("body{}"));
    data.emplace_back("/help.html", brotli("<html>help</html>"));
    data.emplace_back("/guide/index.html", brotli("<html>guide</html>"));
    // Four bytes that do not form a Brotli stream. lookup reports them as missing, and a request
    // for them falls back to the page.
    data.emplace_back("/broken.js", std::vector<std::uint8_t>{1, 2, 3, 4});
    for (const auto& [key, bytes] : data) files.push_back({key, bytes});
  }
  AssetTable table() const {
    // The two hash strings given here are the ones the HTML policy must later contain.
    return AssetTable(files, {"'sha256-AAA='", "'sha256-BBB='"}, {{"/index.html", {}}});
  }
};

TEST(AssetTable, LooksUpPlainBytesAndTreatsUndecodableFilesAsMissing) {
  const Fixture fixture;
  const AssetTable table = fixture.table();
  EXPECT_EQ(table.lookup("/index.html"), "<html>page</html>");
  EXPECT_EQ(table.lookup("/nothing"), std::nullopt);
  EXPECT_EQ(table.lookup("/broken.js"), std::nullopt);
}

// Each case is traced through the whole pipeline. The query and fragment are dropped, %2D decodes
// to '-', "/help" finds "/help.html", and "/guide/" finds "/guide/index.html". Doubled slashes,
// "." and backslashes are normalised. Unknown names, undecodable files, other origins and bad
// escapes all resolve to the page.
TEST(ServeAsset, ResolvesEveryRequestToAFile) {
  const Fixture fixture;
  const AssetTable table = fixture.table();
  struct Case {
    std::string url, key, type;
  };
  const std::vector<Case> cases = {
      {"zorva://localhost", "/index.html", "text/html"},
      {"zorva://localhost/", "/index.html", "text/html"},
      {"zorva://localhost/index.html", "/index.html", "text/html"},
      {"zorva://localhost/assets/index-Dp-x.js?v=3#top", "/assets/index-Dp-x.js",
       "text/javascript"},
      {"zorva://localhost/assets/index-Dp%2Dx.css", "/assets/index-Dp-x.css", "text/css"},
      {"zorva://localhost/made-up-name", "/index.html", "text/html"},
      {"zorva://localhost/assets/", "/index.html", "text/html"},
      {"zorva://localhost/help", "/help.html", "text/html"},
      {"zorva://localhost/guide/", "/guide/index.html", "text/html"},
      {"zorva://localhost//assets/./index-Dp-x.js", "/assets/index-Dp-x.js", "text/javascript"},
      {"zorva://localhost/assets\\index-Dp-x.css", "/assets/index-Dp-x.css", "text/css"},
      {"zorva://localhost/broken.js", "/index.html", "text/html"},
      {"https://elsewhere.example/assets/index-Dp-x.js", "/index.html", "text/html"},
      {"zorva://localhost/%FF%FE", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    Result<ServedFile> served = serve_asset(table, kOrigin, c.url, kPolicy);
    ASSERT_TRUE(served) << c.url << ": " << served.error();
    EXPECT_EQ(served->key, c.key) << c.url;
    EXPECT_EQ(served->content_type, c.type) << c.url;
    // A policy must be attached exactly when the type is text/html.
    EXPECT_EQ(served->content_security_policy.has_value(), c.type == "text/html") << c.url;
  }
}

// The error names the request path without its leading slash, and the root is reported as
// "index.html". Files that exist are still served.
TEST(ServeAsset, ATableWithoutThePageAnswersUnknownPathsWithAnError) {
  const Fixture fixture(false);
  const AssetTable table = fixture.table();
  Result<ServedFile> served = serve_asset(table, kOrigin, "zorva://localhost/made-up", kPolicy);
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: made-up");
  EXPECT_EQ(serve_asset(table, kOrigin, "zorva://localhost/", kPolicy).error(),
            "asset not found: index.html");
  EXPECT_TRUE(serve_asset(table, kOrigin, "zorva://localhost/help", kPolicy));
}

TEST(RequestPath, DecodesPercentEscapesAsUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zorva://localhost/a%20b", "a b"},
      {"zorva://localhost/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"zorva://localhost/x%FFy", "x\xEF\xBF\xBDy"},       // a lone bad byte
      {"zorva://localhost/%E2%82", "\xEF\xBF\xBD"},        // a cut sequence is one U+FFFD
      {"zorva://localhost/%zz%4", "%zz%4"},                // not escapes
      {"zorva://localhost/a/", "a"},                       // one trailing slash removed
      {"zorva://localhost//", ""},                         // ...only one
      {"zorva://localhost/%2Findex.html", "/index.html"},  // one leading slash removed
  };
  // Every case must decode to its path, including the one-slash trimming at both ends.
  for (const auto& [url, path] : cases) EXPECT_EQ(request_path(kOrigin, url), path) << url;
}

// Every URL here must yield "index.html", so a near match of the origin is not accepted as a
// prefix.
TEST(RequestPath, AnyOtherOriginGivesTheEmptyPath) {
  for (const char* url : {"zorva://localhostevil/x", "zorva://localhost:8080/x",
                          "zorva://localhost.evil/x", "zorva://localhost@evil/x",
                          "ipc://localhost/x", "http://localhost/x", "zorva://localhos/x"}) {
    EXPECT_EQ(request_path(kOrigin, url), "index.html") << url;
  }
  // A query or fragment that follows the origin directly does not start a path, even when it
  // contains slashes.
  EXPECT_EQ(request_path(kOrigin, "zorva://localhost?x/y"), "index.html");
  EXPECT_EQ(request_path(kOrigin, "zorva://localhost#x/y"), "index.html");
}

// Keys always start with one slash. Empty parts and "." are dropped and backslashes act as
// separators, but ".." is kept as written.
TEST(AssetKey, DropsEmptyAndDotPartsAndKeepsDotDot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "/index.html"},
      {"a//b/./c", "/a/b/c"},
      {"a\\b", "/a/b"},
      {"../x", "/../x"},
      {"", "/"},
      {"./", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

TEST(PolicyWithScriptHashes, AppendsHashesToScriptSourcesOnly) {
  const std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::string policy = policy_with_script_hashes(kPolicy, hashes);
  EXPECT_NE(policy.find("script-src 'self' 'sha256-AAA=' 'sha256-BBB='"), std::string::npos)
      << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' ipc: ipc://localhost"), std::string::npos);
  // Searching from just past the last hash must find no further "sha256", so no other directive
  // gains hashes.
  EXPECT_EQ(policy.find("sha256", policy.find("'sha256-BBB='") + 2),
            std::string::npos);  // nowhere else

  // 'self' comes first when script-src lacks it.
  EXPECT_EQ(policy_with_script_hashes("script-src https://cdn.example; img-src *", hashes),
            "script-src 'self' https://cdn.example 'sha256-AAA=' 'sha256-BBB='; img-src *");
}

// The trailing ';' in the search shows that the hashes end the script-src directive of the policy
// served with the page.
TEST(ServeAsset, TheHtmlPolicyHoldsTheTablesScriptHashes) {
  const Fixture fixture;
  Result<ServedFile> served = serve_asset(fixture.table(), kOrigin, "zorva://localhost/", kPolicy);
  ASSERT_TRUE(served);
  EXPECT_NE(served->content_security_policy->find("script-src 'self' 'sha256-AAA=' 'sha256-BBB=';"),
            std::string::npos);
}

}  // namespace
}  // namespace zorva
