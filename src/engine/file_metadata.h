// The file-system look-ups that take a path from the page; a path holding a NUL byte names no
// file (see path_error).
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/file_write.h"

namespace zorva {

// The length of the file at `path` from its metadata, through any link.
std::error_code file_length(const std::filesystem::path& path, std::uint64_t& length);

}  // namespace zorva
