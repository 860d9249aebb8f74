#include "json/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace zorva::json {

namespace {

constexpr auto kReplaceInvalidUtf8 = Json::error_handler_t::replace;

// A float JSON number as text: the fewest digits that read back as the same double, laid out as
// the JSON library lays out its own ("50.0", "0.0001", "1e-05", "1e+15"). Its own digits are
// not always the fewest (1.0098800000000001 for 1.00988), so they are not used. Not finite: null.
std::string float_text(double number) {
  if (!std::isfinite(number)) return "null";
  char buffer[32];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));  // "-d.ddde+XX"
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific[0]);
  if (e > 1) digits.append(scientific.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(scientific.data() + e + 2, scientific.data() + scientific.size(), exponent);
  if (scientific[e + 1] == '-') exponent = -exponent;

  const int count = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  constexpr int kMostIntegerDigits = 15;
  constexpr int kMostLeadingZeros = 3;  // 0.0001 is written out, 0.00001 is 1e-05
  if (count <= point && point <= kMostIntegerDigits) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else if (point > 0 && point <= kMostIntegerDigits) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point <= 0 && -point <= kMostLeadingZeros) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (count > 1) out += '.' + digits.substr(1);
    const std::string magnitude = std::to_string(std::abs(exponent));
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude.size() < 2) out += '0';
    out += magnitude;
  }
  return out;
}

// Compact text as the JSON library writes it, except for floats, whose digits are its own.
template <class J>
void append_compact(const J& value, std::string& out) {
  switch (value.type()) {
    case J::value_t::number_float:
      out += float_text(value.template get<double>());
      break;
    case J::value_t::array: {
      out += '[';
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out += ',';
        append_compact(*it, out);
      }
      out += ']';
      break;
    }
    case J::value_t::object: {
      out += '{';
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out += ',';
        out += J(it.key()).dump(-1, ' ', false, kReplaceInvalidUtf8);
        out += ':';
        append_compact(it.value(), out);
      }
      out += '}';
      break;
    }
    default:
      out += value.dump(-1, ' ', false, kReplaceInvalidUtf8);
  }
}

template <class J>
std::string compact(const J& value) {
  std::string out;
  append_compact(value, out);
  return out;
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + compact(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Failure invalid_type(const Json& found, std::string_view expected) {
  return fail("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Failure invalid_value(const Json& found, std::string_view expected) {
  return fail("invalid value: " + describe(found) + ", expected " + std::string(expected));
}

Failure invalid_length(std::size_t length, std::string_view expected) {
  return fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Failure missing_field(std::string_view key) {
  return fail("missing field `" + std::string(key) + "`");
}

Failure duplicate_field(std::string_view key) {
  return fail("duplicate field `" + std::string(key) + "`");
}

// A binary value: JSON text has none, so nothing but parse_json makes one.
bool is_repeated_key_value(const Json& value) { return value.is_binary(); }

Failure unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected ";
  if (names.size() == 1) {
    text += "`" + std::string(names[0]) + "`";
  } else {
    text += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += ", ";
      text += "`" + std::string(names[i]) + "`";
    }
  }
  return fail(std::move(text));
}

Result<std::uint32_t> read_whole_number(const Json& value) {
  constexpr std::string_view kExpected = "u32";
  // A number written with a fraction or an exponent, or beyond the 64-bit range, was parsed as a
  // float: it is of the wrong type even when its value is whole.
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return invalid_value(value, kExpected);
    return static_cast<std::uint32_t>(number);
  }
  if (value.is_number_integer()) {  // signed: negative when parsed from text
    const std::int64_t number = value.get<std::int64_t>();
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
      return invalid_value(value, kExpected);
    }
    return static_cast<std::uint32_t>(number);
  }
  return invalid_type(value, kExpected);
}

