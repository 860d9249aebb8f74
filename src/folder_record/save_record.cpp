#include "base/file_write.h"
#include "base/localized_message.h"
#include "folder_record/folder_record.h"

namespace zorva {

Result<void> save_record_file(const std::string& path, const RecordCells& cells) {
  // The whole text is built before the file is touched, and it replaces an existing record whole
  // or not at all: a failed save never leaves a half-written file where the old one stood.
  const std::string csv = write_record_csv(cells);
  if (const std::error_code error = replace_file_atomically(path, csv)) {
    return fail(system_error_message("record.saveFailed", error));
  }
  return {};
}

}  // namespace zorva
