// The record readers of settings.json, on the lenient reading every record shares: every field
// may be left out (it keeps its default), and each value must have its field's JSON type.
#include "json/json.h"
#include "settings/settings.h"

namespace zorva {
namespace {

using json::Field;
using json::into;
using json::Json;
using json::Presence;
using json::RecordShape;

Result<std::vector<UploadSet>> read_upload_set_list(const Json& value) {
  return json::read_list(value, &read_upload_set);
}

constexpr Field<UploadSet> kUploadSetFields[] = {
    {"name", Presence::Defaulted, &into<&UploadSet::name, json::read_string>},
    {"notice", Presence::Defaulted, &into<&UploadSet::notice, json::read_string>},
    {"outputNames", Presence::Defaulted, &into<&UploadSet::outputNames, json::read_string_list>},
};
constexpr RecordShape<UploadSet> kUploadSet{"struct UploadSet", kUploadSetFields};

constexpr Field<Settings> kSettingsFields[] = {
    {"useSourceFolder", Presence::Defaulted, &into<&Settings::useSourceFolder, json::read_bool>},
    {"lastOutDir", Presence::Defaulted,
     &into<&Settings::lastOutDir, json::read_optional_string>},
    {"presetId", Presence::Defaulted, &into<&Settings::presetId, json::read_optional_string>},
    {"outDirBookmark", Presence::Defaulted,
     &into<&Settings::outDirBookmark, json::read_optional_string>},
    {"language", Presence::Defaulted, &into<&Settings::language, json::read_optional_string>},
    {"uploadSets", Presence::Defaulted, &into<&Settings::uploadSets, read_upload_set_list>},
};
constexpr RecordShape<Settings> kSettings{"struct Settings", kSettingsFields};

}  // namespace

Result<UploadSet> read_upload_set(const Json& value) {
  return json::read_record(value, kUploadSet);
}

Result<Settings> read_settings(const Json& value) { return json::read_record(value, kSettings); }

}  // namespace zorva
