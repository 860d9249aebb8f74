#include "engine/file_metadata.h"

#include <sys/stat.h>

#include <cerrno>

namespace zorva {

std::error_code file_length(const std::filesystem::path& path, std::uint64_t& length) {
  if (std::error_code error = path_error(path)) return error;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::error_code(errno, std::system_category());
  length = static_cast<std::uint64_t>(info.st_size);
  return {};
}

}  // namespace zorva
