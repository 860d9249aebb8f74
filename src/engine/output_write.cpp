#include "engine/output_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "rule/localized_message.h"

namespace zorva {
namespace {

// Writes every byte to fd; 0 on success, otherwise the errno of the failing write.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

std::string errno_text(int code) {
  return system_error_text(std::error_code(code, std::system_category())).text;
}

}  // namespace

Result<std::string> write_output(const OutputNames& names, std::span<const std::uint8_t> bytes) {
  std::error_code error;
  // An empty folder is the current one; create_directories accepts a folder that exists.
  if (!names.folder().empty()) std::filesystem::create_directories(names.folder(), error);
  if (error) return fail("output folder: " + system_error_text(error).text);

  for (std::optional<int> n = names.first_free(1); n; n = names.first_free(*n + 1)) {
    const std::filesystem::path path = names.choice(*n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // taken since it was checked
      return fail("write failed: " + errno_text(errno));
    }
    int failure = write_all(fd, bytes);
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
      ::unlink(path.c_str());
      return fail("write failed: " + errno_text(failure));
    }
    return path.string();
  }
  return fail(names.all_taken_error());
}

}  // namespace zorva
