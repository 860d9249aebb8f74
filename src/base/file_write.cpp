#include "base/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace zorva {
namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// "<near>.tmp-<pid>-<n>", a name no other writer of this process has used.
std::filesystem::path temporary_name(const std::filesystem::path& near) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = near;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return temp;
}

// Makes a new name in the file's folder durable; the file is in place already if this fails.
void sync_folder(const std::filesystem::path& file) {
  const int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Takes an open-file-description lock on the whole file at `fd`: a write lock for its writer,
// a read lock for a sweep, which it gets only once no writer holds the file. A file system
// without locks gives neither, so a sweep then removes nothing.
bool lock_whole_file(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long it grows
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

void report_file_size_limit_as_error() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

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

PendingFile::~PendingFile() {
  // Unlinked before closing, so that the lock covers the file as long as it has a name.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

std::error_code PendingFile::create(const std::filesystem::path& near) {
  if (const std::error_code error = path_error(near)) return error;
  const std::filesystem::path folder = near.parent_path().empty() ? "." : near.parent_path();
  // An unnamed file can be given its name only through /proc, without which it stays unnamed.
  if (::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      lock_whole_file(fd_, F_WRLCK);
      return {};
    }
    // Only "this file system has no unnamed files" falls back to a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_error();
  }
  do {
    temp_ = temporary_name(near);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EEXIST);
  if (fd_ < 0) {
    temp_.clear();
    return last_error();
  }
  lock_whole_file(fd_, F_WRLCK);
  return {};
}

std::error_code PendingFile::set_permissions(std::filesystem::perms mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return last_error();
  return {};
}

std::error_code PendingFile::write(std::string_view bytes) {
  if (const std::error_code error = write_all(fd_, bytes)) return error;
  if (::fsync(fd_) != 0) return last_error();
  return {};
}

std::error_code PendingFile::close_file() {
  const int closed = fd_ < 0 ? 0 : ::close(fd_);
  fd_ = -1;
  return closed == 0 ? std::error_code() : last_error();
}

std::error_code PendingFile::link_as(const std::filesystem::path& name) {
  // link never replaces: it fails with EEXIST when the name is taken.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return last_error();
  return {};
}

std::error_code PendingFile::name_it(const std::filesystem::path& near) {
  for (;;) {
    std::filesystem::path temp = temporary_name(near);
    const std::error_code error = link_as(temp);
    if (!error) {
      temp_ = std::move(temp);
      return {};
    }
    if (error != std::errc::file_exists) return error;
  }
}

std::error_code PendingFile::publish_new(const std::filesystem::path& target) {
  if (const std::error_code error = path_error(target)) return error;
  if (temp_.empty()) {
    if (const std::error_code error = link_as(target)) return error;
  } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
             0) {
    // A file system without the no-replace rename (network ones) still has links.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_error();
    if (::link(temp_.c_str(), target.c_str()) != 0) return last_error();
    ::unlink(temp_.c_str());
  }
  temp_.clear();  // the name has moved to target
  sync_folder(target);
  return close_file();
}

std::error_code PendingFile::publish_replacing(const std::filesystem::path& target) {
  if (const std::error_code error = path_error(target)) return error;
  // rename is the one call that replaces a file in one step, and it needs a name to move.
  if (temp_.empty()) {
    if (const std::error_code error = name_it(target)) return error;
  }
  if (::rename(temp_.c_str(), target.c_str()) != 0) return last_error();
  temp_.clear();  // the name has moved to target
  sync_folder(target);
  return close_file();
}

namespace {

// A temporary name taken apart: the final name it was meant for, and its writer's process id.
struct TemporaryName {
  std::string_view final_name;
  pid_t writer;
};

// "<final>.tmp-<pid>-<n>" with both numbers in decimal as temporary_name writes them (no sign,
// no leading zero), or nothing.
std::optional<TemporaryName> read_temporary_name(std::string_view name) {
  const std::size_t mark = name.rfind(".tmp-");
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view numbers = name.substr(mark + 5);
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto decimal = [](std::string_view text) -> std::optional<unsigned long long> {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        std::to_string(value) != text) {
      return std::nullopt;
    }
    return value;
  };
  const std::optional<unsigned long long> pid = decimal(numbers.substr(0, dash));
  if (!pid || *pid == 0 || *pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  if (!decimal(numbers.substr(dash + 1))) return std::nullopt;
  return TemporaryName{name.substr(0, mark), static_cast<pid_t>(*pid)};
}

// A process that exists but belongs to another user still counts as running.
bool is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Removes the entry `name` of the folder open at `folder` when it is a regular file of this user
// that its writer no longer holds. Nothing here follows a link or opens anything but that file.
void remove_if_let_go(int folder, const char* name) {
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != ::geteuid()) {
    return;
  }
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct stat still {};
  // The name must still lead to the file that was checked and then locked.
  if (::fstat(fd, &opened) == 0 && same_file(opened, named) && lock_whole_file(fd, F_RDLCK) &&
      ::fstatat(folder, name, &still, AT_SYMLINK_NOFOLLOW) == 0 && same_file(still, opened)) {
    ::unlinkat(folder, name, 0);
  }
  ::close(fd);
}

}  // namespace

bool is_temporary_name(std::string_view name, std::string_view final_name) {
  const std::optional<TemporaryName> temporary = read_temporary_name(name);
  return temporary && temporary->final_name == final_name;
}

void remove_abandoned_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& meant_for) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  int looked_at = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (++looked_at > kSweepEntries) break;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const std::optional<TemporaryName> temporary = read_temporary_name(entry->d_name);
    // The cheap tests first: most entries of a crowded folder end here.
    if (!temporary || !meant_for(temporary->final_name) || is_running(temporary->writer)) continue;
    remove_if_let_go(::dirfd(listing), entry->d_name);
  }
  ::closedir(listing);
}

namespace {

// The permission bits a replacing file takes over: those of the user's own regular file at
// `path` (a file kept private stays private), nothing otherwise.
std::optional<std::filesystem::perms> own_file_mode(const std::filesystem::path& path) {
  struct stat old {};
  if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  return static_cast<std::filesystem::perms>(old.st_mode) & std::filesystem::perms::all;
}

// The name the symbolic link at `path` leads to, as the system follows it for an open (so that
// its protections for links in shared folders apply), read back from the open file; `path`
// itself when it is no link. A link to nothing gets the file it names created, empty.
std::error_code follow_link(std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error;
  std::filesystem::path followed =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  ::close(fd);
  if (!error) path = std::move(followed);
  return error;
}

std::error_code write_and_replace(const std::filesystem::path& target, std::string_view bytes,
                                  std::optional<std::filesystem::perms> mode) {
  if (!mode) mode = own_file_mode(target);
  PendingFile file;
  std::error_code error = file.create(target);
  if (!error && mode) error = file.set_permissions(*mode);
  if (!error) error = file.write(bytes);
  if (!error) error = file.publish_replacing(target);
  return error;
}

}  // namespace

std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        std::optional<std::filesystem::perms> mode) {
  if (const std::error_code error = path_error(target)) return error;
  return write_and_replace(target, bytes, mode);
}

std::error_code replace_linked_file_atomically(const std::filesystem::path& target,
                                               std::string_view bytes,
                                               std::optional<std::filesystem::perms> mode) {
  if (const std::error_code error = path_error(target)) return error;
  std::filesystem::path file_path = target;
  if (const std::error_code error = follow_link(file_path)) return error;
  return write_and_replace(file_path, bytes, mode);
}

}  // namespace zorva
