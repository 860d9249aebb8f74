// Update and quick-action questions, which this program settles without doing any work: its store
// updates it, and no quick action ever hands over files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace zorva {

// An update offer: none is ever made, but the answer keeps its shape.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
};

// Whether this build can update itself, so that the page shows an update panel: never, since the
// store updates this copy and the two commands below only stand in for an updater.
bool updates_itself();

// No update is ever offered.
std::optional<UpdateInfo> update_check();

// Always fails with "this copy is updated by its store".
Result<void> update_install();

// The files a quick action handed over: always none.
std::vector<std::string> quick_action_take();

}  // namespace zorva
