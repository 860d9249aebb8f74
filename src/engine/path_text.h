// Paths shown to the user: a file-system path holds bytes, the page reads UTF-8.
#pragma once

#include <filesystem>
#include <string>

namespace zorva {

// The path as UTF-8 text; a byte sequence that is not valid UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace zorva
