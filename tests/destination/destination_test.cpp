/*
 * Tests the output destination code: strict base64 decoding of the stored folder permission, the
 * grant that tracks whether that permission is readable, loading, merging and saving settings
 * under a temporary home, and choosing the output folder in three steps through a scripted picker.
 * A replacement global operator new can be made to fail on one thread, so that the grant's lock
 * breaks while held. TempHome provides the config paths and lets tests unset XDG_CONFIG_HOME and
 * HOME.
 */
#include "destination/destination.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <thread>

#include "../support/temp_home.h"

// Allocation can be made to fail on this thread, to break the grant's lock the one way it breaks:
// a holder that fails while holding it. (GCC cannot see that these new and delete pair up.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// thread_local, so only the test's own thread is made to fail; allocations on other threads go on
// as usual.
thread_local bool fail_allocations = false;
}
// Replaces global new for the whole test program; a size of 0 asks malloc for one byte so that a
// real pointer comes back.
void* operator new(std::size_t size) {
  if (fail_allocations) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
// The sized delete frees in the same way, matching the malloc above.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace zorva {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;
namespace fs = std::filesystem;

// The note the grant carries, and the error read_grant gives, when outDirBookmark does not decode.
const char kUnreadable[] = "the stored folder permission is not readable";

// What load_settings answers when there is no stored record: useSourceFolder true, every other
// field null, and no upload sets.
const char kDefaultCompact[] =
    R"({"useSourceFolder":true,"lastOutDir":null,"presetId":null,"outDirBookmark":null,)"
    R"("language":null,"uploadSets":[]})";

Settings with_bookmark(std::optional<std::string> bookmark) {
  Settings settings;
  settings.outDirBookmark = std::move(bookmark);
  return settings;
}

// Gives "none" when read_grant succeeds and its error text otherwise, so one string comparison
// covers both.
std::string grant_state(OutputGrant& grant) {
  Result<void> read = read_grant(grant);
  return read ? "none" : read.error();
}

TEST(DecodeFolderPermission, StrictBase64) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;  // nothing: not readable
  };
  // Each case pairs a text with its decoded bytes, or with nothing when it must be refused.
  const Case cases[] = {
      {"", ""},
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"+/+/", "\xFB\xFF\xBF"},
      {" \t\xC2\xA0QUJD\xE3\x80\x80\n", "ABC"},  // Unicode white space at both ends
      {" \xC2\xA0 ", ""},
      {"QUJ", std::nullopt},   // three characters without "="
      {"QR==", std::nullopt},  // leftover bits not zero
      {"QUJ=", std::nullopt},
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"QU=D", std::nullopt},      // misplaced "="
      {"QQ==QUJD", std::nullopt},  // padding before the last group
      {"QU JD", std::nullopt},
      {"QUJD=", std::nullopt},
      {"-_-_", std::nullopt},  // the URL alphabet is not the standard one
  };
  for (const Case& c : cases) {
    Result<std::vector<std::uint8_t>> decoded = decode_folder_permission(c.text);
    // ASSERT, so that an unexpected success or failure stops before decoded is dereferenced.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << '"' << c.text << '"';
    if (c.bytes) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

TEST(OutputGrant, MirrorsWhetherTheStoredPermissionIsReadable) {
  // Having no bookmark, or one wrapped in spaces, gives no note, because white space is trimmed
  // before decoding.
  EXPECT_FALSE(grant_from_settings(Settings{}).unreadableNote);
  EXPECT_FALSE(grant_from_settings(with_bookmark(" QUJD ")).unreadableNote);
  EXPECT_EQ(grant_from_settings(with_bookmark("QUJ")).unreadableNote, kUnreadable);

  OutputGrant grant(with_bookmark("QUJ"));
  EXPECT_EQ(grant_state(grant), kUnreadable);
  // store_grant rebuilds the grant's state from the new settings; with no bookmark, reading the
  // grant succeeds.
  store_grant(grant, with_bookmark(std::nullopt));
  EXPECT_EQ(grant_state(grant), "none");
  store_grant(grant, with_bookmark("not base64!"));
  EXPECT_EQ(grant_state(grant), kUnreadable);
}

TEST(OutputGrant, LockBrokenByAFailingHolderStaysBroken) {
  OutputGrant grant(Settings{});
  // Only the store fails to allocate; switching failure off right after lets the reads below
  // allocate normally.
  fail_allocations = true;
  EXPECT_THROW(store_grant(grant, with_bookmark("QUJD")), std::bad_alloc);
  fail_allocations = false;
  // Once a holder has thrown while holding the lock, every read gives this error, and a later
  // store_grant does not bring the grant back.
  EXPECT_EQ(grant_state(grant), "the folder permission could not be read");
  store_grant(grant, Settings{});
  EXPECT_EQ(grant_state(grant), "the folder permission could not be read");
}

TEST(SettingsWithOutDir, StoresTheFolderAndDropsThePermission) {
  Settings stored;
  stored.lastOutDir = "/old";
  stored.outDirBookmark = "QUJD";
  stored.presetId = "p";
  stored.language = "fr";
  stored.uploadSets = {{"s", "n", {}}};
  // Picking a folder turns off useSourceFolder and drops the bookmark. Preset, language and upload
  // sets are kept, and the stray byte in the path becomes U+FFFD.
  Settings changed = settings_with_out_dir(stored, "/new/caf\xFF");
  EXPECT_FALSE(changed.useSourceFolder);
  EXPECT_EQ(changed.lastOutDir, "/new/caf\xEF\xBF\xBD");
  EXPECT_EQ(changed.outDirBookmark, std::nullopt);
  EXPECT_EQ(changed.presetId, "p");
  EXPECT_EQ(changed.language, "fr");
  EXPECT_EQ(changed.uploadSets, stored.uploadSets);
}

TEST(DestinationState, AnswersTheStoredFolderWhetherOrNotItExists) {
  TempHome home;
  OutputGrant grant(Settings{});
  EXPECT_EQ(destination_state(grant), R"({"besideAllowed":true,"folder":null,"note":""})");

  // Whether the bookmark is readable or not, and even though /gone/away does not exist, the state
  // reports the stored folder with an empty note.
  for (const char* bookmark : {"QUJD", "QUJ"}) {
    write_file(home.settings_file(),
               std::string(R"({"lastOutDir":"/gone/away","outDirBookmark":")") + bookmark + "\"}");
    OutputGrant from_file(load_settings_file(home.config()));
    EXPECT_EQ(destination_state(from_file),
              R"({"besideAllowed":true,"folder":"/gone/away","note":""})");
  }

  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  // With no config folder to be found, the grant made from default settings still answers the
  // default state.
  EXPECT_EQ(destination_state(grant), R"({"besideAllowed":true,"folder":null,"note":""})");
}

TEST(LoadSettings, NoFileAnswersTheDefaultRecord) {
  TempHome home;
  EXPECT_EQ(load_settings(), kDefaultCompact);
  EXPECT_FALSE(std::filesystem::exists(home.config())) << "reading never creates the folder";
}

TEST(LoadSettings, NoConfigFolderAnswersTheDefaultRecord) {
  TempHome home;
  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  EXPECT_EQ(load_settings(), kDefaultCompact);
  Result<std::filesystem::path> folder = resolve_config_dir();
  ASSERT_FALSE(folder);
  // The error resolve_config_dir gives when neither variable is set.
  EXPECT_EQ(folder.error(), "no config folder: unknown path");
}

TEST(SaveSettings, MergesIntoTheStoredRecord) {
  TempHome home;
  Settings stored;
  stored.outDirBookmark = "QUJD";
  stored.language = "fr";
  stored.presetId = "visa";
  stored.uploadSets = {{"Kept", "n", {"o.jpg"}}};
  ASSERT_TRUE(save_settings_file(home.config(), stored));
  OutputGrant grant(stored);

  Settings page;  // what {"useSourceFolder":false} reads as
  page.useSourceFolder = false;
  page.uploadSets = {{"Ignored", "", {}}};
  Result<std::string> answer = save_settings(grant, page);
  ASSERT_TRUE(answer);
  // A successful save answers the JSON null.
  EXPECT_EQ(*answer, "null");
  // The page's fields replace the stored ones, so language and presetId become null. Upload sets
  // stay as stored and the page's are dropped. The bookmark stays because lastOutDir did not
  // change.
  Settings expected;
  expected.useSourceFolder = false;
  expected.outDirBookmark = "QUJD";  // the stored lastOutDir was null as well
  expected.uploadSets = stored.uploadSets;
  EXPECT_EQ(load_settings_file(home.config()), expected);
}

TEST(SaveSettings, ResetsTheGrantOnlyWhenThePermissionIsDropped) {
  TempHome home;
  Settings stored;
  stored.lastOutDir = "/Out";
  stored.outDirBookmark = "QUJ";  // unreadable, so the grant shows whether it was replaced
  ASSERT_TRUE(save_settings_file(home.config(), stored));
  OutputGrant grant(stored);

  Settings page;
  page.lastOutDir = "/Out";
  // The same lastOutDir keeps the stored bookmark and leaves the grant unreadable as before.
  ASSERT_TRUE(save_settings(grant, page));
  EXPECT_EQ(load_settings_file(home.config()).outDirBookmark, "QUJ");
  EXPECT_EQ(grant_state(grant), kUnreadable);

  page.lastOutDir = "/out";  // another case of the same folder is another folder
  ASSERT_TRUE(save_settings(grant, page));
  // A different folder drops the bookmark from the file and resets the grant, so reading it
  // succeeds.
  EXPECT_EQ(load_settings_file(home.config()).outDirBookmark, std::nullopt);
  EXPECT_EQ(grant_state(grant), "none");
}

TEST(SaveSettings, FailuresWriteNothingAndLeaveTheGrant) {
  TempHome home;
  OutputGrant grant(with_bookmark("QUJ"));
  // A plain file named config under the temporary home makes the save fail with a "settings
  // folder: " error.
  write_file(home.root() / "config", "not a folder");
  Result<std::string> answer = save_settings(grant, Settings{});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("settings folder: ")) << answer.error();
  // A failed save leaves the grant as it was.
  EXPECT_EQ(grant_state(grant), kUnreadable);

  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  EXPECT_EQ(save_settings(grant, Settings{}).error(), "no config folder: unknown path");
}

