// A throw-away home for one test: HOME and the XDG folder variables point into a fresh temporary
// folder for the life of the object, so no test reads or writes the real user's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "product/product.h"

namespace zorva::testing {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorva-home-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    set("HOME", root_.string());
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("XDG_DATA_HOME", (root_ / "data").string());
    set("XDG_CACHE_HOME", (root_ / "cache").string());
  }
  ~TempHome() {
    for (const auto& [name, old] : saved_)
      old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str());
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // Sets (or with no value, removes) one variable until the end of the test.
  void set(const std::string& name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path config() const { return root_ / "config" / product::kIdentifier; }
  std::filesystem::path data() const { return root_ / "data" / product::kIdentifier; }
  std::filesystem::path settings_file() const { return config() / "settings.json"; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes, or nothing when it does not exist.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace zorva::testing
