#include "base/localized_message.h"

#include <charconv>
#include <cmath>
#include <map>
#include <utility>

namespace zorva {
namespace {

template <class Int>
std::string format_integer(Int value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// JSON string contents: quotation mark and reverse solidus escaped, control characters below
// U+0020 as their short escapes or \u00xx; every other byte, UTF-8 included, unchanged. Escaping
// every control character is also what keeps a second raw 0x01 out of the message.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

ErrorText system_error_text(const std::error_code& error) {
  return ErrorText{error.message() + " (os error " + std::to_string(error.value()) + ")"};
}

std::string_view system_error_key(const std::error_code& error) {
  static constexpr std::pair<std::errc, std::string_view> kKeys[] = {
      {std::errc::no_such_file_or_directory, "system.notFound"},
      {std::errc::permission_denied, "system.permissionDenied"},
      {std::errc::operation_not_permitted, "system.permissionDenied"},
      {std::errc::no_space_on_device, "system.noSpace"},
      {std::errc::file_too_large, "system.fileTooLarge"},
      {std::errc::filename_too_long, "system.nameTooLong"},
      {std::errc::read_only_file_system, "system.readOnly"},
      {std::errc::is_a_directory, "system.isDirectory"},
      {std::errc::too_many_links, "system.tooManyLinks"},
  };
  for (const auto& [code, key] : kKeys)
    if (error == code) return key;
  return {};
}

std::string system_error_message(std::string_view key, const std::error_code& error) {
  // The page words the common errors in its own language, nested as a message of their own; any
  // other error keeps the system's text.
  const std::string_view known = system_error_key(error);
  if (!known.empty()) return localized_message(key, {{"error", localized_message(known)}});
  return localized_message(key, {{"error", system_error_text(error)}});
}

std::string system_error_message(std::string_view key, int errno_value) {
  return system_error_message(key, std::error_code(errno_value, std::system_category()));
}

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest round-trip digits come from the scientific form ("1.2345e+20"); they are then
  // laid out in positional notation, padded with zeros, never the exact binary expansion.
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string_view scientific(buffer, end - buffer);
  const std::size_t e = scientific.find('e');
  std::string digits;
  std::string out;
  for (const char c : scientific.substr(0, e)) {
    if (c == '-')
      out += '-';
    else if (c != '.')
      digits += c;
  }
  int exponent = 0;
  const std::string_view exponent_text = scientific.substr(e + 1);
  std::from_chars(exponent_text.data() + (exponent_text[0] == '+'),
                  exponent_text.data() + exponent_text.size(), exponent);
  const int count = static_cast<int>(digits.size());
  if (exponent >= count - 1) {
    out += digits;
    out.append(exponent - (count - 1), '0');
  } else if (exponent >= 0) {
    out += digits.substr(0, exponent + 1);
    out += '.';
    out += digits.substr(exponent + 1);
  } else {
    out += "0.";
    out.append(-exponent - 1, '0');
    out += digits;
  }
  return out;
}

MessageArg::MessageArg(std::string_view name, std::uint32_t value)
    : name(name), text(format_integer(value)) {}
MessageArg::MessageArg(std::string_view name, std::uint64_t value)
    : name(name), text(format_integer(value)) {}
MessageArg::MessageArg(std::string_view name, std::int32_t value)
    : name(name), text(format_integer(value)) {}
MessageArg::MessageArg(std::string_view name, double value)
    : name(name), text(format_double(value)) {}
MessageArg::MessageArg(std::string_view name, std::string_view text) : name(name), text(text) {}
MessageArg::MessageArg(std::string_view name, const char* text) : name(name), text(text) {}
MessageArg::MessageArg(std::string_view name, const std::string& text) : name(name), text(text) {}
MessageArg::MessageArg(std::string_view name, const ErrorText& error)
    : name(name), text(error.text) {}

std::string localized_message(std::string_view key, const std::vector<MessageArg>& args) {
  // string_view compares as unsigned bytes: the map's order is the byte order the page relies on.
  std::map<std::string_view, std::string_view> sorted;
  for (const MessageArg& arg : args) sorted[arg.name] = arg.text;

  std::string out;
  out += '\x01';
  out += key;
  out += '\x01';
  out += '{';
  bool first = true;
  for (const auto& [name, text] : sorted) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, name);
    out += ':';
    append_json_string(out, text);
  }
  out += '}';
  return out;
}

}  // namespace zorva
