// Writing bytes to files with the system's error code on failure, for the writers that report
// "… failed: " followed by the system's text.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zorva {

// Writes every byte of `bytes` to the open descriptor `fd`, going on after short writes.
inline std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::system_category());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Creates the file at `path`, or truncates it when it exists, and writes `bytes` into it.
inline std::error_code write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::error_code(errno, std::system_category());
  std::error_code error = write_all(fd, bytes);
  // close reports errors of writes that the file system deferred.
  if (::close(fd) != 0 && !error) error = std::error_code(errno, std::system_category());
  return error;
}

}  // namespace zorva
