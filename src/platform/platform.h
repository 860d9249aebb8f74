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

// What read_whole_file found at a path.
struct WholeFile {
  std::optional<std::string> bytes;  // the file's content; nothing when nothing is there or refused
  bool refused = false;  // something else than a regular file of at most the size asked for
  std::filesystem::perms mode = std::filesystem::perms::none;  // the permission bits, when read
};

// Reads a regular file of at most `largest` bytes whole. Anything else that stands at the path
// (followed through symbolic links) is refused unread: a FIFO, which would block the reading
// thread until a writer came, a device such as /dev/zero that never ends, or a file larger than
// `largest`. Nothing is there when the path names nothing; a folder, or a path that cannot be
// looked at or opened, fails with the system's error text.
Result<WholeFile> read_whole_file(const std::filesystem::path& path, std::size_t largest);

}  // namespace zorva::platform
