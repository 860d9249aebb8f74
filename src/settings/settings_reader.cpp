// The records of settings.json, read and written from one table each. Reading is the lenient
// reading every record shares: every field may be left out (it keeps its default), and each value
// must have its field's JSON type.
#include "json/json.h"
#include "settings/settings.h"

namespace zorva {
namespace {

using json::field;
using json::Json;
using json::Presence;
using json::RecordShape;

Result<std::vector<UploadSet>> read_upload_set_list(const Json& value) {
  return json::read_list(value, &read_upload_set);
}

constexpr json::Field<UploadSet> kUploadSetFields[] = {
    field<&UploadSet::name, json::read_string>("name", Presence::Defaulted),
    field<&UploadSet::notice, json::read_string>("notice", Presence::Defaulted),
    field<&UploadSet::outputNames, json::read_string_list>("outputNames", Presence::Defaulted),
};
constexpr RecordShape<UploadSet> kUploadSet{"struct UploadSet", kUploadSetFields};

constexpr json::Field<Settings> kSettingsFields[] = {
    field<&Settings::useSourceFolder, json::read_bool>("useSourceFolder", Presence::Defaulted),
    field<&Settings::lastOutDir, json::read_optional_string>("lastOutDir", Presence::Defaulted),
    field<&Settings::presetId, json::read_optional_string>("presetId", Presence::Defaulted),
    field<&Settings::outDirBookmark, json::read_optional_string>("outDirBookmark",
                                                                 Presence::Defaulted),
    field<&Settings::language, json::read_optional_string>("language", Presence::Defaulted),
    field<&Settings::uploadSets, read_upload_set_list>("uploadSets", Presence::Defaulted),
};
constexpr RecordShape<Settings> kSettings{"struct Settings", kSettingsFields};

}  // namespace

Result<UploadSet> read_upload_set(const Json& value) {
  return json::read_record(value, kUploadSet);
}

Result<Settings> read_settings(const Json& value) { return json::read_record(value, kSettings); }

json::OrderedJson to_json(const UploadSet& set) {
  return json::write_record(set, kUploadSetFields);
}

json::OrderedJson to_json(const Settings& settings) {
  return json::write_record(settings, kSettingsFields);
}

}  // namespace zorva
