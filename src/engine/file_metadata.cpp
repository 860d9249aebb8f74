/*
 * Reads a file's metadata through stat into a FileIdentity, once path_error has let the path pass.
 * file_length reuses that look-up and keeps only the size.
 */
#include "engine/file_metadata.h"

#include <sys/stat.h>

#include <cerrno>

namespace zorva {

std::error_code file_identity(const std::filesystem::path& path, FileIdentity& identity) {
  if (std::error_code error = path_error(path)) return error;
  struct stat info;
  // On failure, identity is left untouched and errno becomes the returned error.
  if (::stat(path.c_str(), &info) != 0) return std::error_code(errno, std::system_category());
  identity = {static_cast<std::uint64_t>(info.st_dev),
              static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::uint64_t>(info.st_size),
              static_cast<std::int64_t>(info.st_mtim.tv_sec),
              static_cast<std::int64_t>(info.st_mtim.tv_nsec),
              S_ISREG(info.st_mode)};
  return {};
}

std::error_code file_length(const std::filesystem::path& path, std::uint64_t& length) {
  FileIdentity identity;
  if (std::error_code error = file_identity(path, identity)) return error;
  length = identity.size;
  return {};
}

}  // namespace zorva
