// Writers of the records that commands answer with and events carry: compact JSON, every key
// present in declaration order, absent values as null.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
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

template <class T>
json::OrderedJson to_json(const std::vector<T>& values);
template <class T>
json::OrderedJson to_json(const std::optional<T>& value);

namespace detail {
// Numbers, booleans and strings as themselves; records by their writer.
template <class T>
json::OrderedJson value_json(const T& value) {
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return json::OrderedJson(value);
  } else {
    return to_json(value);
  }
}
}  // namespace detail

// A list in its own order; an empty one is [].
template <class T>
json::OrderedJson to_json(const std::vector<T>& values) {
  json::OrderedJson array = json::OrderedJson::array();
  for (const T& value : values) array.push_back(detail::value_json(value));
  return array;
}

// null when absent.
template <class T>
json::OrderedJson to_json(const std::optional<T>& value) {
  if (!value) return nullptr;
  return detail::value_json(*value);
}

// The compact text of any record above, or of a list or optional of them.
template <class T>
std::string reply_text(const T& value) {
  return json::write_compact(to_json(value));
}

}  // namespace zorva
