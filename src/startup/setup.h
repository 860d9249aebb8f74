// The start-up step the shell runs once on the UI thread, before it handles any call from the
// page: it registers the shared state that the commands look up.
#pragma once

#include "app/app.h"

namespace zorva {

// Reads settings.json once (the default record when the folder or the file cannot be read; nothing
// is written or reported), registers the OutputGrant built from it and a RatingPending holding
// false. It cannot fail.
void setup_app(App& app);

}  // namespace zorva
