#include <filesystem>

#include "base/file_write.h"
#include "base/localized_message.h"
#include "folder_record/folder_record.h"

namespace zorva {

Result<void> save_record_file(const std::string& path, const RecordCells& cells) {
  // The whole text is built before the file is touched, and it replaces an existing record whole
  // or not at all: a failed save never leaves a half-written file where the old one stood.
  const std::string csv = write_record_csv(cells);
  // A save killed half-way on a file system without unnamed files left its temporary file here.
  const std::filesystem::path target(path);
  if (!path_error(target) && !target.parent_path().empty() && target.has_filename()) {
    remove_abandoned_temporaries(target.parent_path(), [&](std::string_view final_name) {
      return final_name == target.filename().native();
    });
  }
  if (const std::error_code error = replace_file_atomically(path, csv)) {
    return fail(system_error_message("record.saveFailed", error));
  }
  return {};
}

}  // namespace zorva
