/*
 * Tests the program context built from an empty asset table: its identity, window sizes, content
 * security policy and granted services. It also tests the checks that guard the page: version
 * parsing, which addresses may be opened, which files may be shown in their folder, which address
 * counts as the page, and which IPC calls are taken.
 */
#include "context/context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/temp_folder.h"
#include "product/product.h"

namespace zorva {
namespace {

// An AssetTable built from three empty arguments, which is all that build_app_context needs in
// these tests.
AssetTable empty_table() { return AssetTable({}, {}, {}); }

TEST(BuildAppContext, FillsTheProgramsIdentityWindowAndPolicy) {
  Result<AppContext> context = build_app_context(empty_table());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->identity.product_name, "Zorva");
  EXPECT_EQ(context->identity.identifier, product::kIdentifier);
  // The build's version, parsed into the same three numbers.
  const SemanticVersion& version = context->identity.version;
  EXPECT_EQ(context->identity.version_text, product::kVersion);
  // The three parsed numbers, joined with dots, must rebuild kVersion exactly, so the parse
  // neither drops nor changes a part.
  EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                std::to_string(version.patch),
            product::kVersion);
  EXPECT_EQ(context->window.label, "main");
  EXPECT_EQ(context->window.title, "Zorva");
  // Width and height are folded into one number as width times 10000 plus height, so 960 by 720 is
  // 9600720. This works only while the height stays under 10000.
  EXPECT_EQ(context->window.width * 10000 + context->window.height, 960 * 10000 + 720);
  EXPECT_EQ(context->window.min_width * 10000 + context->window.min_height, 700 * 10000 + 520);
  EXPECT_EQ(
      context->content_security_policy,
      "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
      "script-src 'self'; connect-src 'self' ipc: ipc://localhost; object-src 'none'; base-uri "
      "'none'; "
      "form-action 'none'");
}

TEST(BuildAppContext, GrantsTheServicesThePageUsesAndNothingElse) {
  Result<AppContext> context = build_app_context(empty_table());
  ASSERT_TRUE(context);
  // Services are named "group|name" and are checked for exact membership.
  for (const char* granted :
       {"event|listen", "event|unlisten", "dialog|open", "dialog|save", "dialog|message",
        "opener|open_url", "opener|reveal_item_in_dir", "a11y|announce"}) {
    EXPECT_TRUE(context->granted_services.contains(granted)) << granted;
  }
  // Refused cases include a service in a granted group that was not granted, a name without a
  // group, and a granted name in another letter case.
  for (const char* refused :
       {"window|set_size", "event|emit", "shell|execute", "parse_rule", "Event|Listen"}) {
    EXPECT_FALSE(context->granted_services.contains(refused)) << refused;
  }
}

