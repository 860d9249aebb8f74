/*
 * Runs once at start-up to guard file writes, clear stale settings temporaries and register the
 * shared state the commands look up.
 */
#include "startup/setup.h"

#include "base/file_write.h"
#include "destination/destination.h"
#include "rating/rating.h"
#include "settings/settings.h"

namespace zorva {

void setup_app(App& app) {
  report_file_size_limit_as_error();
  if (Result<std::filesystem::path> folder = resolve_config_dir()) {
    remove_stale_settings_temporaries(*folder);
  }
  app.manage(OutputGrant(read_stored_settings()));
  app.manage(RatingPending());
}

}  // namespace zorva
