// Upload sets: named notices kept in the uploadSets list of settings.json. The list stays sorted
// by name, and a name is unique regardless of case and of white space at its ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "settings/settings.h"

namespace zorva {

// The key two names are matched by: trimmed of Unicode white space at both ends, then lower-cased
// by the full Unicode mapping.
std::string upload_set_match_key(std::string_view name);

// The list without every set whose name has `match_key`; the others keep their order.
std::vector<UploadSet> drop_sets_named(const std::vector<UploadSet>& sets,
                                       std::string_view match_key);

// The sort order of names: their lower-cased UTF-8 bytes compared from the first byte on, so an
// accented initial sorts after every plain ASCII letter.
bool upload_set_name_less(std::string_view a, std::string_view b);

// Adds the set under its trimmed name, replacing every set of the same match key, and sorts the
// list (stable, so sets with equal sort keys keep their order and the new one follows them).
// Fails with the localized message "set.nameEmpty" when the trimmed name is empty.
Result<Settings> put_upload_set(Settings stored, UploadSet set);

// Removes every set matching `name`; the rest keep their order. A name that matches nothing
// changes nothing.
Settings remove_upload_set(Settings stored, std::string_view name);

// Commands save_upload_set and delete_upload_set: change settings.json and answer its whole list
// of sets as compact JSON.
Result<std::string> save_upload_set(const UploadSet& set);
Result<std::string> delete_upload_set(std::string_view name);

}  // namespace zorva