TEST(SemanticVersion, ParsesOnlyThreeWholeNumbers) {
  Result<SemanticVersion> version = parse_semantic_version("0.5.0");
  ASSERT_TRUE(version);
  // 0.5.0 folds to 0*100 + 5*10 + 0 = 50.
  EXPECT_EQ(version->major * 100 + version->minor * 10 + version->patch, 50u);
  // Refused inputs have too few or too many parts, a leading zero, letters, a sign, or a trailing
  // space.
  for (const char* bad : {"", "0.5", "0.5.0.1", "0.05.0", "a.b.c", "0.5.-1", "0.5.0 "}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(OpenerAllows, OnlyWebAddressesWithAHostAndNothingHidden) {
  // Each case pairs an address with whether opener_allows takes it. The scheme's letter case does
  // not matter, but only http and https with a non-empty host pass. The last case is built with an
  // explicit length of 22 so that the NUL byte and the 'x' after it stay in the string.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"https://user@example.com:8443/a?b=c#d", true},
      {"https://[::1]:8080/", true},
      {"https://example.com/caf%C3%A9", true},
      {"https://example.com/caf\xc3\xa9", true},
      // Other schemes: a handler of their own may act on the address (attach=, dial).
      {"mailto:help@example.com", false},
      {"mailto:a@b?attach=/etc/passwd", false},
      {"tel:+15550100", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"zorva://localhost/", false},
      // No host.
      {"https:///etc/passwd", false},
      {"https://", false},
      {"https://@/x", false},
      {"https://:443/", false},
      {"https://[]/", false},
      {"https:example.com", false},
      {"https:\\\\example.com", false},
      {"", false},
      {"example.com", false},
      // Spaces and control characters anywhere.
      {"https://example.com/a b", false},
      {" https://example.com/", false},
      {"https://example.com/\n--new-window", false},
      {"https://example.com/\t", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xc2\x85", false},
      {std::string("https://example.com/\0x", 22), false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_allows(url), allowed) << url;
}

TEST(RevealRefusal, OnlyAnAbsolutePathOfAnExistingFile) {
  TempFolder temp;
  const std::filesystem::path& folder = temp.root();
  temp.write("photo-zorva.jpg", "x");
  const std::string file = temp.path("photo-zorva.jpg");
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current folder is moved into the temporary folder so that the bare file name below would
  // resolve, which shows it is still refused.
  std::filesystem::current_path(folder);

  EXPECT_EQ(reveal_refusal(file), std::nullopt);
  // A "." segment still counts as an absolute path to an existing file.
  EXPECT_EQ(reveal_refusal(folder.string() + "/./photo-zorva.jpg"), std::nullopt);
  // A name that would be found from the current folder is still not absolute.
  EXPECT_EQ(reveal_refusal("photo-zorva.jpg"),
            "only a file given by its absolute path is shown in its folder, not photo-zorva.jpg");
  EXPECT_EQ(reveal_refusal(""),
            "only a file given by its absolute path is shown in its folder, not ");
  // A path with a NUL byte inside is refused; only the presence of a refusal is checked.
  EXPECT_TRUE(reveal_refusal(file + std::string(1, '\0') + "x"));
  EXPECT_EQ(reveal_refusal(folder.string() + "/gone.jpg"),
            "there is no file to show at " + folder.string() + "/gone.jpg");
  // A folder that exists is still refused with "no file", so only files are shown in their folder.
  EXPECT_EQ(reveal_refusal(folder.string()), "there is no file to show at " + folder.string());

  // Puts back the process's current folder, which every later test shares.
  std::filesystem::current_path(previous);
}

TEST(IsPageAddress, OnlyExactlyThePagesOrigin) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"zorva://localhost/index.html", true}, {"zorva://localhost", true},
      {"zorva://localhost/?a#b", true},       {"zorva://localhostevil/x", false},
      {"zorva://localhost:8080/x", false},    {"zorva://localhost.evil/", false},
      {"zorva://localhost@evil/", false},     {"ipc://localhost/parse_rule", false},
      {"http://127.0.0.1:8000/", false},      {"data:text/html,<p>", false},
      {"blob:zorva://localhost/0d2f", false}, {"about:blank", false},
      {"file:///etc/passwd", false},          {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_page_address(url), allowed) << url;
}

TEST(IpcRefusal, OnlyPostsFromOurPageWhileItIsShown) {
  const std::string page = "zorva://localhost/index.html";
  EXPECT_EQ(ipc_refusal("POST", "zorva://localhost", page), std::nullopt);
  struct Case {
    const char* method;
    const char* origin;
    std::string shown;
  };
  // Each case breaks one condition. The method is checked by exact case ("post" is refused); the
  // origin may be missing, "null", another host, or carry a port or a trailing slash; or the shown
  // page is not the program's.
  const std::vector<Case> refused = {
      {"GET", "zorva://localhost", page},
      {"HEAD", "zorva://localhost", page},
      {"PUT", "zorva://localhost", page},
      {"OPTIONS", "zorva://localhost", page},
      {"post", "zorva://localhost", page},
      {"GET", nullptr, page},
      {"POST", nullptr, page},
      {"POST", "null", page},
      {"POST", "http://127.0.0.1:8000", page},
      {"POST", "zorva://localhostevil", page},
      {"POST", "zorva://localhost:1", page},
      {"POST", "zorva://localhost/", page},
      {"POST", "ipc://localhost", page},
      {"POST", "zorva://localhost", "http://127.0.0.1:8000/"},
      {"POST", "zorva://localhost", "about:blank"},
      {"POST", "zorva://localhost", ""},
  };
  for (const Case& c : refused) {
    EXPECT_NE(ipc_refusal(c.method, c.origin, c.shown), std::nullopt)
        << c.method << " " << (c.origin ? c.origin : "(none)") << " " << c.shown;
  }
  // A wrong method is reported before the origin is looked at, and a bad origin has a message of
  // its own.
  EXPECT_EQ(ipc_refusal("GET", "zorva://localhost", page), "refused: calls must be POST requests");
  EXPECT_EQ(ipc_refusal("POST", "null", page),
            "refused: calls are taken from the program's own page only");
}

}  // namespace
}  // namespace zorva
