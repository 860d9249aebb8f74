/*
 * Builds the program's fixed shell configuration and checks what its page may reach. The version
 * text, the content security policy and the granted services go into an AppContext. ipc_refusal,
 * opener_allows and reveal_refusal each answer whether one kind of request from the page may go
 * ahead.
 */
#include "context/context.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "product/product.h"

namespace zorva {

namespace {

// The page's own calls and the shell services it uses: event subscriptions (progress,
// quick-action and drag events), the open and save pickers with the message box, the opener, and
// handing a status text to assistive technology.
constexpr const char* kGrantedServices[] = {
    "event|listen",
    "event|unlisten",
    "dialog|open",
    "dialog|save",
    "dialog|message",
    "opener|open_url",
    "opener|reveal_item_in_dir",
    "a11y|announce",
};

std::string content_security_policy() {
  // Only ipc: and the ipc origin are added to connect-src, while scripts come from the page's own
  // origin alone.
  return "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
         "script-src 'self'; connect-src 'self' ipc: " +
         std::string(kIpcOrigin) + "; object-src 'none'; base-uri 'none'; form-action 'none'";
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  // With "1.20.3", 1 is read, a dot is required and skipped, 20 is read, the same is done for 3,
  // and nothing may remain.
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return fail("invalid version " + std::string(text));
      ++at;
    }
    // No leading zeros, as semantic versions require.
    if (at != end && *at == '0' && at + 1 != end && *(at + 1) >= '0' && *(at + 1) <= '9') {
      return fail("invalid version " + std::string(text));
    }
    // from_chars takes no sign for an unsigned type and fails past its range, so "-1" and an
    // overlong number are both refused.
    const auto [next, error] = std::from_chars(at, end, *parts[i]);
    if (error != std::errc()) return fail("invalid version " + std::string(text));
    at = next;
  }
  if (at != end) return fail("invalid version " + std::string(text));
  return version;
}

Result<AppContext> build_app_context(AssetTable assets) {
  const std::string version_text(product::kVersion);
  Result<SemanticVersion> version = parse_semantic_version(version_text);
  // The version is the only constant that is checked, so this is the only failure.
  if (!version) return fail(version.error());
  AppContext context{
      .identity =
          {.product_name = "Zorva",
           .version_text = version_text,
           .version = *version,
           .identifier = product::kIdentifier,
           .authors = "Pellwick Works",
           .description =
               "Zorva - compress images to a target size, offline, in bulk, with form presets",
           .package_name = "zorva"},
      .window = {.label = "main",
                 .page = "index.html",
                 .title = "Zorva",
                 .width = 960,
                 .height = 720,
                 .min_width = 700,
                 .min_height = 520,
                 .resizable = true},
      .content_security_policy = content_security_policy(),
      .granted_services = {std::begin(kGrantedServices), std::end(kGrantedServices)},
      .assets = std::move(assets),
  };
  return context;
}

bool is_page_address(std::string_view url) { return after_origin(kPageOrigin, url).has_value(); }

std::optional<std::string> ipc_refusal(std::string_view method, const char* origin,
                                       std::string_view shown) {
  if (method != "POST") return "refused: calls must be POST requests";
  // origin is tested for null before the comparison, which builds a string_view from it; both the
  // header and the shown address must be on the page's origin.
  if (origin == nullptr || origin != kPageOrigin || !is_page_address(shown)) {
    return "refused: calls are taken from the program's own page only";
  }
  return std::nullopt;
}

bool opener_allows(std::string_view url) {
  // Spaces and control characters (C0, DEL and, in UTF-8, C1) have no place in an address a
  // handler should see; a handler may read them as the address's end or as another argument.
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    // The C1 controls U+0080 to U+009F are encoded as C2 followed by 80 to 9F.
    const bool c1 = byte == 0xC2 && i + 1 < url.size() &&
                    static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(url[i + 1]) <= 0x9F;
    if (byte <= 0x20 || byte == 0x7F || c1) return false;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view rest = url.substr(colon + 1);
  if ((scheme != "http" && scheme != "https") || !rest.starts_with("//")) return false;
  // The host: the authority without its user part and port, "[…]" for an IPv6 address.
  rest.remove_prefix(2);
  // The authority ends at the first slash, question mark, hash or backslash.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  // The last @ ends the user part, so "a@b@host" yields "host".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    // "[]" has its close at 1 and is refused; a bracket that is never closed is refused too.
    return close != std::string_view::npos && close > 1;
  }
  return !authority.substr(0, authority.find(':')).empty();
}

std::optional<std::string> reveal_refusal(std::string_view path) {
  const std::filesystem::path file(path);
  // A path with a NUL byte, or a relative path, is refused before the filesystem is asked.
  if (path.find('\0') != std::string_view::npos || !file.is_absolute()) {
    return "only a file given by its absolute path is shown in its folder, not " +
           std::string(path);
  }
  std::error_code error;
  // is_regular_file follows links and, given an error code, reports false instead of throwing, so
  // a path that cannot be read is answered as no file.
  if (!std::filesystem::is_regular_file(file, error)) {
    return "there is no file to show at " + std::string(path);
  }
  return std::nullopt;
}

}  // namespace zorva
