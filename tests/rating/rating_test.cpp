/*
 * Tests the rating prompt. note_rating_moment records in a RatingPending whether a batch of
 * compress results came out clean, and take_rating_moment returns that flag and clears it.
 * load_rating_log answers false in each case shown. read_rating_file parses rating.json as an
 * object or an array and falls back to an empty RatingLog on anything it cannot read. TempHome
 * points HOME and the XDG folders at a scratch folder. RecordingOpener lets the review-page test
 * check that no URI was opened.
 */
#include "rating/rating.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_home.h"
#include "settings/settings.h"

namespace zorva {
namespace {

using testing::TempHome;
using testing::write_file;

// A result row with no warning, no missed floor and no error: the one shape the check counts as
// clean.
CompressItem clean_item() {
  CompressItem item;
  item.result = CompressRow{};
  return item;
}

TEST(NoteRatingMoment, OnlyACleanCallSetsTheFlag) {
  CompressItem warned = clean_item();
  warned.result->warning = "\x01row.windowMissed\x01{}";
  CompressItem floor_missed = clean_item();
  floor_missed.result->floorMissed = true;
  CompressItem failed;
  failed.error = "\x01engine.openFailed\x01{}";

  struct Case {
    const char* name;
    std::vector<CompressItem> items;
    bool clean;
  };
  // The whole batch must be clean. One warning, a missed floor or a failed item spoils it, and an
  // empty batch does not count as clean.
  const Case cases[] = {
      {"one clean slot", {clean_item()}, true},
      {"clean batch", {clean_item(), clean_item(), clean_item()}, true},
      {"one warning", {clean_item(), warned}, false},
      {"floor missed", {floor_missed, clean_item()}, false},
      {"one file failed", {clean_item(), failed}, false},
      {"empty batch", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever the flag held before, the call's outcome replaces it.
    for (bool before : {false, true}) {
      RatingPending pending;
      pending.set(before);
      note_rating_moment(pending, c.items);
      EXPECT_EQ(take_rating_moment(pending), c.clean);
    }
  }
}

// Taking the moment clears it: the second take finds nothing.
TEST(RatingMoment, TheFirstCallTakesTheMomentAndTheSecondFindsNone) {
  TempHome home;
  RatingPending pending;
  EXPECT_FALSE(take_rating_moment(pending)) << "false at start";
  note_rating_moment(pending, {clean_item()});
  EXPECT_TRUE(take_rating_moment(pending));
  EXPECT_FALSE(load_rating_log());
  EXPECT_FALSE(take_rating_moment(pending));
}

TEST(RatingMoment, JobAnswersFalseWhateverTheFolderOrLog) {
  TempHome home;
  EXPECT_FALSE(load_rating_log());
  // An existing log, or no data folder or HOME at all, still gives false.
  write_file(home.data() / "rating.json", R"({"landed":3})");
  EXPECT_FALSE(load_rating_log());
  home.set("XDG_DATA_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  EXPECT_FALSE(load_rating_log());
}

TEST(ReadRatingFile, FormsAndUnreadableFiles) {
  // landed is a 32-bit unsigned count, since 4294967295 reads and 4294967296 below does not. Days
  // are signed 64-bit, from -1 up to its maximum.
  const RatingLog full{7, {-1, 19000, 9223372036854775807}, {20000}, {"0.5.0", "0.4.1"}};
  const RatingLog landed_only{4294967295u, {}, {}, {}};
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file
    RatingLog expected;
  };
  // In array form the positions are landed, days, asked and versions, and missing trailing ones
  // stay empty. Any flaw empties the whole log rather than leaving part of it: a repeated known
  // key, a wrong type, a fraction, a fifth element, trailing text, more than 256 levels of
  // nesting, or more than kLargestJsonFile bytes. Unknown keys may repeat.
  const Case cases[] = {
      {"object",
       R"({"versions":["0.5.0","0.4.1"],"asked":[20000],"days":[-1,19000,9223372036854775807],"landed":7,"x":{}})",
       full},
      {"array", R"( [7,[-1,19000,9223372036854775807],[20000],["0.5.0","0.4.1"]] )", full},
      {"short array", "[4294967295]", landed_only},
      {"no file", std::nullopt, RatingLog{}},
      {"empty file", "", RatingLog{}},
      {"landed twice", R"({"landed":1,"landed":2})", RatingLog{}},
      {"an unknown key twice", R"({"x":1,"landed":4294967295,"x":{"y":1,"y":2}})", landed_only},
      {"five elements", R"([1,[],[],[],null])", RatingLog{}},
      {"landed too big", R"({"landed":4294967296})", RatingLog{}},
      {"landed with a fraction", R"({"landed":1.0})", RatingLog{}},
      {"day beyond 64 bits", R"({"days":[9223372036854775808]})", RatingLog{}},
      {"day as text", R"({"days":["1"]})", RatingLog{}},
      {"versions null", R"({"versions":null})", RatingLog{}},
      {"a string", R"("log")", RatingLog{}},
      {"text after the value", R"({"landed":1} x)", RatingLog{}},
      {"nested 256 levels",
       R"({"landed":4294967295,"x":)" + std::string(255, '[') + std::string(255, ']') + "}",
       landed_only},
      {"nested 257 levels",
       R"({"landed":4294967295,"x":)" + std::string(256, '[') + std::string(256, ']') + "}",
       RatingLog{}},
      {"larger than the settings file may be",
       R"({"landed":4294967295})" + std::string(kLargestJsonFile, ' '), RatingLog{}},
  };
  TempHome home;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is cleared before each case so no earlier file carries over; the no-file case
    // reads an absent folder.
    std::filesystem::remove_all(home.data());
    if (c.text) write_file(home.data() / "rating.json", *c.text);
    EXPECT_EQ(read_rating_file(home.data()), c.expected);
  }
}

// A FIFO would keep a plain open waiting for a writer, and /dev/zero never ends.
TEST(ReadRatingFile, AnythingButARegularFileGivesTheEmptyLogAtOnce) {
  TempHome home;
  std::filesystem::create_directories(home.data());
  // A FIFO and a link to /dev/zero both give the empty log without waiting for a writer or an end.
  ASSERT_EQ(::mkfifo((home.data() / "rating.json").c_str(), 0600), 0);
  EXPECT_EQ(read_rating_file(home.data()), RatingLog{});
  std::filesystem::remove(home.data() / "rating.json");
  std::filesystem::create_symlink("/dev/zero", home.data() / "rating.json");
  EXPECT_EQ(read_rating_file(home.data()), RatingLog{});
}

class RecordingOpener : public UriOpener {
 public:
  // It records the URI and succeeds, so the test can tell whether anything was opened.
  Result<void> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::vector<std::string> opened;
};

// With no store page, the URI is empty, its JSON form is "null", and opening fails before the
// opener is called.
TEST(ReviewPage, UnpackagedCopyHasNoStorePage) {
  EXPECT_EQ(review_page_uri(), std::nullopt);
  EXPECT_EQ(review_page(), "null");
  RecordingOpener opener;
  EXPECT_EQ(open_review_page(opener).error(), "this copy has no store page to rate it on");
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace zorva
