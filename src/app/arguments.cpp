/*
 * Turns JSON argument values into the command records by pairing each record type with a constant
 * table of fields. Each field names its JSON key, whether it is required, optional or defaulted,
 * and the reader that fills one member through into. The public read_ functions hand a table to
 * read_record, and nested records chain: SlotArgs and BatchArgs read their options through
 * read_options, and Options reads its focus through read_optional_focus. Enum readers get an index
 * into a name list, and variant_value maps that index back to the enumerator.
 */
#include "app/arguments.h"

#include <array>
#include <map>

namespace zorva {

using json::EnumShape;
using json::Field;
using json::into;
using json::Presence;
using json::read_optional;
using json::read_record;
using json::RecordShape;

namespace {

// The names in the enumerations' own order, so that a name's index is its value.
constexpr Fit kFits[] = {Fit::Within, Fit::Exact};
// Filled at compile time from fit_name, so the name list has the same length and order as kFits:
// entry 0 is the name of Fit::Within and entry 1 is that of Fit::Exact.
constexpr auto kFitNames = [] {
  std::array<std::string_view, std::size(kFits)> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = fit_name(kFits[i]);
  return names;
}();
// Built the same way from kOutFormats, so reordering that list moves each name and its enumerator
// together.
constexpr auto kOutFormatNames = [] {
  std::array<std::string_view, std::size(kOutFormats)> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = out_format_name(kOutFormats[i]);
  return names;
}();
constexpr EnumShape kFit{"enum Fit", kFitNames};
constexpr EnumShape kOutFormat{"enum OutFormat", kOutFormatNames};

// Passes a lookup's error through unchanged; on success the index picks the enumerator, so index 1
// with kFits gives Fit::Exact. Nothing here checks the index against values.size(), so the name
// list and the value list must keep the same length.
template <class E>
Result<E> variant_value(Result<std::size_t> index, std::span<const E> values) {
  if (!index) return fail(index.error());
  return values[*index];
}

Result<std::optional<OutFormat>> read_optional_out_format(const Json& value) {
  return read_optional(value, &read_out_format_value);
}

// Each value of the object is read as a Focus under its own key. The first item that fails ends
// the read with that item's error, so no partial map is returned. The std::map keeps the entries
// sorted by key.
Result<std::map<std::string, Focus>> read_focus_map(const Json& value) {
  if (!value.is_object()) return json::invalid_type(value, "a map");
  std::map<std::string, Focus> map;
  for (const auto& [path, item] : value.items()) {
    Result<Focus> focus = read_focus(item);
    if (!focus) return fail(focus.error());
    map.emplace(path, *focus);
  }
  return map;
}

// Unlike the Options table, format is optional here and no member is defaulted, which leaves fit
// as the one required key.
constexpr Field<Target> kTargetFields[] = {
    {"minKb", Presence::Optional, &into<&Target::minKb, json::read_optional_whole_number>},
    {"maxKb", Presence::Optional, &into<&Target::maxKb, json::read_optional_whole_number>},
    {"width", Presence::Optional, &into<&Target::width, json::read_optional_whole_number>},
    {"height", Presence::Optional, &into<&Target::height, json::read_optional_whole_number>},
    {"fit", Presence::Required, &into<&Target::fit, read_fit_value>},
    {"format", Presence::Optional, &into<&Target::format, read_optional_out_format>},
};

// maxKb comes before minKb here, unlike Target: it matters for the array form.
constexpr Field<Options> kOptionsFields[] = {
    {"maxKb", Presence::Optional, &into<&Options::maxKb, json::read_optional_whole_number>},
    {"minKb", Presence::Optional, &into<&Options::minKb, json::read_optional_whole_number>},
    {"width", Presence::Optional, &into<&Options::width, json::read_optional_whole_number>},
    {"height", Presence::Optional, &into<&Options::height, json::read_optional_whole_number>},
    {"fit", Presence::Required, &into<&Options::fit, read_fit_value>},
    {"format", Presence::Required, &into<&Options::format, read_out_format_value>},
    {"convertOnly", Presence::Defaulted, &into<&Options::convertOnly, json::read_bool>},
    {"outputName", Presence::Defaulted, &into<&Options::outputName, json::read_optional_string>},
    {"focus", Presence::Defaulted, &into<&Options::focus, read_optional_focus>},
    {"dpi", Presence::Defaulted, &into<&Options::dpi, json::read_optional_whole_number>},
    {"signature", Presence::Defaulted, &into<&Options::signature, json::read_bool>},
};

constexpr Field<Focus> kFocusFields[] = {
    {"x", Presence::Required, &into<&Focus::x, json::read_float>},
    {"y", Presence::Required, &into<&Focus::y, json::read_float>},
};

constexpr Field<SlotArgs> kSlotArgsFields[] = {
    {"file", Presence::Required, &into<&SlotArgs::file, json::read_string>},
    {"outDir", Presence::Optional, &into<&SlotArgs::outDir, json::read_optional_string>},
    {"options", Presence::Required, &into<&SlotArgs::options, read_options>},
};

constexpr Field<BatchArgs> kBatchArgsFields[] = {
    {"files", Presence::Required, &into<&BatchArgs::files, json::read_string_list>},
    {"outDir", Presence::Optional, &into<&BatchArgs::outDir, json::read_optional_string>},
    {"options", Presence::Required, &into<&BatchArgs::options, read_options>},
    {"focus", Presence::Defaulted, &into<&BatchArgs::focus, read_focus_map>},
};

}  // namespace

Result<Target> read_target(const Json& value) {
  return read_record(value, RecordShape<Target>{"struct Target", kTargetFields});
}

Result<Options> read_options(const Json& value) {
  return read_record(value, RecordShape<Options>{"struct Options", kOptionsFields});
}

Result<Focus> read_focus(const Json& value) {
  return read_record(value, RecordShape<Focus>{"struct Focus", kFocusFields});
}

Result<std::optional<Focus>> read_optional_focus(const Json& value) {
  return read_optional(value, &read_focus);
}

Result<SlotArgs> read_slot_args(const Json& value) {
  return read_record(value, RecordShape<SlotArgs>{"struct SlotArgs", kSlotArgsFields});
}

Result<BatchArgs> read_batch_args(const Json& value) {
  return read_record(value, RecordShape<BatchArgs>{"struct BatchArgs", kBatchArgsFields});
}

// read_variant accepts the bare name or the one-key object form and yields an index into
// kFitNames, which variant_value turns back into a Fit.
Result<Fit> read_fit_value(const Json& value) {
  return variant_value<Fit>(json::read_variant(value, kFit), kFits);
}

Result<OutFormat> read_out_format_value(const Json& value) {
  return variant_value<OutFormat>(json::read_variant(value, kOutFormat), kOutFormats);
}

// Uses the same kFit shape as read_fit_value, so a bare name gives the same enumerator it would
// give inside a JSON argument.
Result<Fit> fit_by_name(std::string_view name) {
  return variant_value<Fit>(json::variant_by_name(name, kFit), kFits);
}

Result<OutFormat> out_format_by_name(std::string_view name) {
  return variant_value<OutFormat>(json::variant_by_name(name, kOutFormat), kOutFormats);
}

// An outer list whose every element is read by read_string_list; nothing here compares row
// lengths, so rows may differ.
Result<std::vector<std::vector<std::string>>> read_cells(const Json& value) {
  return json::read_list(value, &json::read_string_list);
}

}  // namespace zorva
