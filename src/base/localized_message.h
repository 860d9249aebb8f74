// Localized messages: what the core tells the user about rules, checks, compression and folders
// travels as a message key with named arguments, packed into one string that the page translates.
//
// The string is the byte 0x01, the key, the byte 0x01 and a compact JSON object whose members are
// the arguments in ascending byte order of their names, every value a JSON string:
//   "\x01" "rule.floorAboveCeiling" "\x01" R"({"max":"50","min":"60"})"
// Nothing else in the core produces a string that begins with 0x01.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zorva {

// An error that fills an {error} argument, carried as its own description text.
struct ErrorText {
  std::string text;
};

// A system error as the user reads it: the system's message for the code, then
// " (os error <code>)".
ErrorText system_error_text(const std::error_code& error);

// The shortest decimal that reads back as the same double, never in exponent form and without a
// fraction when integral ("35", "3.5", "1000000000000000000000"); "inf", "-inf", "NaN".
std::string format_double(double value);

// One named argument, turned into its text when it is made.
struct MessageArg {
  MessageArg(std::string_view name, std::uint32_t value);
  MessageArg(std::string_view name, std::uint64_t value);
  MessageArg(std::string_view name, std::int32_t value);
  MessageArg(std::string_view name, double value);
  MessageArg(std::string_view name, std::string_view text);
  MessageArg(std::string_view name, const char* text);
  MessageArg(std::string_view name, const std::string& text);
  MessageArg(std::string_view name, const ErrorText& error);

  std::string name;
  std::string text;
};

// Builds the message string for `key` with `args`. A repeated name keeps its last value.
// Never fails.
std::string localized_message(std::string_view key, const std::vector<MessageArg>& args = {});

// The key of the page's own wording for a common file error (not found, permission denied, no
// space left, file too large, name too long, read-only file system, is a directory, too many
// links), or an empty view for any other error.
std::string_view system_error_key(const std::error_code& error);

// The message for `key` whose one argument, error, is the page's wording for a common file error
// (itself a message without arguments), else the system's text for `error`.
std::string system_error_message(std::string_view key, const std::error_code& error);
// The same for an errno value.
std::string system_error_message(std::string_view key, int errno_value);

}  // namespace zorva
