#include "engine/output_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/file_write.h"
#include "engine/file_metadata.h"
#include "rule/localized_message.h"

namespace zorva {

Result<std::string> write_output(const OutputNames& names, std::span<const std::uint8_t> bytes) {
  std::error_code error = path_error(names.folder());
  // An empty folder is the current one; create_directories accepts a folder that exists.
  if (!error && !names.folder().empty()) std::filesystem::create_directories(names.folder(), error);
  if (error) return fail("output folder: " + system_error_text(error).text);

  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::optional<int> n = names.first_free(1); n; n = names.first_free(*n + 1)) {
    const std::filesystem::path path = names.choice(*n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // taken since it was checked
      error = std::error_code(errno, std::system_category());
      return fail("write failed: " + system_error_text(error).text);
    }
    error = write_all(fd, content);
    if (::close(fd) != 0 && !error) error = std::error_code(errno, std::system_category());
    if (error) {
      ::unlink(path.c_str());
      return fail("write failed: " + system_error_text(error).text);
    }
    return path.string();
  }
  return fail(names.all_taken_error());
}

}  // namespace zorva