// A picker answered from a script: it records what it was asked and answers as told, at once, from
// another thread, or never (dropping its callback).
class ScriptedPicker : public FolderPicker {
 public:
  // Now answers inside pick_folder; Later answers from its own thread after 50 ms; Drop never
  // answers; Twice answers and then answers again with a cancel.
  enum class Mode { Now, Later, Drop, Twice };
  explicit ScriptedPicker(PickerAnswer answer, Mode mode = Mode::Now)
      : answer_(std::move(answer)), mode_(mode) {}
  // Joins the Later thread, which reads answer_ and while_open, before the picker goes away.
  ~ScriptedPicker() override {
    if (later_.joinable()) later_.join();
  }

  void pick_folder(const std::string& title, const std::optional<fs::path>& start,
                   std::function<void(PickerAnswer)> answer) override {
    ++shown;
    this->title = title;
    this->start = start;
    switch (mode_) {
      case Mode::Now:
        answer(answer_);
        break;
      case Mode::Twice:
        answer(answer_);
        answer(PickerAnswer{});
        break;
      case Mode::Later:
        // Captures the callback by value. A second Later pick while this thread is still joinable
        // would assign over a joinable std::thread, which calls std::terminate.
        later_ = std::thread([answer, this] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          if (while_open) while_open();
          answer(answer_);
        });
        break;
      case Mode::Drop:
        break;
    }
  }

  int shown = 0;
  std::string title;
  std::optional<fs::path> start;
  std::function<void()> while_open;  // runs on the picker's thread before a later answer

 private:
  PickerAnswer answer_;
  Mode mode_;
  std::thread later_;
};

