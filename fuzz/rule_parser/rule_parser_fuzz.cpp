/*
 * Arbitrary bytes are parsed as rule text. The result must either pass check_rule or fail with an
 * accepted rule failure message.
 */
#include <cstddef>
#include <cstdint>

#include "rule_parser/rule_outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zorva::Result<zorva::Rule> rule = zorva::parse_rule_text(text);
  if (rule) {
    zorva::check_rule(*rule);
  } else {
    zorva::require(zorva::is_rule_failure(rule.error()));
  }
  return 0;
}
