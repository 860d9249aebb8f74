/*
 * Tests the upload-set rules of the settings layer: the name order, the match key, the pure edits
 * put_upload_set and remove_upload_set on a Settings value, and the commands save_upload_set and
 * delete_upload_set. The commands read the settings file, edit it, rewrite it, and answer the
 * resulting list as JSON. Pure edits are checked on in-memory values, while the commands are
 * checked by reading the file back with load_settings_file or read_file. Each file-backed test
 * needs its own TempHome, since the commands find the file through the HOME and XDG variables it
 * sets.
 */
#include "settings/upload_sets.h"

#include <gtest/gtest.h>

#include "../support/temp_home.h"
#include "json/json.h"

namespace zorva {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

// The exact error text a name made only of white space must produce, compared byte for byte for
// both the pure put and the save command.
const char kNameEmpty[] = "\x01set.nameEmpty\x01{}";

// Reduces sets to their names, so order checks ignore notices and output names.
std::vector<std::string> names(const std::vector<UploadSet>& sets) {
  std::vector<std::string> out;
  for (const UploadSet& set : sets) out.push_back(set.name);
  return out;
}

// Names as load_settings_file reads them back from the TempHome's config folder, which shows what
// a command actually stored.
std::vector<std::string> names_in_file(const TempHome& home) {
  return names(load_settings_file(home.config()).uploadSets);
}

// Seeds the file through save_settings_file with only uploadSets changed from the defaults.
// ASSERT_TRUE in a void helper returns only from the helper, so a failed save does not stop the
// calling test.
void store_sets(const TempHome& home, std::vector<UploadSet> sets) {
  Settings settings;
  settings.uploadSets = std::move(sets);
  ASSERT_TRUE(save_settings_file(home.config(), settings));
}

// Keys are the lower-cased names compared byte by byte. "A" against "a1" becomes "a" against "a1",
// a prefix, so it is less. "abc" and "ABC" give equal keys, so neither is less. UTF-8 lead bytes
// of non-ASCII letters exceed every ASCII byte, so "zebra" comes first.
TEST(UploadSetNameLess, ByteOrderOfTheLowerCasedNames) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"A", "a1", true},
      {"a1", "A", false},
      {"b", "B2", true},
      {"abc", "ABC", false},
      {"ABC", "abc", false},  // equal keys are not less
      {"zebra",
       "\xC3\x89"
       "clair",
       true},                    // É sorts after every ASCII letter
      {" b", "a", true},         // no trimming: the space counts
      {"\xC4\xB0", "i", false},  // İ lower-cases to i + combining dot
      {"i", "\xC4\xB0", true},
  };
  // The streamed operands name the failing pair, since all cases share one test.
  for (const Case& c : cases) {
    EXPECT_EQ(upload_set_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

// The key trims white space from both ends, including the multibyte characters around the word,
// then lower-cases. The sigma case shows that lower-casing depends on a letter's place in the
// word.
TEST(UploadSetMatchKey, TrimsUnicodeWhiteSpaceAndLowerCases) {
  EXPECT_EQ(upload_set_match_key(" \xC2\xA0PassPort\xE3\x80\x80\t"), "passport");
  EXPECT_EQ(upload_set_match_key("\xCE\xA3\xCE\x9F\xCE\xA3"), "\xCF\x83\xCE\xBF\xCF\x82")
      << "a capital sigma that ends a word becomes a final sigma";
}

// Every stored set whose key matches " Passport " is dropped, here both hand-edited twins. The new
// set is stored under its trimmed name with its spelling kept, and the list is sorted by name
// order. Other Settings fields pass through untouched.
TEST(PutUploadSet, ReplacesTheSameNameWhateverItsCaseOrSpaces) {
  Settings stored;
  stored.language = "fr";
  stored.uploadSets = {
      {"visa", "v", {}}, {" passport ", "old", {"o.jpg"}}, {"PASSPORT", "old2", {}}};
  Result<Settings> put = put_upload_set(stored, {" Passport ", "new notice", {"p.jpg"}});
  ASSERT_TRUE(put);
  EXPECT_EQ(put->uploadSets,
            (std::vector<UploadSet>{{"Passport", "new notice", {"p.jpg"}}, {"visa", "v", {}}}));
  EXPECT_EQ(put->language, "fr");
}

// "alpha" sorts to index 0. "twin" and "Twin" have equal keys, so only a stable sort keeps them at
// indices 1 and 2 in their stored order.
TEST(PutUploadSet, StableSortKeepsHandEditedTwinsInTheirOrder) {
  Settings stored;
  stored.uploadSets = {{"twin", "first", {}}, {"Twin", "second", {}}};
  Result<Settings> put = put_upload_set(stored, {"alpha", "", {}});
  ASSERT_TRUE(put);
  EXPECT_EQ(put->uploadSets[1].notice, "first");
  EXPECT_EQ(put->uploadSets[2].notice, "second");
}

// Every name here, ASCII or multibyte, trims to an empty key and must fail with kNameEmpty.
TEST(PutUploadSet, EmptyTrimmedNameFails) {
  for (const char* name :
       {"", "   ", "\t\n", "\xC2\xA0", "\xE3\x80\x80 \xE2\x80\x8A", "\xE1\x9A\x80"}) {
    Result<Settings> put = put_upload_set(Settings{}, {name, "n", {}});
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), kNameEmpty);
  }
}

