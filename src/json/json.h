// Reading records from JSON values, leniently, and writing them as compact JSON, both from one
// table of fields per record.
//
// Every record of the program is read the same way:
// - as an object: keys are visited in ascending byte order; a key that names no field is skipped
//   without looking at its value; the first field value that fails ends the read; afterwards each
//   required field not seen is a "missing field" error, in declaration order;
// - as an array of the fields in declaration order: only trailing fields that have a default may
//   be left off, and a longer array is an error;
// - anything else is an invalid type whose expectation is the record's word ("struct Target").
// Whole numbers are unsigned 32-bit JSON integers written without fraction or exponent, and
// enumerations are read from their name or from an object holding only that name with null.
//
// Error texts follow one pattern ("invalid type: null, expected a string", "missing field `fit`",
// "invalid length 5, expected struct Options with 11 elements") so a rejection reads the same
// whichever record failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace zorva::json {

using Json = nlohmann::json;  // keys unique and sorted: the order records are read in
using OrderedJson =
    nlohmann::ordered_json;  // keys in insertion order: the order records are written in

// --- Error texts -------------------------------------------------------------------------------

// What a value is, for an error text: "null", "boolean `true`", "integer `-1`",
// "floating point `50.0`", "string \"abc\"", "sequence", "map".
std::string describe(const Json& value);

Failure invalid_type(const Json& found, std::string_view expected);
Failure invalid_value(const Json& found, std::string_view expected);
Failure invalid_length(std::size_t length, std::string_view expected);
Failure missing_field(std::string_view key);
Failure duplicate_field(std::string_view key);
Failure unknown_variant(std::string_view name, std::span<const std::string_view> names);

// The value that parse_json puts in place of a key named twice when it reads a file (see
// RepeatedKeys). JSON text cannot produce it, so no value reader accepts it.
bool is_repeated_key_value(const Json& value);

// --- Values ------------------------------------------------------------------------------------

Result<std::uint32_t> read_whole_number(const Json& value);
Result<float> read_float(const Json& value);
Result<bool> read_bool(const Json& value);
Result<std::string> read_string(const Json& value);

// A JSON array whose every element the reader accepts; the first element that fails ends the read.
template <class T>
Result<std::vector<T>> read_list(const Json& value, Result<T> (*reader)(const Json&)) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<T> list;
  list.reserve(value.size());
  for (const Json& element : value) {
    Result<T> read = reader(element);
    if (!read) return fail(read.error());
    list.push_back(std::move(*read));
  }
  return list;
}

Result<std::vector<std::string>> read_string_list(const Json& value);

// null gives no value; anything else goes to the reader.
template <class T>
Result<std::optional<T>> read_optional(const Json& value, Result<T> (*reader)(const Json&)) {
  if (value.is_null()) return std::optional<T>{};
  Result<T> read = reader(value);
  if (!read) return fail(read.error());
  return std::optional<T>{std::move(*read)};
}

Result<std::optional<std::uint32_t>> read_optional_whole_number(const Json& value);
Result<std::optional<std::string>> read_optional_string(const Json& value);

// --- Enumerations ------------------------------------------------------------------------------

// An enumeration is its list of names; a value is read as the index of its name in that list.
struct EnumShape {
  std::string_view word;  // "enum Fit": the expectation when the value has the wrong JSON type
  std::span<const std::string_view> names;
};

// The exact, case-sensitive lookup of a name.
Result<std::size_t> variant_by_name(std::string_view name, const EnumShape& shape);

// A name string, or an object whose only key is a name and whose value is null.
Result<std::size_t> read_variant(const Json& value, const EnumShape& shape);

// --- Records -----------------------------------------------------------------------------------

enum class Presence {
  Required,   // must be in the object and in the array
  Optional,   // may be left out of the object (the record keeps its initial value), not the array
  Defaulted,  // may be left out of the object and off the end of the array
};

// One field of a record: how it is read and how it is written. A record that is only read or only
// written leaves the other function null.
template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  Result<void> (*read)(const Json& value, R& record);
  OrderedJson (*write)(const R& record) = nullptr;
};

template <class R>
struct RecordShape {
  std::string_view word;  // "struct Target"
  std::span<const Field<R>> fields;
};

namespace detail {
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Record = C;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

// The text of the array-too-short expectation: "struct Options with 11 elements".
std::string with_elements(std::string_view word, std::size_t count);
// The index of the object key among the fields, or fields.size().
template <class R>
std::size_t field_index(std::span<const Field<R>> fields, std::string_view key) {
  std::size_t i = 0;
  while (i < fields.size() && fields[i].key != key) ++i;
  return i;
}
}  // namespace detail

