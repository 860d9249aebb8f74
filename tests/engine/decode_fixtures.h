// Helpers of the decoding, check and folder-check tests: fixture images copied into a temporary
// folder under a chosen name, files of a chosen content or size, localized messages written out.
#pragma once

#include <filesystem>
#include <string>

#include "../support/temp_folder.h"

namespace zorva::testing_support {

// Copies a fixture from tests/fixtures/images under a new name.
inline std::filesystem::path copy_fixture(const TempFolder& folder, const std::string& fixture,
                                          const std::string& name) {
  const std::filesystem::path target = folder.root() / name;
  std::filesystem::copy_file(std::filesystem::path(ZORVA_FIXTURES) / "images" / fixture, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

inline std::filesystem::path write_file(const TempFolder& folder, const std::string& name,
                                        const std::string& content) {
  folder.write(name, content);
  return folder.root() / name;
}

// A PDF (never decoded) of exactly `size` bytes, for judging sizes alone.
inline std::filesystem::path pdf_of_size(const TempFolder& folder, const std::string& name,
                                         std::size_t size) {
  std::string content = "%PDF-1.4\n";
  content.resize(size, ' ');
  return write_file(folder, name, content);
}

// The localized message for `key` with the JSON object `arguments`, written out in full.
inline std::string message(const std::string& key, const std::string& arguments = "{}") {
  return "\x01" + key + "\x01" + arguments;
}

}  // namespace zorva::testing_support
