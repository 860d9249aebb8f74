// The notice parser: the part of an application form's instructions that lists several uploads,
// one per line ("Photo: JPG, 20 to 50 KB"), read into upload slots, each with its label, its
// rule and the name of the file that will be written for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "rule/rule_parser.h"

namespace zorva {

struct NoticeSlot {
  std::string label;  // as written, trimmed; empty when the line has no usable label
  Rule rule;
  std::string outputName;  // a file stem made from the label, unique in the notice, never empty

  bool operator==(const NoticeSlot&) const = default;
};

// One slot per line that holds a usable rule, in line order. When no line does, fails with the
// localized message of the first line whose rule failed, or with the empty string when the text
// held no line but blank or bullet-only ones.
Result<std::vector<NoticeSlot>> parse_notice_text(std::string_view text);

// {"label","rule","outputName"}, written from a field table.
nlohmann::ordered_json to_json(const NoticeSlot& slot);

}  // namespace zorva
