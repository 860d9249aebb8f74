#include "engine/output_write.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/file_write.h"
#include "base/localized_message.h"
#include "engine/file_metadata.h"

namespace zorva {

Result<std::string> write_output(const OutputNames& names, std::span<const std::uint8_t> bytes) {
  std::error_code error = path_error(names.folder());
  // An empty folder is the current one; create_directories accepts a folder that exists.
  if (!error && !names.folder().empty()) std::filesystem::create_directories(names.folder(), error);
  if (error) return fail("output folder: " + system_error_text(error).text);

  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto write_failed = [](std::error_code error) {
    return fail("write failed: " + system_error_text(error).text);
  };
  std::optional<int> n = names.first_free(1);
  if (!n) return fail(names.all_taken_error());
  // The whole output is written and flushed first; only then does it take a name, so no name
  // ever holds part of an output, even when the process is killed half-way.
  PendingFile file;
  if (const std::error_code error = file.create(names.choice(*n))) return write_failed(error);
  if (const std::error_code error = file.write(content)) return write_failed(error);
  for (; n; n = names.first_free(*n + 1)) {
    const std::filesystem::path path = names.choice(*n);
    const std::error_code error = file.publish_new(path);
    if (error == std::errc::file_exists) continue;  // taken since it was checked
    if (error) return write_failed(error);
    return path.string();
  }
  return fail(names.all_taken_error());
}

void remove_abandoned_outputs(const std::filesystem::path& folder) {
  remove_abandoned_temporaries(folder, [](std::string_view final_name) {
    for (OutFormat format : kOutFormats) {
      const std::string_view extension = out_format_extension(format);
      if (final_name.size() > extension.size() + 1 && final_name.ends_with(extension) &&
          final_name[final_name.size() - extension.size() - 1] == '.') {
        return true;
      }
    }
    return false;
  });
}

}  // namespace zorva
