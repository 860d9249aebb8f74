// The check of every image file directly inside one folder, in a stable, case-blind name order.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.h"
#include "engine/targets_and_reports.h"

namespace zorva {

// The image files in the folder (one level), sorted by compare_file_names; fails with
// "folder.readFailed" when the folder cannot be listed.
Result<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder);

// The next entry that is a file (through links) with one of the listed image extensions, or
// nothing at the end; entries that cannot be read are passed over.
std::optional<std::filesystem::path> next_listed_image(
    std::filesystem::directory_iterator& entries);

// Whether a sorts before b: file names compared as lower-cased UTF-8 bytes, a prefix first.
bool compare_file_names(const std::filesystem::path& a, const std::filesystem::path& b);

// check_against_target for every listed file, one after the other; a file that cannot be checked
// becomes a row with its error. Fails only when the folder cannot be listed.
Result<FolderReport> check_folder_walk(const std::filesystem::path& folder, const Target& target);

}  // namespace zorva
