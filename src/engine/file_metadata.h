// The file-system look-ups that take a path from the page. Such a path may hold a NUL byte, which
// the system would read as the path's end and so reach another file; here it names no file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace zorva {

// EINVAL when the path holds a NUL byte, otherwise no error.
std::error_code path_error(const std::filesystem::path& path);

// The length of the file at `path` from its metadata, through any link.
std::error_code file_length(const std::filesystem::path& path, std::uint64_t& length);

}  // namespace zorva
