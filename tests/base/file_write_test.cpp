#include "base/file_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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

// A user other than the one running the tests, for files planted by "someone else".
constexpr uid_t kOtherUser = 54321;

// The permission bits of the file at `path` itself, not of what a link there leads to.
fs::perms mode_of(const std::string& path) { return fs::symlink_status(path).permissions(); }

// A replaced file of the user's own keeps its mode: a private one stays private.
TEST(ReplaceFileAtomically, KeepsTheModeOfTheUsersOwnFile) {
  TempFolder temp;
  temp.write("private.csv", "old");
  fs::permissions(temp.path("private.csv"), fs::perms(0600));
  ASSERT_FALSE(replace_file_atomically(temp.path("private.csv"), "new"));
  EXPECT_EQ(mode_of(temp.path("private.csv")), fs::perms(0600));
  ASSERT_FALSE(replace_file_atomically(temp.path("private.csv"), "given", fs::perms(0640)));
  EXPECT_EQ(mode_of(temp.path("private.csv")), fs::perms(0640));
}

// Another user's file does not lend its mode to the user's new file, which gets 0666 less the
// umask: a 0777 file replaced would otherwise stay open to its old owner.
TEST(ReplaceFileAtomically, AnotherUsersFileLendsItsModeToNone) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  TempFolder temp;
  temp.write("mode.csv", "theirs");
  fs::permissions(temp.path("mode.csv"), fs::perms(0777));
  ASSERT_EQ(::chown(temp.path("mode.csv").c_str(), kOtherUser, kOtherUser), 0);
  const mode_t umask_before = ::umask(022);
  const std::error_code error = replace_file_atomically(temp.path("mode.csv"), "mine");
  ::umask(umask_before);
  ASSERT_FALSE(error);
  struct stat replaced {};
  ASSERT_EQ(::lstat(temp.path("mode.csv").c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0644u);
  EXPECT_EQ(replaced.st_uid, ::geteuid());
  EXPECT_EQ(TempFolder::read(temp.path("mode.csv")), "mine");
}

// The program's own files (settings.json) may be kept as links into a folder of the user's: the
// file a link leads to is replaced, in its own folder, keeping its mode, however many links lead
// there; a link to nothing creates the file it names.
TEST(ReplaceLinkedFileAtomically, WritesThroughLinks) {
  TempFolder temp;
  fs::create_directories(temp.root() / "real");
  temp.write("real/settings.json", "old");
  fs::permissions(temp.path("real/settings.json"), fs::perms(0600));
  fs::create_symlink("real/settings.json", temp.path("second"));
  fs::create_symlink(temp.path("second"), temp.path("first"));  // absolute
  fs::create_symlink("real/new.json", temp.path("dangling"));

  ASSERT_FALSE(replace_linked_file_atomically(temp.path("first"), "new"));
  EXPECT_EQ(TempFolder::read(temp.path("real/settings.json")), "new");
  EXPECT_EQ(mode_of(temp.path("real/settings.json")), fs::perms(0600));
  EXPECT_TRUE(fs::is_symlink(temp.path("first")));
  EXPECT_TRUE(fs::is_symlink(temp.path("second")));

  ASSERT_FALSE(replace_linked_file_atomically(temp.path("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(temp.path("dangling")));
  EXPECT_EQ(TempFolder::read(temp.path("real/new.json")), "made");
  EXPECT_EQ(names_in(temp.root() / "real"), (std::set<std::string>{"new.json", "settings.json"}));

  fs::create_symlink("loop", temp.path("loop"));
  EXPECT_EQ(replace_linked_file_atomically(temp.path("loop"), "x"),
            std::error_code(ELOOP, std::system_category()));
  EXPECT_TRUE(fs::is_symlink(temp.path("loop")));
}

// The link is followed by the system, so its protection holds: in a sticky folder that everyone
// may write, a link of another user is not followed (fs.protected_symlinks).
TEST(ReplaceLinkedFileAtomically, TheSystemsProtectionOfSharedFoldersHolds) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  if (TempFolder::read("/proc/sys/fs/protected_symlinks") != "1\n")
    GTEST_SKIP() << "the system does not protect links in shared folders here";
  TempFolder temp;
  fs::create_directories(temp.root() / "shared");
  fs::permissions(temp.root() / "shared", fs::perms(01777));
  temp.write("own.json", "the user's own");
  fs::create_symlink(temp.path("own.json"), temp.path("shared/settings.json"));
  ASSERT_EQ(::lchown(temp.path("shared/settings.json").c_str(), kOtherUser, kOtherUser), 0);

  EXPECT_EQ(replace_linked_file_atomically(temp.path("shared/settings.json"), "x"),
            std::error_code(EACCES, std::system_category()));
  EXPECT_EQ(TempFolder::read(temp.path("own.json")), "the user's own");
  EXPECT_TRUE(fs::is_symlink(temp.path("shared/settings.json")));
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

// A writer whose process id means nothing here (another pid namespace, another computer sharing
// the folder) still holds the lock on its file: the file stays until it lets go.
TEST(RemoveAbandonedTemporaries, AFileItsWriterStillHoldsStays) {
  TempFolder temp;
  const std::string name = "a.jpg.tmp-" + std::to_string(ended_process()) + "-0";
  temp.write(name, "being written");
  const auto output = [](std::string_view final_name) { return final_name.ends_with(".jpg"); };
  const int writer = ::open(temp.path(name).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);

  remove_abandoned_temporaries(temp.root(), output);
  EXPECT_TRUE(fs::exists(temp.path(name)));
  ::close(writer);
  remove_abandoned_temporaries(temp.root(), output);
  EXPECT_FALSE(fs::exists(temp.path(name)));
}

// In a folder a group shares without the sticky bit, another user's file that carries a name
// like ours, of a writer long gone, is theirs to remove, not ours.
TEST(RemoveAbandonedTemporaries, AnotherUsersFileStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  TempFolder temp;
  fs::permissions(temp.root(), fs::perms(0775));
  const std::string dead = std::to_string(ended_process());
  temp.write("Holiday.jpg.tmp-" + dead + "-0", "theirs");
  ASSERT_EQ(::chown(temp.path("Holiday.jpg.tmp-" + dead + "-0").c_str(), kOtherUser, kOtherUser),
            0);
  temp.write("Mine.jpg.tmp-" + dead + "-1", "ours");

  remove_abandoned_temporaries(temp.root(), [](std::string_view) { return true; });
  EXPECT_EQ(names_in(temp.root()), std::set<std::string>{"Holiday.jpg.tmp-" + dead + "-0"});
}

// A crowded folder costs a bounded look: one sweep reads at most kSweepEntries entries ("." and
// ".." among them), and a later sweep takes on what is left.
TEST(RemoveAbandonedTemporaries, LooksAtABoundedNumberOfEntries) {
  TempFolder temp;
  const std::string dead = std::to_string(ended_process());
  const int beyond = 100;
  for (int n = 0; n < kSweepEntries + beyond; ++n)
    temp.write("a.jpg.tmp-" + dead + "-" + std::to_string(n), "");
  const auto any = [](std::string_view) { return true; };

  remove_abandoned_temporaries(temp.root(), any);
  const std::size_t left = names_in(temp.root()).size();
  EXPECT_GE(left, static_cast<std::size_t>(beyond));
  EXPECT_LE(left, static_cast<std::size_t>(beyond + 2));
  remove_abandoned_temporaries(temp.root(), any);
  EXPECT_TRUE(names_in(temp.root()).empty());
}

}  // namespace
}  // namespace zorva
