#include "base/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace zorva {
namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

}  // namespace

std::error_code path_error(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    return std::error_code(EINVAL, std::system_category());
  }
  return {};
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  if (const std::error_code error = path_error(path)) return error;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, bytes);
  // close reports errors of writes that the file system deferred.
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

std::error_code replace_file_atomically(const std::filesystem::path& target,
                                        std::string_view bytes) {
  if (const std::error_code error = path_error(target)) return error;
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp;
  int fd = -1;
  do {
    temp = target;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EEXIST);
  if (fd < 0) return last_error();

  const auto give_up = [&](std::error_code error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return error;
  };
  if (const std::error_code error = write_all(fd, bytes)) return give_up(error);
  if (::fsync(fd) != 0) return give_up(last_error());
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return give_up(last_error());
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(last_error());

  // Make the rename itself durable; the new content is already in place if this fails.
  if (const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace zorva