// The three steps as the runtime runs them.
Result<std::string> choose_output_folder(OutputGrant& grant, FolderPicker& picker) {
  // Opening fails before any picker is shown when no config folder is found; the test further down
  // checks that shown stays 0.
  Result<PendingPick> pending = open_output_folder_picker(picker);
  if (!pending) return fail(pending.error());
  // wait_for_folder_pick blocks until the picker answers or drops its callback; finish then stores
  // a local folder, or answers null on a cancel.
  return finish_output_folder_pick(grant, wait_for_folder_pick(std::move(*pending)));
}

TEST(ChooseOutputFolder, CancelAnswersNullAndChangesNothing) {
  TempHome home;
  // An unknown field and an unreadable bookmark show that a cancel leaves the file exactly as it
  // was, byte for byte.
  const std::string text = R"({"useSourceFolder":true,"outDirBookmark":"QUJ","extra":1})";
  write_file(home.settings_file(), text);
  OutputGrant grant(load_settings_file(home.config()));
  ScriptedPicker picker(PickerAnswer{});
  EXPECT_EQ(*choose_output_folder(grant, picker), "null");
  EXPECT_EQ(picker.title, "Choose the folder your results go in");
  EXPECT_EQ(read_file(home.settings_file()), text);
  EXPECT_EQ(grant_state(grant), kUnreadable);
}

