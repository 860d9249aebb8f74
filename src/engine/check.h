// Whether one file already meets a target: its size under both counts of a kilobyte, its pixel
// size from a full decode, its format, and one clause per limit the target states.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "engine/targets_and_reports.h"
#include "imaging/decode.h"

namespace zorva {

// The format the file's first bytes show, else the one its extension names; nothing when neither
// names one. Fails with "engine.openFailed" or "engine.detectFailed".
Result<std::optional<imaging::ImageFormat>> file_format(const std::filesystem::path& path);

// Reads the file (up to three times) and writes nothing. Fails with "engine.statFailed",
// the decoder's error, "engine.openFailed" or "engine.detectFailed"; a failed limit is a clause.
Result<CheckReport> check_against_target(const std::filesystem::path& path, const Target& target);

}  // namespace zorva