Result<float> read_float(const Json& value) {
  if (!value.is_number()) return invalid_type(value, "f32");
  const double number = value.get<double>();
  // Rounding to the nearest float: magnitudes from the midpoint between the largest float and
  // 2^128 upwards become infinity. Converting them with a cast would be undefined.
  constexpr double kOverflow = 0x1p128 - 0x1p103;
  if (std::fabs(number) >= kOverflow) {
    return std::signbit(number) ? -std::numeric_limits<float>::infinity()
                                : std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(number);
}

Result<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<std::vector<std::string>> read_string_list(const Json& value) {
  return read_list(value, &read_string);
}

Result<std::optional<std::uint32_t>> read_optional_whole_number(const Json& value) {
  return read_optional(value, &read_whole_number);
}

Result<std::optional<std::string>> read_optional_string(const Json& value) {
  return read_optional(value, &read_string);
}

Result<std::size_t> variant_by_name(std::string_view name, const EnumShape& shape) {
  for (std::size_t i = 0; i < shape.names.size(); ++i) {
    if (shape.names[i] == name) return i;
  }
  return unknown_variant(name, shape.names);
}

Result<std::size_t> read_variant(const Json& value, const EnumShape& shape) {
  if (value.is_string()) return variant_by_name(value.get_ref<const std::string&>(), shape);
  if (value.is_object()) {
    if (value.size() != 1) return invalid_value(value, "map with a single key");
    const auto only = value.items().begin();
    Result<std::size_t> index = variant_by_name(only.key(), shape);
    if (!index) return index;
    if (!only.value().is_null()) return invalid_type(only.value(), "null");
    return index;
  }
  return invalid_type(value, shape.word);
}

std::string detail::with_elements(std::string_view word, std::size_t count) {
  return std::string(word) + " with " + std::to_string(count) + " elements";
}

namespace {

// Builds the value from the parser's events, as the library's own builder would, and also:
// refuses nesting past kDeepestNesting (each open container costs the builder memory, and the
// records never nest more than a few levels), and, when asked, puts the marker in place of the
// value of a key that its object already had. An object's own key table answers whether a key
// repeats, so every event costs the same however large the value grows.
class Builder {
 public:
  explicit Builder(RepeatedKeys repeated) : reject_(repeated == RepeatedKeys::Reject) {}

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)); }
  bool string(Json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    auto [slot, added] = open_.back().value->get_ref<Json::object_t&>().try_emplace(std::move(key));
    slot_ = &slot->second;  // a repeated key's later value replaces the earlier one
    next_repeats_ = reject_ && !added;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

 private:
  struct Open {
    Json* value;
    bool repeats;  // the value of a repeated key: the marker replaces it once it is whole
  };

  // Places a value where the innermost open container takes its next one.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool put(Json value) {
    place(std::exchange(next_repeats_, false) ? Json::binary({}) : std::move(value));
    return true;
  }

  bool open(Json empty) {
    if (open_.size() >= kDeepestNesting) {
      error_ = "nested more than " + std::to_string(kDeepestNesting) + " levels deep";
      return false;
    }
    const bool repeats = std::exchange(next_repeats_, false);
    open_.push_back(Open{place(std::move(empty)), repeats});
    return true;
  }

  bool close() {
    if (open_.back().repeats) *open_.back().value = Json::binary({});
    open_.pop_back();
    return true;
  }

  bool reject_;
  Json root_;
  std::vector<Open> open_;  // innermost last; each points into its parent, which holds still
  Json* slot_ = nullptr;    // the open object's member that the next value goes to
  bool next_repeats_ = false;
  std::string error_;
};

}  // namespace

Result<Json> parse_json(std::string_view text, RepeatedKeys repeated) {
  // The JSON library takes a NUL byte for the end of the text and would accept whatever follows
  // it; JSON has no place for one, not even raw inside a string.
  if (text.find('\0') != std::string_view::npos) return fail("invalid JSON: NUL byte in the text");
  // The parser reports every fault to the builder rather than throwing.
  Builder builder(repeated);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.error());
  return builder.take();
}

std::string write_compact(const OrderedJson& value) { return compact(value); }
std::string write_compact(const Json& value) { return compact(value); }

}  // namespace zorva::json
