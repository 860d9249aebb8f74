// Paths from the page and writing bytes to files, with the system's error code on failure for the
// writers that report "… failed: " followed by the system's text.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace zorva {

// EINVAL when the path holds a NUL byte, otherwise no error. A path from the page may hold one;
// the system would read it as the path's end and so reach another file, so here it names none.
std::error_code path_error(const std::filesystem::path& path);

// Writes every byte of `bytes` to the open descriptor `fd`, going on after short writes.
std::error_code write_all(int fd, std::string_view bytes);

// Creates the file at `path`, or truncates it when it exists, and writes `bytes` into it.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to a new file beside `target`, flushes it to the disk and renames it over
// `target`: a reader sees the old content or the new one, and a write that fails part-way (a full
// disk, say) leaves the old file as it was and no temporary file behind.
std::error_code replace_file_atomically(const std::filesystem::path& target,
                                        std::string_view bytes);

}  // namespace zorva
