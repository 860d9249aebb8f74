// Whether one file already meets a target: its size under both counts of a kilobyte, its pixel
// size from a full decode, its format, and one clause per limit the target states.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "engine/targets_and_reports.h"

namespace zorva {

// Reads the file (up to three times) and writes nothing. Fails with "engine.statFailed",
// the decoder's error, "engine.openFailed" or "engine.detectFailed"; a failed limit is a clause.
Result<CheckReport> check_against_target(const std::filesystem::path& path, const Target& target);

}  // namespace zorva
