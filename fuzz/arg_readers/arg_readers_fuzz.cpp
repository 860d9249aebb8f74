// Any bytes, read as JSON, through every argument reader: each gives a record or an error text,
// never a crash, and a failure always has its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/arguments.h"
#include "json/json.h"

namespace {

template <class T>
void check(const zorva::Result<T>& read) {
  if (!read && read.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (zorva::json::RepeatedKeys repeated :
       {zorva::json::RepeatedKeys::KeepLast, zorva::json::RepeatedKeys::Reject}) {
    zorva::Result<zorva::json::Json> parsed = zorva::json::parse_json(text, repeated);
    check(parsed);
    if (!parsed) continue;
    const zorva::json::Json& value = *parsed;
    check(zorva::read_target(value));
    check(zorva::read_options(value));
    check(zorva::read_focus(value));
    check(zorva::read_optional_focus(value));
    check(zorva::read_slot_args(value));
    check(zorva::read_batch_args(value));
    check(zorva::read_fit_value(value));
    check(zorva::read_out_format_value(value));
    check(zorva::read_cells(value));
    check(zorva::json::read_string(value));
    if (value.is_string()) {
      check(zorva::fit_by_name(value.get_ref<const std::string&>()));
      check(zorva::out_format_by_name(value.get_ref<const std::string&>()));
    }
  }
  return 0;
}
