// Writers of the records that commands answer with and events carry, each from its field table:
// compact JSON, every key present in declaration order, absent values as null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/targets_and_reports.h"
#include "json/json.h"
#include "updater/updater.h"

namespace zorva {

json::OrderedJson to_json(const Clause& clause);
json::OrderedJson to_json(const CheckReport& report);
json::OrderedJson to_json(const FolderRow& row);
json::OrderedJson to_json(const FolderReport& report);
json::OrderedJson to_json(const CompressRow& row);
json::OrderedJson to_json(const CompressItem& item);
json::OrderedJson to_json(const UpdateInfo& info);

// The compact text of any record above, or of a list or optional of them.
template <class T>
std::string reply_text(const T& value) {
  return json::write_compact(json::write_value(value));
}

}  // namespace zorva