TEST(ChooseOutputFolder, PickStoresTheFolderOverAFreshRead) {
  TempHome home;
  Settings stored;
  stored.outDirBookmark = "QUJ";
  stored.presetId = "visa";
  ASSERT_TRUE(save_settings_file(home.config(), stored));
  OutputGrant grant(stored);
  // The space and quotes in the name test the JSON escaping of the answer checked below.
  const fs::path picked = home.root() / "out \"1\"";
  fs::create_directories(picked);

  ScriptedPicker picker(LocalFolder{picked}, ScriptedPicker::Mode::Later);
  // Another command changes settings.json while the picker is open; the pick keeps that change.
  picker.while_open = [&] {
    // This runs on the picker's thread between opening and answering; finish reads settings again,
    // so this change survives the pick.
    Settings changed = load_settings_file(home.config());
    changed.language = "es";
    changed.uploadSets = {{"Exam", "n", {}}};
    ASSERT_TRUE(save_settings_file(home.config(), changed));
  };
  Result<std::string> answer = choose_output_folder(grant, picker);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "\"" + home.root().string() + "/out \\\"1\\\"\"");

  Settings expected;
  expected.useSourceFolder = false;
  expected.lastOutDir = picked.string();
  expected.presetId = "visa";
  expected.language = "es";
  expected.uploadSets = {{"Exam", "n", {}}};
  // The preset is kept, language and upload sets come from the change made while the picker was
  // open, the bookmark is gone, and the grant reads as none.
  EXPECT_EQ(load_settings_file(home.config()), expected);
  EXPECT_EQ(grant_state(grant), "none");
}