// Every set whose key equals that of " PASSPORT " goes, and the rest keep their stored order
// without re-sorting. A name that matches nothing leaves the list unchanged.
TEST(RemoveUploadSet, DropsEveryMatchAndKeepsTheOrderFound) {
  Settings stored;
  stored.uploadSets = {
      {"zeta", "", {}}, {"Passport", "", {}}, {"alpha", "", {}}, {"passport ", "", {}}};
  EXPECT_EQ(names(remove_upload_set(stored, " PASSPORT ").uploadSets),
            (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_EQ(remove_upload_set(stored, "none").uploadSets, stored.uploadSets);
}

// Four saves into an empty home end in key order a, a1, b, b2, so "A" precedes "a1" and "b"
// precedes "B2". The fifth answer is the full stored list as compact JSON, with "Visa" trimmed and
// placed last because "visa" sorts after "b2".
TEST(SaveUploadSet, SavesInNameOrderAndAnswersTheList) {
  TempHome home;
  for (const char* name : {"b", "A", "B2", "a1"}) ASSERT_TRUE(save_upload_set({name, "", {}}));
  EXPECT_EQ(names_in_file(home), (std::vector<std::string>{"A", "a1", "b", "B2"}));

  Result<std::string> answer = save_upload_set({"\xC2\xA0Visa\xC2\xA0", "photo", {"p.jpg"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(
      *answer,
      R"([{"name":"A","notice":"","outputNames":[]},{"name":"a1","notice":"","outputNames":[]},)"
      R"({"name":"b","notice":"","outputNames":[]},{"name":"B2","notice":"","outputNames":[]},)"
      R"({"name":"Visa","notice":"photo","outputNames":["p.jpg"]}])");
}

// The command rewrites the file but carries over the fields it did not edit. The notice lists
// three items while outputNames holds one, and both are still stored as given.
TEST(SaveUploadSet, KeepsTheOtherFieldsAndStoresOutputNamesUnchecked) {
  TempHome home;
  write_file(home.settings_file(),
             R"({"useSourceFolder":false,"language":"ar","outDirBookmark":"QUJD"})");
  ASSERT_TRUE(save_upload_set({"Exam", "photo 1; signature 2; id 3", {"only-one.jpg"}}));
  Settings stored = load_settings_file(home.config());
  EXPECT_FALSE(stored.useSourceFolder);
  EXPECT_EQ(stored.language, "ar");
  EXPECT_EQ(stored.outDirBookmark, "QUJD");
  EXPECT_EQ(stored.uploadSets,
            (std::vector<UploadSet>{{"Exam", "photo 1; signature 2; id 3", {"only-one.jpg"}}}));
}

// The failed name check returns before any write, so the file's bytes stay identical.
TEST(SaveUploadSet, EmptyNameLeavesTheFileAsItWas) {
  TempHome home;
  const std::string text = R"({"language":"es"})";
  write_file(home.settings_file(), text);
  Result<std::string> answer = save_upload_set({"\xE3\x80\x80", "n", {}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kNameEmpty);
  EXPECT_EQ(read_file(home.settings_file()), text);
}

// One malformed set makes the whole file unreadable, so the save starts from default Settings: the
// stored language is lost and only the new set remains.
TEST(SaveUploadSet, UnreadableFileStartsFromTheDefaults) {
  TempHome home;
  write_file(home.settings_file(), R"({"language":"es","uploadSets":[{"name":1}]})");
  ASSERT_TRUE(save_upload_set({"new", "", {}}));
  Settings expected;
  expected.uploadSets = {{"new", "", {}}};
  EXPECT_EQ(load_settings_file(home.config()), expected);
}

// Deleting rewrites the file with the remaining sets in their stored order and answers them as
// JSON.
TEST(DeleteUploadSet, KeepsTheOrderAndRewritesTheFileEvenWhenNothingMatches) {
  TempHome home;
  store_sets(home, {{"zeta", "", {}}, {"Passport", "", {}}, {"alpha", "", {}}});
  Result<std::string> answer = delete_upload_set(" PASSPORT ");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, R"([{"name":"zeta","notice":"","outputNames":[]},)"
                     R"({"name":"alpha","notice":"","outputNames":[]}])");

  // A member that the reader skips shows the file was rewritten.
  write_file(home.settings_file(), R"({"uploadSets":[["b"],["a"]],"extra":1})");
  // The array-form entries are read as names. The unknown "extra" member is gone afterwards even
  // though nothing matched, which proves the rewrite happened.
  answer = delete_upload_set("none");
  ASSERT_TRUE(answer);
  EXPECT_EQ(
      *answer,
      R"([{"name":"b","notice":"","outputNames":[]},{"name":"a","notice":"","outputNames":[]}])");
  EXPECT_EQ(read_file(home.settings_file())->find("extra"), std::string::npos);

  // With no file at all, the command answers an empty list and still creates the file.
  std::filesystem::remove(home.settings_file());
  EXPECT_EQ(*delete_upload_set("x"), "[]");
  EXPECT_TRUE(std::filesystem::exists(home.settings_file()));
}

// With neither XDG_CONFIG_HOME nor HOME set there is no config folder, and both commands fail with
// the same text.
TEST(UploadSetCommands, NoConfigFolder) {
  TempHome home;
  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  EXPECT_EQ(save_upload_set({"a", "", {}}).error(), "no config folder: unknown path");
  EXPECT_EQ(delete_upload_set("a").error(), "no config folder: unknown path");
}

// An array gives the name and notice by position. In an object, missing members default to empty
// and unknown members are ignored. A null notice, a bare string or a number fails, and the
// number's error names struct UploadSet.
TEST(ReadUploadSet, ObjectAndArrayForms) {
  using json::Json;
  Result<UploadSet> from_array = read_upload_set(Json::parse(R"(["Visa","photo 20 KB"])"));
  ASSERT_TRUE(from_array);
  EXPECT_EQ(*from_array, (UploadSet{"Visa", "photo 20 KB", {}}));
  EXPECT_FALSE(read_upload_set(Json::parse(R"(["a","b",[],"d"])")));
  EXPECT_FALSE(read_upload_set(Json::parse(R"({"notice":null})")));
  EXPECT_FALSE(read_upload_set(Json::parse(R"("Visa")")));
  Result<UploadSet> from_object =
      read_upload_set(Json::parse(R"({"outputNames":["x"],"other":{}})"));
  ASSERT_TRUE(from_object);
  EXPECT_EQ(*from_object, (UploadSet{"", "", {"x"}}));
  EXPECT_NE(read_upload_set(Json::parse("5")).error().find("struct UploadSet"), std::string::npos);
}

}  // namespace
}  // namespace zorva
