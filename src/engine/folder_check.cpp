/*
 * Lists the image files directly inside a folder and checks each one against a target. list_folder
 * opens the folder once path_error lets the path pass, pulls matches through next_listed_image,
 * which advances the caller's directory_iterator itself, and stable-sorts them by lower-cased file
 * name, so names that lower-case alike keep their listing order. check_folder_walk checks each
 * path in that order and counts passes, failures and unreadable files into one FolderReport.
 */
#include "engine/folder_check.h"

#include <algorithm>
#include <string_view>

#include "base/localized_message.h"
#include "base/unicode.h"
#include "engine/check.h"
#include "engine/file_metadata.h"
#include "imaging/decode.h"
#include "product/product.h"

namespace zorva {

namespace {

// The image extensions the page's list takes, and pdf.
bool is_listed_extension(std::string_view extension) {
  return extension == "pdf" || std::ranges::find(product::kImageExtensions, extension) !=
                                   std::end(product::kImageExtensions);
}

std::string sort_key(const std::filesystem::path& path) {
  return unicode::to_lower(path_text(path.filename()));
}

}  // namespace

std::optional<std::filesystem::path> next_listed_image(
    std::filesystem::directory_iterator& entries) {
  // error carries the failure of the last increment into the next pass, where the check below ends
  // the listing.
  for (std::error_code error; entries != std::filesystem::directory_iterator();
       entries.increment(error)) {
    if (error) return std::nullopt;  // the listing itself broke off
    const std::filesystem::path path = entries->path();
    std::error_code status_error;
    // status follows links; an entry whose status cannot be read is not a regular file and is
    // skipped.
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, status_error))) continue;
    const auto extension = imaging::lowercase_extension(path.filename().native());
    if (!extension || !is_listed_extension(*extension)) continue;
    // Advances past the entry being returned so the next call starts after it; a failed advance
    // ends the listing at the next call.
    entries.increment(error);
    if (error) entries = std::filesystem::directory_iterator();
    return path;
  }
  return std::nullopt;
}

bool compare_file_names(const std::filesystem::path& a, const std::filesystem::path& b) {
  return sort_key(a) < sort_key(b);
}

Result<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder) {
  std::error_code error = path_error(folder);
  std::filesystem::directory_iterator entries;
  if (!error) entries = std::filesystem::directory_iterator(folder, error);
  if (error) return fail(system_error_message("folder.readFailed", error));
  std::vector<std::filesystem::path> paths;
  while (std::optional<std::filesystem::path> path = next_listed_image(entries))
    paths.push_back(std::move(*path));
  std::stable_sort(paths.begin(), paths.end(), compare_file_names);
  return paths;
}

Result<FolderReport> check_folder_walk(const std::filesystem::path& folder, const Target& target) {
  Result<std::vector<std::filesystem::path>> paths = list_folder(folder);
  if (!paths) return fail(paths.error());
  FolderReport report;
  report.folder = path_text(folder);
  for (const std::filesystem::path& path : *paths) {
    FolderRow row;
    // A length that cannot be read counts as 0 bytes in the row and in the total, while the check
    // still runs.
    if (file_length(path, row.bytes)) row.bytes = 0;
    row.name = path_text(path.filename());
    Result<CheckReport> check = check_against_target(path, target);
    if (check) {
      ++(check->pass ? report.passed : report.failed);
      row.report = std::move(*check);
    } else {
      ++report.unreadable;
      row.error = check.error();
    }
    row.file = path_text(path);
    report.totalBytes += row.bytes;
    report.rows.push_back(std::move(row));
  }
  return report;
}

}  // namespace zorva