// A field's read function that stores what Reader gives into Member:
//   {"minKb", Presence::Optional, &into<&Target::minKb, read_optional_whole_number>}
template <auto Member, auto Reader>
Result<void> into(const Json& value, typename detail::MemberOf<decltype(Member)>::Record& record) {
  auto read = Reader(value);
  if (!read) return fail(read.error());
  record.*Member = std::move(*read);
  return {};
}

// The JSON value of a field: numbers, booleans and strings as themselves, an absent value as null,
// a list as an array, and anything else (a record, an enumeration) by its own writer, the
// `to_json(value)` declared beside its type.
template <class T>
OrderedJson write_value(const T& value) {
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return OrderedJson(value);
  } else if constexpr (detail::is_optional<T>) {
    return value ? write_value(*value) : OrderedJson(nullptr);
  } else if constexpr (detail::is_vector<T>) {
    OrderedJson array = OrderedJson::array();
    for (const auto& element : value) array.push_back(write_value(element));
    return array;
  } else {
    return to_json(value);
  }
}

namespace detail {
template <auto Member>
OrderedJson write_member(const typename MemberOf<decltype(Member)>::Record& record) {
  return write_value(record.*Member);
}
template <auto Member, auto Writer>
OrderedJson write_member_with(const typename MemberOf<decltype(Member)>::Record& record) {
  return Writer(record.*Member);
}
}  // namespace detail

// A field of Member, written by write_value (or by Writer, given one) and read by Reader when the
// record is read at all:
//   json::field<&Settings::language, json::read_optional_string>("language", Presence::Defaulted)
//   json::field<&Clause::text>("text")
template <auto Member, auto Reader = nullptr, auto Writer = nullptr>
constexpr Field<typename detail::MemberOf<decltype(Member)>::Record> field(
    std::string_view key, Presence presence = Presence::Required) {
  using R = typename detail::MemberOf<decltype(Member)>::Record;
  Field<R> made{key, presence, nullptr, nullptr};
  if constexpr (!std::is_same_v<decltype(Reader), std::nullptr_t>) {
    made.read = &into<Member, Reader>;
  }
  if constexpr (std::is_same_v<decltype(Writer), std::nullptr_t>) {
    made.write = &detail::write_member<Member>;
  } else {
    made.write = &detail::write_member_with<Member, Writer>;
  }
  return made;
}

// The record as a JSON object: every field's key, in the table's order.
template <class R>
OrderedJson write_record(const R& record, std::span<const Field<std::type_identity_t<R>>> fields) {
  OrderedJson object = OrderedJson::object();
  for (const Field<R>& field : fields) object[std::string(field.key)] = field.write(record);
  return object;
}

// Reads the record from its object or array form; fields left out keep their value in `record`.
template <class R>
Result<R> read_record(const Json& value, const RecordShape<R>& shape, R record = R{}) {
  const std::span<const Field<R>> fields = shape.fields;
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, item] : value.items()) {
      const std::size_t i = detail::field_index(fields, key);
      if (i == fields.size()) continue;
      if (is_repeated_key_value(item)) return duplicate_field(key);
      seen[i] = true;
      if (Result<void> read = fields[i].read(item, record); !read) return fail(read.error());
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].presence == Presence::Required) return missing_field(fields[i].key);
    }
    return record;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        if (fields[i].presence != Presence::Defaulted) {
          return invalid_length(i, detail::with_elements(shape.word, fields.size()));
        }
        continue;
      }
      if (Result<void> read = fields[i].read(value[i], record); !read) return fail(read.error());
    }
    if (value.size() > fields.size())
      return invalid_length(value.size(), "fewer elements in array");
    return record;
  }
  return invalid_type(value, shape.word);
}

// --- JSON text ---------------------------------------------------------------------------------

enum class RepeatedKeys {
  KeepLast,  // as command arguments arrive: a key named twice keeps its later value
  // As files are read: a field named twice in one object fails the record that reads it
  // ("duplicate field `x`"). A repeated key that the record skips, or one inside a skipped value,
  // changes nothing, since skipped keys are never looked at. The repeated key's value is replaced
  // by the marker that is_repeated_key_value recognises.
  Reject,
};

// The most arrays and objects that may be open at once in JSON text that parse_json takes. No
// record of the program nests more than a few levels, and each open level costs memory.
inline constexpr std::size_t kDeepestNesting = 256;

// Parses JSON text into a value in time and memory that grow with the text's length alone; a
// syntax error is the failure text, and so is nesting deeper than kDeepestNesting ("nested more
// than 256 levels deep").
Result<Json> parse_json(std::string_view text, RepeatedKeys repeated = RepeatedKeys::KeepLast);

// Compact JSON text: no space or line break between tokens, and every float in the fewest digits
// that read back as the same double ("35.0", "1.00988"). Bytes that are not UTF-8 (a path can
// hold them) are written as U+FFFD so that writing never fails.
std::string write_compact(const OrderedJson& value);
std::string write_compact(const Json& value);

}  // namespace zorva::json
