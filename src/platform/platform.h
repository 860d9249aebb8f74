// What this program needs of the desktop it runs on: the per-user folders it keeps its files in,
// reading a whole file, and whether it runs as a packaged store app.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace zorva::platform {

// Every per-user folder is a desktop folder joined with the product's identifier. The folders
// are looked up afresh on each call (never cached), from XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_CACHE_HOME, falling back to $HOME/.config, $HOME/.local/share and
// $HOME/.cache as the XDG base-directory rules say. A lookup that finds no usable folder fails with
// a short description, "unknown path" when neither the variable nor HOME names one.
Result<std::filesystem::path> config_folder();  // holds settings.json
Result<std::filesystem::path> data_folder();    // holds rating.json
Result<std::filesystem::path> local_folder();   // machine-local files

// Whether this process runs as a packaged store app; there is no store package on this desktop.
bool runs_packaged();

// The whole file; nothing when it does not exist, a failure (the system's error text) when it
// exists but cannot be read.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path);

}  // namespace zorva::platform
