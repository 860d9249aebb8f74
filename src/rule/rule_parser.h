// The rule parser: reads the size rule of an upload form, pasted in English, French, Spanish or
// Arabic, into what it asks for: a size window in whole KB, a pixel size, a resolution, a
// physical size and an output format, with notes for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "rule/out_format.h"

namespace zorva {

// A physical size as read, in the unit named: "cm", "mm" or "in".
struct RuleLength {
  double width = 0;
  double height = 0;
  std::string unit;

  bool operator==(const RuleLength&) const = default;
};

struct Rule {
  std::optional<std::uint32_t> minKb;
  std::optional<std::uint32_t> maxKb;  // never 0
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;  // present exactly when width is
  std::optional<OutFormat> format;
  std::vector<std::string> notes;  // localized messages, in the order added
  std::optional<std::uint32_t> dpi;
  std::optional<RuleLength> length;

  bool operator==(const Rule&) const = default;
};

// The Rule a text asks for, or a failure holding one localized message: rule.nothing,
// rule.manySizes or rule.floorAboveCeiling. Any text gives one of the two.
Result<Rule> parse_rule_text(std::string_view text);

// The JSON forms, each written from a field table with every key present and absent values null.
// A format or a fit is its name.
nlohmann::ordered_json to_json(OutFormat format);
nlohmann::ordered_json to_json(Fit fit);
// {"width","height","unit"}; a number that is not finite is null.
nlohmann::ordered_json to_json(const RuleLength& length);
// {"minKb","maxKb","width","height","format","notes","dpi","length"}.
nlohmann::ordered_json to_json(const Rule& rule);

}  // namespace zorva
