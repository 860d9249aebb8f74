#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

Result<WholeFile> read_whole_file(const std::filesystem::path& path, std::size_t largest) {
  const auto system_failure = [](int code) {
    return fail(system_error_text(std::error_code(code, std::generic_category())).text);
  };
  const auto acceptable = [largest](const struct stat& status) {
    return S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= largest;
  };
  WholeFile file;
  // Looked at before it is opened, so that no device is ever opened; the opened file is looked at
  // again in case another one took its place meanwhile. Opening does not wait for a FIFO's writer.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return file;
    return system_failure(errno);
  }
  // A folder is no file to set aside or replace, as it always was.
  if (S_ISDIR(status.st_mode)) return system_failure(EISDIR);
  file.refused = !acceptable(status);
  if (file.refused) return file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return file;
    return system_failure(errno);
  }
  std::string bytes;
  if (::fstat(fd, &status) != 0 || !acceptable(status)) {
    ::close(fd);
    file.refused = true;
    return file;
  }
  // A file that grows while it is read is refused once it passes the limit.
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return system_failure(code);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > largest) {
      ::close(fd);
      file.refused = true;
      return file;
    }
  }
  ::close(fd);
  file.bytes = std::move(bytes);
  file.mode = static_cast<std::filesystem::perms>(status.st_mode) & std::filesystem::perms::all;
  return file;
}

}  // namespace zorva::platform
