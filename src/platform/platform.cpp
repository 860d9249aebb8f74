#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "base/localized_message.h"
#include "product/product.h"

namespace zorva::platform {
namespace {

// The XDG rules: a variable that is unset, empty or not an absolute path is ignored, and the
// folder under HOME is used instead.
Result<std::filesystem::path> user_folder(const char* variable, const char* below_home) {
  std::filesystem::path base;
  if (const char* value = std::getenv(variable); value != nullptr) {
    std::filesystem::path candidate(value);
    if (candidate.is_absolute()) base = candidate;
  }
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || !std::filesystem::path(home).is_absolute()) return fail("unknown path");
    base = std::filesystem::path(home) / below_home;
  }
  return base / product::kIdentifier;
}

}  // namespace

Result<std::filesystem::path> config_folder() { return user_folder("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> data_folder() { return user_folder("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> local_folder() { return user_folder("XDG_CACHE_HOME", ".cache"); }

bool runs_packaged() { return false; }

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(system_error_text(std::error_code(errno, std::generic_category())).text);
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return fail(system_error_text(std::error_code(code, std::generic_category())).text);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace zorva::platform
