#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "product/product.h"

namespace zorva::platform {
namespace {

// Sets or clears one variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

 private:
  const char* name_;
  std::string old_;
};

struct FolderCase {
  const char* variable;
  const char* below_home;
  std::function<Result<std::filesystem::path>()> lookup;
};

TEST(Folders, VariableFirstThenHomeThenUnknown) {
  const FolderCase cases[] = {
      {"XDG_CONFIG_HOME", "/home/u/.config", config_folder},
      {"XDG_DATA_HOME", "/home/u/.local/share", data_folder},
      {"XDG_CACHE_HOME", "/home/u/.cache", local_folder},
  };
  ScopedEnv home("HOME", "/home/u");
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.variable);
    {
      ScopedEnv xdg(c.variable, "/tmp/xdg");
      auto folder = c.lookup();
      ASSERT_TRUE(folder);
      EXPECT_EQ(*folder, std::filesystem::path("/tmp/xdg") / product::kIdentifier);
    }
    // Unset, empty and relative values all fall back to the folder under HOME.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
      ScopedEnv xdg(c.variable, value);
      auto folder = c.lookup();
      ASSERT_TRUE(folder);
      EXPECT_EQ(*folder, std::filesystem::path(c.below_home) / product::kIdentifier);
    }
    ScopedEnv xdg(c.variable, nullptr);
    ScopedEnv no_home("HOME", nullptr);
    auto folder = c.lookup();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "unknown path");
  }
}

TEST(Folders, ReadAfreshOnEveryLookup) {
  ScopedEnv first("XDG_CONFIG_HOME", "/tmp/one");
  EXPECT_EQ(*config_folder(), std::filesystem::path("/tmp/one") / product::kIdentifier);
  ScopedEnv second("XDG_CONFIG_HOME", "/tmp/two");
  EXPECT_EQ(*config_folder(), std::filesystem::path("/tmp/two") / product::kIdentifier);
}

TEST(Platform, NotPackagedHere) { EXPECT_FALSE(runs_packaged()); }

TEST(Platform, ReadWholeFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "zorva-read-whole-file";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string bytes = std::string("a\0b", 3) + std::string(40000, 'x');
  std::ofstream(folder / "file", std::ios::binary) << bytes;

  EXPECT_EQ(*read_whole_file(folder / "file"), bytes);
  Result<std::optional<std::string>> missing = read_whole_file(folder / "missing");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  EXPECT_EQ(read_whole_file(folder).error(), "Is a directory (os error 21)");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zorva::platform
