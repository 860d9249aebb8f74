#include "base/file_write.h"
#include "record/record.h"
#include "rule/localized_message.h"

namespace zorva {

Result<void> save_record_file(const std::string& path, const RecordCells& cells) {
  // The whole text is built before the file is touched.
  const std::string csv = write_record_csv(cells);
  if (const std::error_code error = write_whole_file(path, csv)) {
    return fail(localized_message("record.saveFailed", {{"error", system_error_text(error)}}));
  }
  return {};
}

}  // namespace zorva
