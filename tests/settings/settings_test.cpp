/*
 * Checks where settings live and how settings.json is read, written and merged. Reading accepts a
 * JSON object or a positional array within a size and depth limit, rejects repeated keys, wrong
 * types and extra text, and gives the defaults for anything it refuses, including FIFOs, devices
 * and folders. Writing produces a fixed pretty-printed text, keeps the old file whole on failure,
 * moves an unreadable file aside as settings.json.unreadable, keeps the file's mode and writes
 * through a symbolic link. rewrite_settings_file runs read, change and write under a lock, so
 * concurrent cycles lose nothing, and remove_stale_settings_temporaries clears only writers'
 * temporary files.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "../support/file_size_limit.h"
#include "../support/temp_home.h"

namespace zorva {
namespace {

using testing::FileSizeLimit;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Builds a default record with only the upload sets given.
Settings with_sets(std::vector<UploadSet> sets) {
  Settings settings;
  settings.uploadSets = std::move(sets);
  return settings;
}

TEST(ResolveFolders, JoinTheIdentifierToTheXdgFolders) {
  TempHome home;
  EXPECT_EQ(*resolve_config_dir(), home.config());
  EXPECT_EQ(*resolve_app_dir(), home.data());
  home.set("XDG_DATA_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  // With neither XDG_DATA_HOME nor HOME set there is no folder to join the identifier to, so
  // resolving fails with this message.
  EXPECT_EQ(resolve_app_dir().error(), "no data folder: unknown path");
}

TEST(ReadStoredSettings, WhatStartUpReads) {
  TempHome home;
  // No file at all gives the defaults.
  EXPECT_EQ(read_stored_settings(), Settings{});
  write_file(home.settings_file(), "{not json");
  EXPECT_EQ(read_stored_settings(), Settings{});
  // A file that cannot be parsed gives the defaults and is left byte for byte as it was.
  EXPECT_EQ(read_file(home.settings_file()), "{not json") << "reading changes nothing";
  write_file(home.settings_file(), R"({"outDirBookmark":"QUJ"})");
  EXPECT_EQ(read_stored_settings().outDirBookmark, "QUJ");
  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  // With no config folder to be found, reading gives the defaults rather than an error.
  EXPECT_EQ(read_stored_settings(), Settings{});
}

struct FileCase {
  const char* name;
  std::string text;
  std::optional<Settings> expected;  // nothing: the file is unreadable and gives the defaults
};

TEST(LoadSettingsFile, ReadingRules) {
  Settings two_fields;
  two_fields.useSourceFolder = false;
  two_fields.lastOutDir = "/srv/out";
  Settings full;
  full.useSourceFolder = false;
  full.lastOutDir = "/o";
  full.presetId = "passport";
  full.outDirBookmark = "QUJD";
  full.language = "fr";
  full.uploadSets = {{"Visa", "photo 20-50 KB", {"a.jpg", "b.jpg"}}, {"x", "", {}}};
  Settings language_only;
  language_only.language = "ar";

  // Each text is written as settings.json in turn; a case with no expected record must give the
  // defaults.
  const FileCase cases[] = {
      {"array of two", R"([false, "/srv/out"])", two_fields},
      {"full object",
       R"({"useSourceFolder":false,"lastOutDir":"/o","presetId":"passport","outDirBookmark":"QUJD",)"
       R"("language":"fr","uploadSets":[{"name":"Visa","notice":"photo 20-50 KB",)"
       R"("outputNames":["a.jpg","b.jpg"]},["x"]]})",
       full},
      {"extra members of any kind", R"({"language":"ar","zoom":{"a":[1,{"b":null}]},"w":[1,2]})",
       language_only},
      {"extra member named twice", R"({"zoom":1,"language":"ar","zoom":{"a":1}})", language_only},
      {"repeated key inside an extra member", R"({"zoom":{"a":1,"a":2},"language":"ar"})",
       language_only},
      {"white space around", " \t\r\n{\"language\":\"ar\"}\n\r\t ", language_only},
      {"empty object", "{}", Settings{}},
      {"empty array", "[]", Settings{}},
      {"repeated key", R"({"useSourceFolder":true,"useSourceFolder":false})", std::nullopt},
      {"repeated key, first null", R"({"language":null,"language":"fr"})", std::nullopt},
      {"repeated key inside an upload set", R"({"uploadSets":[{"name":"a","name":"b"}]})",
       std::nullopt},
      {"useSourceFolder null", R"({"useSourceFolder":null})", std::nullopt},
      {"uploadSets null", R"({"uploadSets":null})", std::nullopt},
      {"upload set name a number", R"({"uploadSets":[{"name":"ok"},{"name":5}]})", std::nullopt},
      {"upload set name null", R"({"uploadSets":[{"name":null}]})", std::nullopt},
      {"output name not a string", R"({"uploadSets":[{"outputNames":["a",1]}]})", std::nullopt},
      {"upload set of four elements", R"({"uploadSets":[["a","b",[],"d"]]})", std::nullopt},
      {"language a number", R"({"language":7})", std::nullopt},
      {"seven elements", R"([true,null,null,null,null,[],null])", std::nullopt},
      {"a string", R"("settings")", std::nullopt},
      {"a number", "5", std::nullopt},
      {"null", "null", std::nullopt},
      {"empty file", "", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"language\":\"ar\"}", std::nullopt},
      {"text after the value", "{\"language\":\"ar\"}x", std::nullopt},
      {"second value", "{} {}", std::nullopt},
      {"NUL byte after the value", std::string("{\"language\":\"ar\"}\0x", 19), std::nullopt},
      {"not UTF-8 in a string", "{\"language\":\"a\xFF\"}", std::nullopt},
      {"not JSON", "useSourceFolder = false", std::nullopt},
  };
  TempHome home;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(home.settings_file(), c.text);
    // The expected record, or the defaults when the case expects the file to be refused.
    EXPECT_EQ(load_settings_file(home.config()), c.expected.value_or(Settings{}));
  }
}

// settings.json is read only when it is a regular file of at most kLargestJsonFile bytes, nested
// at most 256 levels deep; anything else gives the defaults at once, and reading changes nothing.
TEST(LoadSettingsFile, OnlyARegularFileWithinTheLimitsIsRead) {
  TempHome home;
  Settings arabic;
  arabic.language = "ar";
  const std::string value = R"({"language":"ar"})";
  // For example nested(3) is {"language":"ar","x":[[]]}: the object and two arrays, three levels;
  // nested(256) is the deepest still read.
  const auto nested = [](std::size_t depth) {  // the record's own object is the first level
    return R"({"language":"ar","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  const FileCase cases[] = {
      {"just under the size limit", value + std::string(kLargestJsonFile - value.size() - 1, ' '),
       arabic},
      {"at the size limit", value + std::string(kLargestJsonFile - value.size(), ' '), arabic},
      {"over the size limit", value + std::string(kLargestJsonFile - value.size() + 1, ' '),
       std::nullopt},
      {"nested 255 levels", nested(255), arabic},
      {"nested 256 levels", nested(256), arabic},
      {"nested 257 levels", nested(257), std::nullopt},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(home.settings_file(), c.text);
    EXPECT_EQ(load_settings_file(home.config()), c.expected.value_or(Settings{}));
  }

  // A FIFO without a writer would keep a plain open waiting for good; the devices never end.
  std::filesystem::remove(home.settings_file());
  ASSERT_EQ(::mkfifo(home.settings_file().c_str(), 0600), 0);
  const std::filesystem::path special[] = {"/dev/zero", "/dev/urandom", "/dev/null"};
  // Round 0 reads the FIFO made above; rounds 1 to 3 replace settings.json with a link to each
  // device, so the loop runs four times.
  for (std::size_t i = 0; i <= std::size(special); ++i) {
    if (i > 0) {
      std::filesystem::remove(home.settings_file());
      std::filesystem::create_symlink(special[i - 1], home.settings_file());
    }
    SCOPED_TRACE(i == 0 ? "a FIFO" : special[i - 1].string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(load_settings_file(home.config()), Settings{});
    // Each must be refused within a second, which a read that waits on the FIFO or reads a device
    // to its end would not meet.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

// The value argument of save_settings arrives parsed; a partial object is a whole record.
TEST(ReadSettings, ArgumentValues) {
  using nlohmann::json;
  Settings partial;
  partial.useSourceFolder = false;
  // Fields missing from the object keep their defaults.
  EXPECT_EQ(*read_settings(json::parse(R"({"useSourceFolder":false})")), partial);
  // A value of the wrong JSON type fails with a message naming the type found and the struct
  // expected.
  EXPECT_EQ(read_settings(json::parse(R"("settings")")).error(),
            R"(invalid type: string "settings", expected struct Settings)");
  EXPECT_EQ(read_settings(json::parse("5")).error(),
            "invalid type: integer `5`, expected struct Settings");
  // Seven array elements are too many here too, as in the file.
  EXPECT_FALSE(read_settings(json::parse("[true,null,null,null,null,[],null]")));
}

TEST(LoadSettingsFile, FolderInPlaceOfTheFileGivesTheDefaults) {
  TempHome home;
  // A folder in place of the file cannot be read as text and gives the defaults.
  std::filesystem::create_directories(home.settings_file());
  EXPECT_EQ(load_settings_file(home.config()), Settings{});
}

TEST(SettingsFileText, DefaultRecordIsEightLinesWithoutFinalNewline) {
  // Six fields in a fixed order, two-space indent, null for each empty optional and [] for no
  // sets.
  EXPECT_EQ(*settings_file_text(Settings{}),
            "{\n"
            "  \"useSourceFolder\": true,\n"
            "  \"lastOutDir\": null,\n"
            "  \"presetId\": null,\n"
            "  \"outDirBookmark\": null,\n"
            "  \"language\": null,\n"
            "  \"uploadSets\": []\n"
            "}");
}

TEST(SettingsFileText, NestedListsAndEscapes) {
  Settings settings;
  settings.useSourceFolder = false;
  settings.lastOutDir = "C:/out \"q\" \\ caf\xC3\xA9";
  settings.language = "\n\r\t\b\f\x01\x1F";
  settings.uploadSets = {{"Visa", "line1\nline2", {"a.jpg", "b/c.jpg"}}, {"x", "", {}}};
  // Sets and their output names are nested one more indent level each; an empty list stays [] on
  // one line.
  EXPECT_EQ(*settings_file_text(settings),
            "{\n"
            "  \"useSourceFolder\": false,\n"
            "  \"lastOutDir\": \"C:/out \\\"q\\\" \\\\ caf\xC3\xA9\",\n"
            "  \"presetId\": null,\n"
            "  \"outDirBookmark\": null,\n"
            "  \"language\": \"\\n\\r\\t\\b\\f\\u0001\\u001f\",\n"
            "  \"uploadSets\": [\n"
            "    {\n"
            "      \"name\": \"Visa\",\n"
            "      \"notice\": \"line1\\nline2\",\n"
            "      \"outputNames\": [\n"
            "        \"a.jpg\",\n"
            "        \"b/c.jpg\"\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"x\",\n"
            "      \"notice\": \"\",\n"
            "      \"outputNames\": []\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(SaveSettingsFile, WritesWhatTheReaderGivesBack) {
  TempHome home;
  // The first notice ends in U+2028, which must survive the write and read back as the same bytes.
  Settings settings = with_sets({{"b", "n\xE2\x80\xA8", {"x"}}, {"a", "", {}}});
  settings.presetId = "p";
  ASSERT_TRUE(save_settings_file(home.config(), settings));
  EXPECT_EQ(read_file(home.settings_file()), *settings_file_text(settings));
  EXPECT_EQ(load_settings_file(home.config()), settings);
  // Nothing was there to set aside, so no .unreadable copy appears.
  EXPECT_FALSE(std::filesystem::exists(home.config() / "settings.json.unreadable"));
}

TEST(SaveSettingsFile, ExtraMembersAreGoneAfterTheNextWrite) {
  TempHome home;
  write_file(home.settings_file(), R"({"language":"es","extra":{"deep":[1]}})");
  // The identity change leaves the record as read, so any difference in the file comes from
  // writing alone.
  ASSERT_TRUE(
      rewrite_settings_file(home.config(), [](Settings s) -> Result<Settings> { return s; }));
  Settings expected;
  expected.language = "es";
  // The unknown "extra" member is not carried into the new text.
  EXPECT_EQ(read_file(home.settings_file()), *settings_file_text(expected));
}

TEST(SaveSettingsFile, FolderThatCannotBeCreated) {
  TempHome home;
  // A plain file where a parent of the config folder belongs stops the folder being made.
  write_file(home.root() / "config", "a file where the folder should be");
  Result<void> saved = save_settings_file(home.config(), Settings{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("settings folder: ")) << saved.error();
  EXPECT_TRUE(saved.error().ends_with("(os error 20)")) << saved.error();
}

TEST(SaveSettingsFile, TextThatIsNotUtf8CannotBeEncodedAndNothingIsWritten) {
  TempHome home;
  write_file(home.settings_file(), R"({"language":"fr"})");
  Settings broken;
  // 0xFF is not valid UTF-8, so the record cannot be encoded as JSON text.
  broken.presetId = "bad \xFF byte";
  Result<void> saved = save_settings_file(home.config(), broken);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("settings encode: ")) << saved.error();
  // The failure comes before writing, so the previous file is unchanged.
  EXPECT_EQ(read_file(home.settings_file()), R"({"language":"fr"})");
}

// A write cut short (here by a file size limit, as a full disk would) must leave the old file
// whole and readable, and leave no temporary file behind.
TEST(SaveSettingsFile, FailedWriteKeepsTheOldFile) {
  TempHome home;
  Settings old;
  old.language = "fr";
  ASSERT_TRUE(save_settings_file(home.config(), old));
  const std::optional<std::string> before = read_file(home.settings_file());

  // A notice of 4096 bytes makes the text larger than the 512-byte limit below.
  Settings bigger = with_sets({{"set", std::string(4096, 'n'), {}}});
  Result<void> written;
  {
    // The limit holds only inside this scope, so the checks after it read files normally again.
    FileSizeLimit limit(512);
    ASSERT_TRUE(limit.active());
    written = save_settings_file(home.config(), bigger);
  }

  ASSERT_FALSE(written);
  // EFBIG, errno 27, as the write returns it.
  EXPECT_EQ(written.error(), "settings write: File too large (os error 27)");
  EXPECT_EQ(read_file(home.settings_file()), before);
  EXPECT_EQ(load_settings_file(home.config()), old);
  // Only settings.json may remain in the folder; a second entry would be the temporary file of the
  // cut-short write.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.config()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST(SaveSettingsFile, UnreadableFileIsKeptAsideBeforeItIsReplaced) {
  TempHome home;
  // The trailing comma makes this hand-edited file invalid JSON.
  const std::string hand_edited = R"({"uploadSets":[{"name":"Visa","notice":"20-50 KB"}],})";
  write_file(home.settings_file(), hand_edited);
  ASSERT_TRUE(save_settings_file(home.config(), Settings{}));
  // The refused text is kept byte for byte beside the new file, so a hand edit is not lost.
  EXPECT_EQ(read_file(home.config() / "settings.json.unreadable"), hand_edited);
  EXPECT_EQ(load_settings_file(home.config()), Settings{});
}

// What the reader refuses unread is not copied (a FIFO or a device cannot be, a file too large
// will not be) but moved aside as it stands, links included, and a new settings.json written.
TEST(SaveSettingsFile, WhatTheReaderRefusesIsMovedAsideAsItStands) {
  TempHome home;
  const std::filesystem::path aside = home.config() / "settings.json.unreadable";
  Settings saved;
  saved.language = "fr";
  // Each save must succeed and leave a regular file, not the FIFO or link it replaced, with the
  // new text.
  const auto save = [&] {
    ASSERT_TRUE(save_settings_file(home.config(), saved));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(home.settings_file())));
    EXPECT_EQ(read_file(home.settings_file()), *settings_file_text(saved));
  };

  std::filesystem::create_directories(home.config());
  ASSERT_EQ(::mkfifo(home.settings_file().c_str(), 0600), 0);
  save();
  // The FIFO itself now stands under the .unreadable name.
  EXPECT_TRUE(std::filesystem::is_fifo(aside));

  std::filesystem::remove(home.settings_file());
  std::filesystem::create_symlink("/dev/zero", home.settings_file());
  save();
  // The link is moved as a link and still points at the device.
  EXPECT_EQ(std::filesystem::read_symlink(aside), "/dev/zero");

  // One byte over the limit, so the reader refuses it unread.
  const std::string large(kLargestJsonFile + 1, ' ');
  write_file(home.settings_file(), large);
  save();
  // Saving again replaced the earlier .unreadable entry with this file.
  EXPECT_EQ(read_file(aside), large);
}

// A record whose file the reader would refuse is never written, or every setting would be lost.
TEST(SaveSettingsFile, ARecordTooLargeToReadBackIsNotWritten) {
  TempHome home;
  Settings old;
  old.language = "fr";
  ASSERT_TRUE(save_settings_file(home.config(), old));
  const std::size_t default_size = settings_file_text(Settings{})->size();
  // A set's notice adds its length and one line of fixed size.
  Settings at_limit = with_sets({{"a", "", {}}});
  const std::size_t one_set = settings_file_text(at_limit)->size();
  // Filling the notice with kLargestJsonFile minus one_set bytes brings the text to exactly the
  // limit, as checked next.
  at_limit.uploadSets[0].notice = std::string(kLargestJsonFile - one_set, 'n');
  ASSERT_EQ(settings_file_text(at_limit)->size(), kLargestJsonFile);
  // A text exactly at the limit is written and read back unchanged.
  ASSERT_TRUE(save_settings_file(home.config(), at_limit));
  EXPECT_EQ(load_settings_file(home.config()), at_limit);

  Settings over = at_limit;
  over.uploadSets[0].notice += 'n';
  Result<void> written = save_settings_file(home.config(), over);
  ASSERT_FALSE(written);
  // One byte more is refused with the same error a full disk would give, and the record at the
  // limit stays.
  EXPECT_EQ(written.error(), "settings write: File too large (os error 27)");
  EXPECT_EQ(load_settings_file(home.config()), at_limit);
  EXPECT_GT(one_set, default_size);
}

mode_t mode_of(const std::filesystem::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  // Masks off the file type bits, keeping the permission, setuid, setgid and sticky bits.
  return status.st_mode & 07777;
}

// A save keeps settings.json's mode, and so does the copy of an unreadable one; a new file gets
// the usual mode, which the umask narrows.
TEST(SaveSettingsFile, KeepsTheFilesMode) {
  TempHome home;
  const std::filesystem::path aside = home.config() / "settings.json.unreadable";
  // With umask 022, a new file made with mode 0666 ends up 0644.
  const mode_t umask_before = ::umask(022);
  ASSERT_TRUE(save_settings_file(home.config(), Settings{}));
  EXPECT_EQ(mode_of(home.settings_file()), 0644u);

  // Each mode set by hand, read-only 0400 included, is kept by the next save.
  for (mode_t mode : {0600u, 0640u, 0400u}) {
    SCOPED_TRACE(mode);
    ::chmod(home.settings_file().c_str(), mode);
    ASSERT_TRUE(save_settings_file(home.config(), with_sets({{"Visa", "", {}}})));
    EXPECT_EQ(mode_of(home.settings_file()), mode);
  }

  write_file(home.settings_file(), "{not json");
  ::chmod(home.settings_file().c_str(), 0600);
  // An older .unreadable copy with its own mode is already there.
  write_file(aside, "older copy");  // an older copy's own mode plays no part
  ::chmod(aside.c_str(), 0644);
  ASSERT_TRUE(save_settings_file(home.config(), Settings{}));
  EXPECT_EQ(read_file(aside), "{not json");
  // The new .unreadable copy takes the mode of the settings.json it came from, 0600, not that of
  // the copy it replaced.
  EXPECT_EQ(mode_of(aside), 0600u);
  EXPECT_EQ(mode_of(home.settings_file()), 0600u);

  std::filesystem::remove(home.settings_file());
  ::umask(077);
  ASSERT_TRUE(save_settings_file(home.config(), Settings{}));
  EXPECT_EQ(mode_of(home.settings_file()), 0600u);
  ::umask(umask_before);
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // Names only, so the comparison below does not depend on directory order.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename());
  return names;
}

// settings.json kept as a link into another folder (a dotfiles folder) stays a link: the file
// it leads to gets the new content, in its own folder, and keeps its mode.
TEST(SaveSettingsFile, WritesThroughASymbolicLink) {
  TempHome home;
  const std::filesystem::path dotfiles = home.root() / "dotfiles";
  const std::filesystem::path target = dotfiles / "zorva.json";
  write_file(target, R"({"language":"fr"})");
  ::chmod(target.c_str(), 0600);
  std::filesystem::create_directories(home.config());
  // The relative link resolves from the config folder, two levels below the home root, to the
  // dotfiles file.
  std::filesystem::create_symlink("../../dotfiles/zorva.json", home.settings_file());

  Result<Settings> written =
      rewrite_settings_file(home.config(), [](Settings s) -> Result<Settings> {
        s.presetId = "passport";
        return s;
      });
  ASSERT_TRUE(written) << written.error();
  // The link itself is not replaced by a file.
  EXPECT_EQ(std::filesystem::read_symlink(home.settings_file()), "../../dotfiles/zorva.json");
  EXPECT_EQ(read_file(target), *settings_file_text(*written));
  // The change kept the language read through the link.
  EXPECT_EQ(written->language, "fr");
  EXPECT_EQ(mode_of(target), 0600u);
  // No temporary file was left in the dotfiles folder.
  EXPECT_EQ(names_in(dotfiles), std::set<std::string>{"zorva.json"});
  // Beside the link, the config folder holds only the lock file.
  EXPECT_EQ(names_in(home.config()),
            (std::set<std::string>{"settings.json", "settings.json.lock"}));

  // An unreadable target is kept aside beside the link, as any unreadable settings.json is.
  write_file(target, "{not json");
  ASSERT_TRUE(save_settings_file(home.config(), Settings{}));
  EXPECT_EQ(read_file(home.config() / "settings.json.unreadable"), "{not json");
  EXPECT_TRUE(std::filesystem::is_symlink(home.settings_file()));
  EXPECT_EQ(read_file(target), *settings_file_text(Settings{}));
}

// Takes the settings lock through a file of its own, as another process does; closing the
// returned descriptor lets it go.
int hold_settings_lock(const std::filesystem::path& folder) {
  // flock locks belong to an open file description, so a descriptor opened here conflicts with the
  // code's own even inside one process.
  std::filesystem::create_directories(folder);
  const int fd = ::open((folder / "settings.json.lock").c_str(), O_RDWR | O_CREAT, 0666);
  EXPECT_GE(fd, 0);
  // LOCK_EX waits until the lock is free; here nothing else holds it yet.
  EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  return fd;
}

// What writers killed part-way leave beside settings.json is removed at start; nothing else is.
TEST(StaleSettingsTemporaries, OnlyTheSettingsWritersTemporaryFilesAreRemoved) {
  TempHome home;
  std::filesystem::create_directories(home.config());
  // Writers' temporaries are the settings file or its .unreadable copy followed by ".tmp-" and two
  // numbers joined by "-".
  const char* stale[] = {"settings.json.tmp-4242-0", "settings.json.unreadable.tmp-7-31"};
  // Kept: the files themselves, other names, a temporary with one number, another file's temporary
  // and one with a suffix after the numbers.
  const char* kept[] = {"settings.json",      "settings.json.unreadable",
                        "rating.json",        "settings.json.tmp-4242",
                        "notes.json.tmp-1-2", "settings.json.tmp-1-2.txt"};
  for (const char* name : stale) write_file(home.config() / name, "{");
  for (const char* name : kept) write_file(home.config() / name, "{}");

  remove_stale_settings_temporaries(home.config());
  for (const char* name : stale)
    EXPECT_FALSE(std::filesystem::exists(home.config() / name)) << name;
  for (const char* name : kept) EXPECT_EQ(read_file(home.config() / name), "{}") << name;
}

TEST(StaleSettingsTemporaries, NothingIsCreatedWhenNothingIsStale) {
  TempHome home;
  // With no config folder the call must not make one.
  remove_stale_settings_temporaries(home.config());
  EXPECT_FALSE(std::filesystem::exists(home.config()));
  std::filesystem::create_directories(home.config());
  remove_stale_settings_temporaries(home.config());
  EXPECT_TRUE(std::filesystem::is_empty(home.config()));
}

// A writer holds the settings lock while its temporary file exists (here one in another process,
// played by a lock taken through a file of its own): its file is left alone until it is done.
TEST(StaleSettingsTemporaries, AWriterAtWorkKeepsItsFile) {
  TempHome home;
  const int writer = hold_settings_lock(home.config());
  const std::filesystem::path pending = home.config() / "settings.json.tmp-1-0";
  write_file(pending, "{");

  // The clean-up runs on another thread, since it waits for the lock the writer holds.
  std::thread start([&] { remove_stale_settings_temporaries(home.config()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // After 200 ms the clean-up is still waiting, so the file must still be there.
  EXPECT_TRUE(std::filesystem::exists(pending)) << "removed while its writer was at work";
  ::close(writer);  // the writer is gone, its file left behind
  // join returns only once the clean-up got the lock and finished.
  start.join();
  EXPECT_FALSE(std::filesystem::exists(pending));
}

// A read-change-write waits for one that another process holds, and then reads what it wrote.
TEST(RewriteSettingsFile, WaitsForAnotherWriterAndReadsItsChange) {
  TempHome home;
  const int other = hold_settings_lock(home.config());

  // Starts as a failure so an unfinished thread cannot pass the check below.
  Result<Settings> written = fail("not run");
  std::thread writer([&] {
    written = rewrite_settings_file(home.config(), [](Settings stored) -> Result<Settings> {
      stored.uploadSets.push_back({"mine", "n", {}});
      return stored;
    });
  });
  // Gives the thread time to reach the lock and wait on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The other process writes its set while it holds the lock.
  ASSERT_TRUE(save_settings_file(home.config(), with_sets({{"theirs", "n", {}}})));
  ::close(other);
  writer.join();

  ASSERT_TRUE(written) << written.error();
  // "theirs" before "mine" shows the cycle read the file only after the other write.
  EXPECT_EQ(load_settings_file(home.config()).uploadSets,
            (std::vector<UploadSet>{{"theirs", "n", {}}, {"mine", "n", {}}}));
}

TEST(MergeSettings, PageChoicesStoredSetsAndPermissionOnlyForTheSameFolder) {
  Settings stored = with_sets({{"Visa", "n", {}}});
  stored.useSourceFolder = false;
  stored.lastOutDir = "/Out";
  stored.outDirBookmark = "QUJD";
  stored.presetId = "old";
  stored.language = "fr";

  Settings page = with_sets({{"Other", "", {}}});
  page.lastOutDir = "/Out";
  page.outDirBookmark = "ZZZZ";
  page.presetId = "new";
  // From the page come useSourceFolder, lastOutDir, presetId and language, even a language that is
  // nothing; the upload sets come from the stored record.
  Settings merged = merge_settings(stored, page);
  EXPECT_TRUE(merged.useSourceFolder);
  EXPECT_EQ(merged.lastOutDir, "/Out");
  EXPECT_EQ(merged.presetId, "new");
  EXPECT_EQ(merged.language, std::nullopt);
  // The stored bookmark is kept because the page's lastOutDir equals the stored one exactly.
  EXPECT_EQ(merged.outDirBookmark, "QUJD") << "the page's own permission plays no part";
  EXPECT_EQ(merged.uploadSets, stored.uploadSets);

  // A folder differing only in case, and no folder at all, both drop the bookmark.
  for (std::optional<std::string> other :
       {std::optional<std::string>("/out"), std::optional<std::string>()}) {
    page.lastOutDir = other;
    EXPECT_EQ(merge_settings(stored, page).outDirBookmark, std::nullopt);
  }
  stored.lastOutDir.reset();
  EXPECT_EQ(merge_settings(stored, page).outDirBookmark, "QUJD") << "two nulls are equal";
}

TEST(RewriteSettingsFile, FailedChangeWritesNothing) {
  TempHome home;
  Result<Settings> changed =
      rewrite_settings_file(home.config(), [](Settings) -> Result<Settings> { return fail("no"); });
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "no");
  // Nothing is written, and no settings.json is made.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

// Each cycle adds one set to what it read; an interleaved read and write would lose sets.
TEST(RewriteSettingsFile, ConcurrentCyclesLoseNoChange) {
  TempHome home;
  constexpr int kThreads = 8;
  constexpr int kCycles = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kCycles; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        Result<Settings> written =
            rewrite_settings_file(home.config(), [&](Settings s) -> Result<Settings> {
              s.uploadSets.push_back({name, "", {}});
              return s;
            });
        EXPECT_TRUE(written) << written.error();
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // Eight threads of 25 cycles each must leave all 200 sets; one lost update would leave fewer.
  EXPECT_EQ(load_settings_file(home.config()).uploadSets.size(), std::size_t{kThreads * kCycles});
}

}  // namespace
}  // namespace zorva
