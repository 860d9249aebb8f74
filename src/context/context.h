// The program's configuration of its window shell, fixed when the program is built: who it is,
// its one window, the security policy of its page, which of the shell's own services the page may
// call, and where the page's files come from. Nothing here is read from disk.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "webfiles/webfiles.h"

namespace zorva {

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};

// "1.20.3" → 1, 20, 3; anything else fails.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct Identity {
  std::string product_name;  // also the window's title
  std::string version_text;
  SemanticVersion version;
  std::string identifier;  // names the per-user folders
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  std::string label;
  std::string page;  // a path of the page's files
  std::string title;
  int width = 0, height = 0;  // the page area, in logical pixels
  int min_width = 0, min_height = 0;
  bool resizable = true;
};

// Where the page is served from and where its calls go.
inline constexpr std::string_view kPageScheme = "zorva";
inline constexpr std::string_view kPageOrigin = "zorva://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

struct AppContext {
  Identity identity;
  WindowConfig window;
  std::string content_security_policy;
  // The shell's own services the page may call, by full name ("dialog|open", …). The program's
  // own commands are not among them: every call of those reaches the command handler.
  std::set<std::string, std::less<>> granted_services;
  AssetTable assets;
};

// Fills the context from the program's constants and takes over the asset table. Fails only if
// one of its constants does not validate.
Result<AppContext> build_app_context(AssetTable assets);

// Whether an address is on exactly the page's origin: the only addresses the window may show, in
// its main frame or in a frame of the page.
bool is_page_address(std::string_view url);

// Why a request to the ipc scheme must run nothing, or nothing when it may run: only a POST from
// our page, whose Origin header is exactly the page's origin while the window shows an address of
// that origin. `origin` is the request's Origin header (null when it has none), `shown` the web
// view's current main-frame address.
std::optional<std::string> ipc_refusal(std::string_view method, const char* origin,
                                       std::string_view shown);

// Whether the opener may hand this address to the system: http:// and https:// addresses only
// (the scheme's letter case ignored), with a host, and without spaces or control characters.
bool opener_allows(std::string_view url);

// Why the opener refuses to reveal `path`, or nothing: only the absolute path of an existing
// file (links followed) is shown in its folder.
std::optional<std::string> reveal_refusal(std::string_view path);

}  // namespace zorva