TEST(ChooseOutputFolder, StartsAtTheStoredFolderOnlyWhenItIsAFolder) {
  TempHome home;
  const fs::path folder = home.root() / "results";
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, home.root() / "link");
  write_file(home.root() / "a-file", "x");

  struct Case {
    std::optional<fs::path> stored;
    std::optional<fs::path> start;
  };
  // A start folder is given only when the stored path is an existing folder, and a symlink to a
  // folder is passed on as the link path. A missing path, a file, or no stored folder gives no
  // start.
  const Case cases[] = {
      {folder, folder},
      {home.root() / "link", home.root() / "link"},
      {home.root() / "deleted", std::nullopt},
      {home.root() / "a-file", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  OutputGrant grant(Settings{});
  for (const Case& c : cases) {
    Settings stored;
    if (c.stored) stored.lastOutDir = c.stored->string();
    ASSERT_TRUE(save_settings_file(home.config(), stored));
    ScriptedPicker picker(PickerAnswer{});
    ASSERT_TRUE(choose_output_folder(grant, picker));
    EXPECT_EQ(picker.start, c.start) << (c.stored ? c.stored->string() : "none");
  }
}

TEST(ChooseOutputFolder, Rejections) {
  TempHome home;
  OutputGrant grant(with_bookmark("QUJ"));

  ScriptedPicker dropped(PickerAnswer{}, ScriptedPicker::Mode::Drop);
  // A picker that drops its callback without answering becomes this error, rather than a wait that
  // never ends.
  EXPECT_EQ(choose_output_folder(grant, dropped).error(),
            "the folder panel closed without answering");

  // An answer that is not a local folder is refused, and the refusal names its address.
  ScriptedPicker remote(OtherLocation{"sftp://host/photos"});
  EXPECT_EQ(choose_output_folder(grant, remote).error(),
            "that is not a folder on this computer: sftp://host/photos");

  // A failure handed to finish comes back unchanged.
  EXPECT_EQ(finish_output_folder_pick(grant, fail("task 7 panicked")).error(), "task 7 panicked");
  // None of these rejections writes the settings file or touches the grant.
  EXPECT_FALSE(fs::exists(home.settings_file()));
  EXPECT_EQ(grant_state(grant), kUnreadable);
}

TEST(ChooseOutputFolder, SecondAnswerIsIgnored) {
  TempHome home;
  OutputGrant grant(Settings{});
  ScriptedPicker picker(LocalFolder{home.root()}, ScriptedPicker::Mode::Twice);
  // Only the first answer counts; the cancel that follows it is ignored.
  EXPECT_EQ(*choose_output_folder(grant, picker), "\"" + home.root().string() + "\"");
}

TEST(ChooseOutputFolder, NoConfigFolderBeforeOrAfterThePicker) {
  TempHome home;
  OutputGrant grant(with_bookmark("QUJ"));
  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  ScriptedPicker picker(LocalFolder{"/tmp"});
  // The config folder is looked up before the picker opens, so no picker is shown.
  EXPECT_EQ(choose_output_folder(grant, picker).error(), "no config folder: unknown path");
  EXPECT_EQ(picker.shown, 0);

  home.set("HOME", home.root().string());
  Result<PendingPick> pending = open_output_folder_picker(picker);
  ASSERT_TRUE(pending);
  // The config folder disappears between opening and finishing, and finish looks it up again.
  home.set("HOME", std::nullopt);
  EXPECT_EQ(finish_output_folder_pick(grant, wait_for_folder_pick(std::move(*pending))).error(),
            "no config folder: unknown path");
  EXPECT_EQ(grant_state(grant), kUnreadable);
}

TEST(ChooseOutputFolder, FailedWriteAfterThePickLeavesTheGrant) {
  TempHome home;
  OutputGrant grant(with_bookmark("QUJ"));
  // The picker is a temporary destroyed once this call returns; in Now mode it answers inside
  // pick_folder, so the pending pick already holds its answer.
  Result<PendingPick> pending =
      open_output_folder_picker(*std::make_unique<ScriptedPicker>(LocalFolder{"/tmp"}));
  ASSERT_TRUE(pending);
  // The settings folder is broken after the pick is opened, so the failure happens only at the
  // write.
  write_file(home.root() / "config", "not a folder");
  Result<std::string> answer =
      finish_output_folder_pick(grant, wait_for_folder_pick(std::move(*pending)));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("settings folder: ")) << answer.error();
  EXPECT_EQ(grant_state(grant), kUnreadable);
}

}  // namespace
}  // namespace zorva
