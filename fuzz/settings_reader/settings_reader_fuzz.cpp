// Any bytes as settings.json: reading never crashes, and a record that reads is written in a form
// that reads back as the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<nlohmann::json> value = zorva::parse_json_file(text);
  if (!value) return 0;
  zorva::Result<zorva::Settings> settings = zorva::read_settings(*value);
  if (!settings) return 0;
  zorva::Result<std::string> written = zorva::settings_file_text(*settings);
  if (!written) std::abort();
  std::optional<nlohmann::json> again = zorva::parse_json_file(*written);
  if (!again) std::abort();
  zorva::Result<zorva::Settings> reread = zorva::read_settings(*again);
  if (!reread || !(*reread == *settings)) std::abort();
  return 0;
}
