// The start-up step the shell runs once on the UI thread, before it handles any call from the
// page: it registers the shared state that the commands look up.
#pragma once

#include "app/app.h"

namespace zorva {

// Makes a write past the file-size limit an error of that write rather than the end of the
// process, removes the temporary files that writers of settings.json killed part-way left
// behind, then reads settings.json once (the default record when the folder or the file cannot
// be read; nothing is reported), registers the OutputGrant built from it and a RatingPending
// holding false. It cannot fail.
void setup_app(App& app);

}  // namespace zorva
