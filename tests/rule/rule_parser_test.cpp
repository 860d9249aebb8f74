#include "rule/rule_parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "records/records.h"
#include "rule/localized_message.h"

namespace zorva {

// Failed expectations show the rule as its JSON.
void PrintTo(const Rule& rule, std::ostream* out) { *out << serialize_rule(rule).dump(); }

namespace {

std::string note(std::string_view key, const std::vector<MessageArg>& args = {}) {
  return localized_message(key, args);
}

struct Parsed {
  const char* text;
  Rule rule;
};

void expect_rules(const std::vector<Parsed>& cases) {
  for (const Parsed& c : cases) {
    const Result<Rule> got = parse_rule_text(c.text);
    if (!got) {
      ADD_FAILURE() << c.text << " failed with " << got.error();
      continue;
    }
    EXPECT_EQ(*got, c.rule) << c.text;
  }
}

struct Failed {
  const char* text;
  std::string message;
};

void expect_failures(const std::vector<Failed>& cases) {
  for (const Failed& c : cases) {
    const Result<Rule> got = parse_rule_text(c.text);
    if (got) {
      ADD_FAILURE() << c.text << " gave " << serialize_rule(*got).dump();
      continue;
    }
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
}

TEST(RuleParser, WorkedExamples) {
  expect_rules({
      {"JPG, 20 to 50 KB, 3.5 x 4.5 cm at 200 dpi",
       {.minKb = 20, .maxKb = 50, .width = 276, .height = 354, .format = OutFormat::Jpeg,
        .notes = {note("rule.lengthConverted", {{"dpi", 200u}, {"h", 4.5}, {"ph", 354u},
                                                {"pw", 276u}, {"unit", "cm"}, {"w", 3.5}})},
        .dpi = 200, .length = RuleLength{3.5, 4.5, "cm"}}},
      {"Photo: JPEG only, size must not exceed 100 KB, minimum 20 KB, 200 x 230 pixels",
       {.minKb = 20, .maxKb = 100, .width = 200, .height = 230, .format = OutFormat::Jpeg}},
      {"La taille ne doit pas dépasser 1,5 Mo", {.maxKb = 1536}},
      {"الحجم أقل من ٥٠ ك.ب", {.maxKb = 50}},
      {"Signature: 10 KB to 20 KB, 3.5 cm x 1.5 cm",
       {.minKb = 10, .maxKb = 20,
        .notes = {note("rule.lengthNeedsDpi", {{"h", 1.5}, {"unit", "cm"}, {"w", 3.5}})},
        .length = RuleLength{3.5, 1.5, "cm"}}},
      {"at least 20 KB, 30 KB, 40 KB", {.minKb = 20, .notes = {note("rule.manySizes")}}},
  });
  expect_failures({
      {"20 KB, 50 KB", note("rule.manySizes")},
      {"20 KB max 30 KB min", note("rule.floorAboveCeiling", {{"max", 20u}, {"min", 30u}})},
  });
}

TEST(RuleParser, FormatsAndResolution) {
  expect_rules({
      {"JPG", {.format = OutFormat::Jpeg}},
      {"PNG or JPG", {.format = OutFormat::Jpeg}},
      {"PNG, WebP", {.format = OutFormat::Png}},
      {"TIFF then PDF then tif", {.format = OutFormat::Tiff}},
      {"300 dpi", {.dpi = 300}},
      {"dpi 300", {.dpi = 300}},
      {"300,5 ppp", {.dpi = 301}},  // rounded half away from zero
      {"a 72 dpi scan, under 50 KB", {.maxKb = 50, .dpi = 72}},
  });
}

TEST(RuleParser, BoundsAndNegation) {
  expect_rules({
      {"less than 50 KB", {.maxKb = 50}},
      {"no more than 50 KB", {.maxKb = 50}},
      {"not less than 50 KB", {.minKb = 50}},
      {"more than 50 KB", {.minKb = 50}},
      {"must not be more than 2 MB", {.maxKb = 2048}},
      {"file size shouldn't exceed 200 kb", {.maxKb = 200}},
      {"tamaño máximo 500 KB", {.maxKb = 500}},
      {"entre 20 y 50 KB", {.minKb = 20, .maxKb = 50}},
      {"de 20 à 100 ko", {.minKb = 20, .maxKb = 100}},
      {"الحد الأدنى ١٠ كيلوبايت والأقصى ٥٠ كيلوبايت", {.minKb = 10, .maxKb = 50}},
      {"لا يزيد عن ١٠٠ ك.ب", {.maxKb = 100}},
      {"≤ 50 KB", {.maxKb = 50}},
      {"> 20 KB", {.minKb = 20}},
      {"20KB–50KB", {.minKb = 20, .maxKb = 50}},
      // The word after a size wins over the pending "min", which then applies to the next size.
      {"min 60 KB max 50 KB", {.minKb = 50, .maxKb = 60}},
      // A negation counts only within the three tokens before "less".
      {"not a b c less than 50 KB", {.maxKb = 50}},
      {"not a b less than 50 KB", {.minKb = 50}},
  });
}

// A typographic apostrophe between two letters is a contraction's and reads like the ASCII one;
// anywhere else it is a quotation mark standing apart from the words and numbers it quotes.
TEST(RuleParser, TypographicApostrophes) {
  expect_rules({
      {"mustn\u2019t be less than 50 KB", {.minKb = 50}},
      {"shouldn\u2019t exceed 2 MB", {.maxKb = 2048}},
      {"It shouldn\u2019t be less than 20 KB", {.minKb = 20}},
      {"MUSTN\u2019T BE LESS THAN 50 KB", {.minKb = 50}},
      {"l\u2019image ne doit pas d\u00e9passer 100 Ko", {.maxKb = 100}},
      {"\u2018JPG\u2019 or \u2018PNG\u2019 only, max \u2018100 KB\u2019",
       {.maxKb = 100, .format = OutFormat::Jpeg}},
      {"max \u2019100 KB\u2019", {.maxKb = 100}},
      {"\u2019PNG\u2019, less than \u201950KB\u2019", {.maxKb = 50, .format = OutFormat::Png}},
  });
}

TEST(RuleParser, ABoundReachesSixPositions) {
  expect_rules({
      {"minimum a b c d e 20 KB", {.minKb = 20}},
      {"minimum a b c d e f 20 KB", {.maxKb = 20}},
      {"maximum size allowed for the uploaded file is 50 KB", {.maxKb = 50}},
      // The bound does not expire while a pixel pair or a dpi is read in between.
      {"max 100 x 200 px 30 KB", {.maxKb = 30, .width = 100, .height = 200}},
      // A bare number keeps the pending bound for the size after it.
      {"min 5 then 20 KB", {.minKb = 20}},
  });
}

TEST(RuleParser, RangesAndUnits) {
  expect_rules({
      {"1 MB - 500", {.minKb = 1024, .maxKb = 512000}},
      {"between 100 and 300 bytes", {.minKb = 1}},
      {"size: up to 0.250 MB", {.maxKb = 256000}},
      {"20 to 50 kb", {.minKb = 20, .maxKb = 50}},
      {"2000 bytes to 3 KB", {.minKb = 2, .maxKb = 3}},
      // The range drops the pending bound: the later lone size is bare again.
      {"max 10 - 20 KB, 30 KB", {.minKb = 10, .maxKb = 20}},
      {"1.5 MB", {.maxKb = 1536}},
      {"1,536 kilobytes", {.maxKb = 1536}},
  });
  expect_failures({
      {"20 - 50", note("rule.nothing")},
      {"under 300 bytes", note("rule.nothing")},
      {"under 0 KB", note("rule.nothing")},
      {"max 30 KB, min 40 KB", note("rule.floorAboveCeiling", {{"max", 30u}, {"min", 40u}})},
  });
}

TEST(RuleParser, PixelsAndLengths) {
  expect_rules({
      {"3 cm x 40 mm",
       {.notes = {note("rule.lengthNeedsDpi", {{"h", 40.0}, {"unit", "mm"}, {"w", 3.0}})},
        .length = RuleLength{3, 40, "mm"}}},
      {"3.5 x 4.5 in", {.width = 4, .height = 5}},
      {"600 x 800 px 3.5 x 4.5 cm 300 dpi",
       {.width = 600, .height = 800, .notes = {note("rule.lengthNotPixels")}, .dpi = 300,
        .length = RuleLength{3.5, 4.5, "cm"}}},
      {"600px x 800px", {.width = 600, .height = 800}},
      {"600 × 800 بكسل", {.width = 600, .height = 800}},
      {"2 x 3 inches at 100 dpi",
       {.width = 200, .height = 300,
        .notes = {note("rule.lengthConverted", {{"dpi", 100u}, {"h", 3.0}, {"ph", 300u},
                                                {"pw", 200u}, {"unit", "in"}, {"w", 2.0}})},
        .dpi = 100, .length = RuleLength{2, 3, "in"}}},
      {"35 x 45 mm 0 dpi",
       {.width = 1, .height = 1,
        .notes = {note("rule.lengthConverted", {{"dpi", 0u}, {"h", 45.0}, {"ph", 1u}, {"pw", 1u},
                                                {"unit", "mm"}, {"w", 35.0}})},
        .dpi = 0, .length = RuleLength{35, 45, "mm"}}},
      // A later pair replaces an earlier one.
      {"100 x 100, 200 x 300", {.width = 200, .height = 300}},
      // A length unit without a pair sets nothing, but says that lengths are not used.
      {"JPG 5 cm", {.format = OutFormat::Jpeg, .notes = {note("rule.lengthNotPixels")}}},
  });
  expect_failures({{"size 5 cm", note("rule.nothing")}});
}

// The written length has the digits the text gave, as the note does.
TEST(RuleParser, LengthsAreWrittenAsRead) {
  const Result<Rule> rule = parse_rule_text("1.00988x1cm");
  ASSERT_TRUE(rule) << rule.error();
  EXPECT_EQ(rule->notes, std::vector<std::string>{note(
                             "rule.lengthNeedsDpi", {{"h", 1.0}, {"unit", "cm"}, {"w", 1.00988}})});
  EXPECT_NE(rule->notes[0].find(R"("w":"1.00988")"), std::string::npos);
  EXPECT_EQ(records::write_compact(serialize_rule(*rule)["length"]),
            R"({"width":1.00988,"height":1.0,"unit":"cm"})");
}

TEST(RuleParser, NumbersBeyondADoubleClamp) {
  const std::string huge(400, '9');
  expect_rules({
      {(huge + " KB").c_str(), {.maxKb = 4294967295u}},
      {(huge + " x 5 px").c_str(), {.width = 4294967295u, .height = 5}},
      {(huge + " dpi").c_str(), {.dpi = 4294967295u}},
  });
  const double inf = std::numeric_limits<double>::infinity();
  const Result<Rule> length = parse_rule_text(huge + " x 2 cm");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->notes,
            std::vector<std::string>{note("rule.lengthNeedsDpi", {{"h", 2.0}, {"unit", "cm"}, {"w", inf}})});
  EXPECT_NE(length->notes[0].find(R"("w":"inf")"), std::string::npos);
  EXPECT_EQ(serialize_rule(*length)["length"].dump(), R"({"width":null,"height":2.0,"unit":"cm"})");
}

TEST(RuleParser, NothingUsable) {
  expect_failures({
      {"", note("rule.nothing")},
      {"  \t\n ", note("rule.nothing")},
      {"hello", note("rule.nothing")},
      {"max", note("rule.nothing")},
      {"20 50 100", note("rule.nothing")},
      {"\xFF\xFE\x01", note("rule.nothing")},
      {"20 KB 30 KB 40 KB", note("rule.manySizes")},
  });
}

TEST(RuleParser, SerializedForm) {
  EXPECT_EQ(serialize_rule(Rule{}).dump(),
            R"({"minKb":null,"maxKb":null,"width":null,"height":null,"format":null,"notes":[],)"
            R"("dpi":null,"length":null})");
  const Result<Rule> rule = parse_rule_text("PNG 10 to 20 KB, 35 x 45 mm");
  ASSERT_TRUE(rule);
  EXPECT_EQ(serialize_rule(*rule).dump(),
            R"({"minKb":10,"maxKb":20,"width":null,"height":null,"format":"png","notes":[)"
            R"("\u0001rule.lengthNeedsDpi\u0001{\"h\":\"45\",\"unit\":\"mm\",\"w\":\"35\"}"],)"
            R"("dpi":null,"length":{"width":35.0,"height":45.0,"unit":"mm"}})");
}

TEST(RuleParser, LongTextsAreFast) {
  std::string mixed;
  while (mixed.size() < 10000) mixed += "Photo: JPG, 20 to 50 KB, 3.5 x 4.5 cm at 200 dpi; ";
  std::string bounds;
  while (bounds.size() < 10000) bounds += "not less ";
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(parse_rule_text(mixed));
  EXPECT_FALSE(parse_rule_text(bounds));
  EXPECT_FALSE(parse_rule_text(std::string(10000, '7')));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace zorva
