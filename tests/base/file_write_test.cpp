#include "base/file_write.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "../support/temp_folder.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(PendingFile, TakesANameOnlyWhenNothingStandsThere) {
  TempFolder temp;
  temp.write("photo-zorva.jpg", "older output");
  PendingFile file;
  ASSERT_FALSE(file.create(temp.path("photo-zorva.jpg")));
  ASSERT_FALSE(file.write("new output"));
  // Until it is published the file is seen under no name.
  EXPECT_EQ(names_in(temp.root()), std::set<std::string>{"photo-zorva.jpg"});

  EXPECT_EQ(file.publish_new(temp.path("photo-zorva.jpg")), std::errc::file_exists);
  EXPECT_EQ(TempFolder::read(temp.path("photo-zorva.jpg")), "older output");
  ASSERT_FALSE(file.publish_new(temp.path("photo-zorva-2.jpg")));
  EXPECT_EQ(TempFolder::read(temp.path("photo-zorva-2.jpg")), "new output");
  EXPECT_EQ(names_in(temp.root()), (std::set<std::string>{"photo-zorva.jpg", "photo-zorva-2.jpg"}));
}

TEST(PendingFile, LeavesNothingWhenNeverPublished) {
  TempFolder temp;
  {
    PendingFile file;
    ASSERT_FALSE(file.create(temp.path("record.csv")));
    ASSERT_FALSE(file.write("a,b\r\n"));
  }
  EXPECT_TRUE(names_in(temp.root()).empty());
}

TEST(ReplaceFileAtomically, ReplacesTheWholeFileAndLeavesNoOtherName) {
  TempFolder temp;
  temp.write("settings.json", std::string(5000, 'o'));
  ASSERT_FALSE(replace_file_atomically(temp.path("settings.json"), "{}"));
  EXPECT_EQ(TempFolder::read(temp.path("settings.json")), "{}");
  EXPECT_EQ(names_in(temp.root()), std::set<std::string>{"settings.json"});
}

// Every file replaced whole (settings, a saved record) keeps its mode, and a link to it stays a
// link, however many links lead there; a link to nothing creates the file it names.
TEST(ReplaceFileAtomically, KeepsTheModeAndWritesThroughLinks) {
  TempFolder temp;
  fs::create_directories(temp.root() / "real");
  temp.write("real/record.csv", "old");
  fs::permissions(temp.path("real/record.csv"), fs::perms(0600));
  fs::create_symlink("real/record.csv", temp.path("second"));
  fs::create_symlink(temp.path("second"), temp.path("first"));  // absolute
  fs::create_symlink("real/new.csv", temp.path("dangling"));

  ASSERT_FALSE(replace_file_atomically(temp.path("first"), "new"));
  EXPECT_EQ(TempFolder::read(temp.path("real/record.csv")), "new");
  EXPECT_EQ(fs::status(temp.path("real/record.csv")).permissions(), fs::perms(0600));
  EXPECT_TRUE(fs::is_symlink(temp.path("first")));
  EXPECT_TRUE(fs::is_symlink(temp.path("second")));

  ASSERT_FALSE(replace_file_atomically(temp.path("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(temp.path("dangling")));
  EXPECT_EQ(TempFolder::read(temp.path("real/new.csv")), "made");
  EXPECT_EQ(names_in(temp.root() / "real"), (std::set<std::string>{"new.csv", "record.csv"}));

  ASSERT_FALSE(replace_file_atomically(temp.path("real/record.csv"), "given", fs::perms(0640)));
  EXPECT_EQ(fs::status(temp.path("real/record.csv")).permissions(), fs::perms(0640));

  fs::create_symlink("loop", temp.path("loop"));
  EXPECT_EQ(replace_file_atomically(temp.path("loop"), "x"),
            std::error_code(ELOOP, std::system_category()));
  EXPECT_TRUE(fs::is_symlink(temp.path("loop")));
}

TEST(IsTemporaryName, OnlyTheNamesPendingFilesGive) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"settings.json.tmp-1234-0", true},
      {"settings.json.tmp-1-99", true},
      {"settings.json", false},
      {"settings.json.tmp-", false},
      {"settings.json.tmp-12", false},
      {"settings.json.tmp-12-", false},
      {"settings.json.tmp--3", false},
      {"settings.json.tmp-a-1", false},
      {"settings.json.tmp-1-2.bak", false},
      {"other.json.tmp-1-2", false},
      {"xsettings.json.tmp-1-2", false},
      // Numbers exactly as a writer gives them: no sign, no leading zero, no process 0.
      {"settings.json.tmp-01-2", false},
      {"settings.json.tmp-1-02", false},
      {"settings.json.tmp-+1-2", false},
      {"settings.json.tmp-0-2", false},
      {"settings.json.tmp-99999999999999999999-2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_temporary_name(c.name, "settings.json"), c.temporary) << c.name;
  }
}

// The id of a process that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(RemoveAbandonedTemporaries, OnlyOursWhoseWriterHasEnded) {
  TempFolder temp;
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  const std::string init = "1";  // always running, whoever runs the test
  const auto output = [](std::string_view name) { return name.ends_with(".jpg"); };
  const std::set<std::string> removed = {"a.jpg.tmp-" + dead + "-0", "b c.jpg.tmp-" + dead + "-17"};
  const std::set<std::string> kept = {"a.jpg.tmp-" + alive + "-1",
                                      "a.jpg.tmp-" + init + "-2",
                                      "a.png.tmp-" + dead + "-3",
                                      "a.jpg.tmp-0" + dead + "-4",
                                      "a.jpg.tmp-" + dead + "-",
                                      "a.jpg.tmp-" + dead + "-5.bak",
                                      "a.jpg.tmp-" + dead + "-x",
                                      "a.jpg",
                                      "notes.txt"};
  for (const std::string& name : removed) temp.write(name, "partial");
  for (const std::string& name : kept) temp.write(name, "keep");
  // Only files: a folder or a link that merely carries such a name stays.
  fs::create_directory(temp.path("d.jpg.tmp-" + dead + "-6"));
  fs::create_symlink(temp.path("a.jpg"), temp.path("l.jpg.tmp-" + dead + "-7"));

  remove_abandoned_temporaries(temp.root(), output);

  std::set<std::string> expected = kept;
  expected.insert({"d.jpg.tmp-" + dead + "-6", "l.jpg.tmp-" + dead + "-7"});
  EXPECT_EQ(names_in(temp.root()), expected);
  // A folder that does not exist is no error.
  remove_abandoned_temporaries(temp.path("missing"), output);
}

}  // namespace
}  // namespace zorva
