/*
 * Keeps the uploadSets list of settings.json unique by trimmed, lower-cased name and sorted by
 * lower-cased bytes. put_upload_set and remove_upload_set only transform a record they are given;
 * save_upload_set and delete_upload_set pass them to change_sets, which runs them inside one
 * locked read-change-write of the configuration folder's file. They answer the list written, as
 * compact JSON; a failing transform writes nothing.
 */
#include "settings/upload_sets.h"

#include <algorithm>

#include "base/localized_message.h"
#include "base/unicode.h"
#include "json/json.h"

namespace zorva {
namespace {

// One read-change-write of settings.json in the configuration folder, answering the sets after it.
Result<std::string> change_sets(const std::function<Result<Settings>(Settings)>& change) {
  Result<std::filesystem::path> folder = resolve_config_dir();
  if (!folder) return fail(folder.error());
  Result<Settings> written = rewrite_settings_file(*folder, change);
  if (!written) return fail(written.error());
  return json::write_compact(json::write_value(written->uploadSets));
}

}  // namespace

std::string upload_set_match_key(std::string_view name) {
  return unicode::to_lower(unicode::trim(name));
}

std::vector<UploadSet> drop_sets_named(const std::vector<UploadSet>& sets,
                                       std::string_view match_key) {
  std::vector<UploadSet> kept;
  for (const UploadSet& set : sets) {
    if (upload_set_match_key(set.name) != match_key) kept.push_back(set);
  }
  return kept;
}

bool upload_set_name_less(std::string_view a, std::string_view b) {
  // std::string compares its chars as unsigned bytes.
  return unicode::to_lower(a) < unicode::to_lower(b);
}

Result<Settings> put_upload_set(Settings stored, UploadSet set) {
  set.name = std::string(unicode::trim(set.name));
  if (set.name.empty()) return fail(localized_message("set.nameEmpty"));
  // The name is already trimmed, so lower-casing it gives the same key as upload_set_match_key: a
  // new "Tax" replaces stored "tax" and "TAX".
  stored.uploadSets = drop_sets_named(stored.uploadSets, unicode::to_lower(set.name));
  stored.uploadSets.push_back(std::move(set));
  // The new set was appended last, so the stable sort places it after any stored set whose
  // lower-cased name equals its own.
  std::stable_sort(
      stored.uploadSets.begin(), stored.uploadSets.end(),
      [](const UploadSet& a, const UploadSet& b) { return upload_set_name_less(a.name, b.name); });
  return stored;
}

Settings remove_upload_set(Settings stored, std::string_view name) {
  stored.uploadSets = drop_sets_named(stored.uploadSets, upload_set_match_key(name));
  return stored;
}

Result<std::string> save_upload_set(const UploadSet& set) {
  return change_sets([&](Settings stored) { return put_upload_set(std::move(stored), set); });
}

Result<std::string> delete_upload_set(std::string_view name) {
  return change_sets([&](Settings stored) -> Result<Settings> {
    return remove_upload_set(std::move(stored), name);
  });
}

}  // namespace zorva
