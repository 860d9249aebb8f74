// What every rule parse must end in, whatever the text: a Rule that keeps its invariants, or
// exactly one of the three failure messages. Anything else aborts the fuzzer.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/localized_message.h"
#include "rule/rule_parser.h"

namespace zorva {

inline void require(bool condition) {
  if (!condition) std::abort();
}

inline bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "\x01rule.floorAboveCeiling\x01{"max":"<n>","min":"<n>"}" with min above max.
inline bool is_floor_above_ceiling(std::string_view message) {
  const std::string_view head = "\x01rule.floorAboveCeiling\x01{\"max\":\"";
  const std::string_view middle = "\",\"min\":\"";
  const std::string_view tail = "\"}";
  if (!message.starts_with(head) || !message.ends_with(tail)) return false;
  message.remove_prefix(head.size());
  message.remove_suffix(tail.size());
  const std::size_t split = message.find(middle);
  if (split == std::string_view::npos) return false;
  const std::string_view max = message.substr(0, split);
  const std::string_view min = message.substr(split + middle.size());
  return is_digits(max) && is_digits(min) &&
         std::stoull(std::string(min)) > std::stoull(std::string(max));
}

inline bool is_rule_failure(const std::string& message) {
  return message == localized_message("rule.nothing") ||
         message == localized_message("rule.manySizes") || is_floor_above_ceiling(message);
}

inline void check_rule(const Rule& rule) {
  require(rule.maxKb != 0u);
  require(rule.width.has_value() == rule.height.has_value());
  if (rule.minKb && rule.maxKb) require(*rule.minKb <= *rule.maxKb);
  require(rule.minKb || rule.maxKb || rule.width || rule.dpi || rule.length || rule.format);
  for (const std::string& note : rule.notes) {
    require(note.starts_with("\x01rule.manySizes\x01") ||
            note.starts_with("\x01rule.lengthNotPixels\x01") ||
            note.starts_with("\x01rule.lengthNeedsDpi\x01") ||
            note.starts_with("\x01rule.lengthConverted\x01"));
  }
  to_json(rule).dump();  // throws, and so aborts, on text that is not valid UTF-8
}

}  // namespace zorva
