// A fresh folder per test under the system's temporary folder, removed afterwards, with helpers
// to place fixture images and files of chosen sizes in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace zorva::testing_support {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("zorva-test-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Copies a fixture from tests/fixtures/images under a new name.
  std::filesystem::path copy(const std::string& fixture, const std::string& name) const {
    const std::filesystem::path target = path_ / name;
    std::filesystem::copy_file(std::filesystem::path(ZORVA_FIXTURES) / "images" / fixture, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }

  std::filesystem::path write(const std::string& name, const std::string& content) const {
    const std::filesystem::path target = path_ / name;
    std::ofstream(target, std::ios::binary) << content;
    return target;
  }

  // A PDF (never decoded) of exactly `size` bytes, for judging sizes alone.
  std::filesystem::path pdf_of_size(const std::string& name, std::size_t size) const {
    std::string content = "%PDF-1.4\n";
    content.resize(size, ' ');
    return write(name, content);
  }

 private:
  std::filesystem::path path_;
};

// The localized message for `key` with the JSON object `arguments`, written out in full.
inline std::string message(const std::string& key, const std::string& arguments = "{}") {
  return "\x01" + key + "\x01" + arguments;
}

}  // namespace zorva::testing_support
