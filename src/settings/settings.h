// settings.json: the user's choices carried from one run to the next, in the per-user
// configuration folder. Nothing is held in memory between commands: every command reads the file
// when it runs, and every writer replaces the file whole.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zorva {

// A pasted notice saved under a name, with the output name of each of its slots.
struct UploadSet {
  std::string name;  // stored trimmed
  std::string notice;
  std::vector<std::string> outputNames;

  bool operator==(const UploadSet&) const = default;
};

// The content of settings.json. The default record is what a missing or unreadable file gives.
struct Settings {
  bool useSourceFolder = true;
  std::optional<std::string> lastOutDir;
  std::optional<std::string> presetId;
  std::optional<std::string> outDirBookmark;  // the stored output-folder permission, base64
  std::optional<std::string> language;
  std::vector<UploadSet> uploadSets;  // in their sort order

  bool operator==(const Settings&) const = default;
};

// The largest settings.json (and rating.json) that is read; a larger one is unreadable, and no
// larger one is written. The default record takes about 150 bytes and an upload set about as many
// as its pasted notice, a form's upload instructions of rarely more than a few KB, so this holds
// a thousand sets or more. Even a file of nothing but empty objects parses in about a second
// into less than 200 MB.
inline constexpr std::size_t kLargestJsonFile = std::size_t{4} << 20;

// Record readers for a parsed JSON value (a command argument, or a file parsed by
// parse_json_file): the object form or the array form of the fields in declaration order.
Result<Settings> read_settings(const nlohmann::json& value);
Result<UploadSet> read_upload_set(const nlohmann::json& value);

// Parses the whole text of a JSON file strictly: white space around the one value only, no
// byte-order mark, valid UTF-8 in strings. Nothing for anything else. A record field named twice
// fails when the record is read (json::RepeatedKeys::Reject).
std::optional<nlohmann::json> parse_json_file(std::string_view text);

// The JSON forms, written from the readers' field tables: every key, in declaration order.
// settings_file_text is the file's two-space layout without a final newline; it fails with the
// writer's text on a string that is not UTF-8.
nlohmann::ordered_json to_json(const Settings& settings);
nlohmann::ordered_json to_json(const UploadSet& set);
Result<std::string> settings_file_text(const Settings& settings);

// The configuration folder (holds settings.json) and the data folder (holds rating.json), or
// "no config folder: " / "no data folder: " and the lookup's description.
Result<std::filesystem::path> resolve_config_dir();
Result<std::filesystem::path> resolve_app_dir();

// Reads the folder's settings.json; a missing or unreadable file gives the default record.
Settings load_settings_file(const std::filesystem::path& folder);

// The record in the configuration folder's settings.json, or the default record when that folder
// cannot be found. What start-up builds the output-folder grant from.
Settings read_stored_settings();

// Writes the record as the folder's settings.json, creating the folder when missing. The new
// content replaces the file atomically, so a failed write leaves the old file whole, and a file
// that could not be read is kept as settings.json.unreadable before it is replaced. Fails with
// "settings folder: ", "settings encode: " or "settings write: " and the error's text.
Result<void> save_settings_file(const std::filesystem::path& folder, const Settings& settings);

// One read-change-write cycle of the folder's settings.json. Every writer goes through here: an
// advisory file lock beside settings.json is held over the cycle, so neither a folder pick
// finishing on a worker nor another copy of the program can slip in between a read and its
// write. `change` gets the record stored when the lock was taken; when it fails, nothing is
// written. Answers the record written. The folder is created when missing ("settings folder: ");
// a lock that cannot be taken fails with "settings write: " and the system's text.
Result<Settings> rewrite_settings_file(const std::filesystem::path& folder,
                                       const std::function<Result<Settings>(Settings)>& change);

// Removes the temporary files that writers of the folder's settings.json killed part-way left
// behind; the files of writers still running are never touched. Run at start.
void remove_stale_settings_temporaries(const std::filesystem::path& folder);

// The record save_settings writes: the page's choices over the stored upload sets, and the stored
// permission only while the page keeps the stored lastOutDir.
Settings merge_settings(const Settings& stored, const Settings& page);

}  // namespace zorva
