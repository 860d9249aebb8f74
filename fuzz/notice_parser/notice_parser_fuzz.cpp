/*
 * Arbitrary bytes are parsed as notice text. A failure must carry an empty error or a rule
 * failure. A success must give at least one slot, each with a valid rule and a unique, non-empty
 * output name that does not start or end with a hyphen.
 */
#include <cstddef>
#include <cstdint>
#include <set>

#include "notice/notice_parser.h"
#include "rule_parser/rule_outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto slots = zorva::parse_notice_text(text);
  if (!slots) {
    zorva::require(slots.error().empty() || zorva::is_rule_failure(slots.error()));
    return 0;
  }
  zorva::require(!slots->empty());
  std::set<std::string> names;
  for (const zorva::NoticeSlot& slot : *slots) {
    zorva::check_rule(slot.rule);
    zorva::require(!slot.outputName.empty() && !slot.outputName.starts_with('-') &&
                   !slot.outputName.ends_with('-'));
    zorva::require(names.insert(slot.outputName).second);
  }
  return 0;
}
