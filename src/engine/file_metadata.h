// The file-system look-ups that take a path from the page; a path holding a NUL byte names no
// file (see path_error).
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/file_write.h"

namespace zorva {

// What tells one state of a file from another: a file replaced, rewritten or touched since has a
// different identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool regular = false;  // a plain file, not a pipe, a device or a folder
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, through any link.
std::error_code file_identity(const std::filesystem::path& path, FileIdentity& identity);

// The length of the file at `path` from its metadata, through any link.
std::error_code file_length(const std::filesystem::path& path, std::uint64_t& length);

}  // namespace zorva
