#include "startup/setup.h"

#include "destination/destination.h"
#include "rating/rating.h"

namespace zorva {

void setup_app(App& app) {
  app.manage(OutputGrant(read_stored_settings()));
  app.manage(RatingPending());
}

}  // namespace zorva
