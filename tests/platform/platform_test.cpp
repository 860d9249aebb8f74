/*
 * Tests the platform layer: config, data and cache folders taken from XDG variables or HOME, the
 * packaged flag, and read_whole_file. ScopedEnv changes one environment variable for a scope and
 * restores it, so nested objects unwind in reverse order. read_whole_file gives a successful
 * result in three shapes: bytes, marked refused, or empty for a missing file. A path the system
 * cannot open as a file fails with the system's error text and errno.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "../support/temp_folder.h"
#include "product/product.h"

namespace zorva::platform {
namespace {

// Sets or clears one variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  // The old value is saved before the change; a null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // An old value of "" cannot be told apart from unset, so both come back unset.
  ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::string old_;
};

// One folder kind: its XDG variable, the path expected under HOME=/home/u, and the lookup under
// test.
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
      // The inner block restores the variable before the fallback cases below set it again.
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
    // With both the variable and HOME unset, there is nothing to build a path from.
    ScopedEnv xdg(c.variable, nullptr);
    ScopedEnv no_home("HOME", nullptr);
    auto folder = c.lookup();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "unknown path");
  }
}

// The second value is seen, so lookups are not cached.
TEST(Folders, ReadAfreshOnEveryLookup) {
  ScopedEnv first("XDG_CONFIG_HOME", "/tmp/one");
  EXPECT_EQ(*config_folder(), std::filesystem::path("/tmp/one") / product::kIdentifier);
  ScopedEnv second("XDG_CONFIG_HOME", "/tmp/two");
  EXPECT_EQ(*config_folder(), std::filesystem::path("/tmp/two") / product::kIdentifier);
}

TEST(Platform, NotPackagedHere) { EXPECT_FALSE(runs_packaged()); }

TEST(ReadWholeFile, RegularFilesUpToTheLimit) {
  TempFolder temp;
  // The NUL byte shows the read is binary; the file is 40003 bytes, exactly the limit given below.
  const std::string bytes = std::string("a\0b", 3) + std::string(40000, 'x');
  temp.write("file", bytes);
  ::chmod(temp.path("file").c_str(), 0640);
  ::symlink("file", temp.path("link").c_str());

  for (const char* name : {"file", "link"}) {
    SCOPED_TRACE(name);
    // A symbolic link yields the target's bytes and permission bits.
    Result<WholeFile> read = read_whole_file(temp.path(name), bytes.size());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->bytes, bytes);
    EXPECT_FALSE(read->refused);
    EXPECT_EQ(read->mode, std::filesystem::perms(0640));
  }
  // One byte under the size refuses the file and returns no bytes, so a file exactly at the limit
  // is read.
  Result<WholeFile> over = read_whole_file(temp.path("file"), bytes.size() - 1);
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->refused);
  EXPECT_FALSE(over->bytes);

  // A missing file is not an error, only an absent result.
  Result<WholeFile> missing = read_whole_file(temp.path("missing"), 100);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->bytes);
  EXPECT_FALSE(missing->refused);
}

// None of these is read, and none of them keeps the caller waiting: a FIFO without a writer
// would block a plain open for good, and the devices never end.
TEST(ReadWholeFile, FifosAndDevicesAreRefusedAtOnce) {
  TempFolder temp;
  ASSERT_EQ(::mkfifo(temp.path("fifo").c_str(), 0600), 0);
  ::symlink("/dev/zero", temp.path("zero").c_str());
  for (const std::string& path : {temp.path("fifo"), temp.path("zero"), std::string("/dev/urandom"),
                                  std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    // The one-second check stands in for "does not block" on the FIFO and the endless devices.
    Result<WholeFile> read = read_whole_file(path, 1 << 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->refused);
    EXPECT_FALSE(read->bytes);
  }
}

TEST(ReadWholeFile, AFolderOrAPathThatCannotBeFollowedFailsWithTheSystemsText) {
  TempFolder temp;
  temp.write("file", "{}");
  // The message is the system's error text followed by "(os error N)" with the errno value.
  EXPECT_EQ(read_whole_file(temp.root(), 100).error(), "Is a directory (os error 21)");
  ::symlink("loop", temp.path("loop").c_str());
  EXPECT_EQ(read_whole_file(temp.path("file/below"), 100).error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_whole_file(temp.path("loop"), 100).error(),
            "Too many levels of symbolic links (os error 40)");
}

}  // namespace
}  // namespace zorva::platform
