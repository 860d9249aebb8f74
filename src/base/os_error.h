// The text of a system error as the user sees it after a prefix such as "write failed: ": the
// system's message for the code, then " (os error N)", so a report names the exact code.
#pragma once

#include <string>
#include <system_error>

namespace zorva {

inline std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

inline std::string os_error_text(const std::error_code& error) { return os_error_text(error.value()); }

}  // namespace zorva
