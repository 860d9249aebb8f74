#include "notice/notice_parser.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/localized_message.h"

namespace zorva {

void PrintTo(const NoticeSlot& slot, std::ostream* out) { *out << to_json(slot).dump(); }

namespace {

std::vector<NoticeSlot> slots_of(std::string_view text) {
  Result<std::vector<NoticeSlot>> slots = parse_notice_text(text);
  if (!slots) {
    ADD_FAILURE() << "failed with \"" << slots.error() << "\"";
    return {};
  }
  return *slots;
}

// Label and output name of each slot, "label|name".
std::vector<std::string> names_of(std::string_view text) {
  std::vector<std::string> names;
  for (const NoticeSlot& slot : slots_of(text)) names.push_back(slot.label + "|" + slot.outputName);
  return names;
}

TEST(NoticeParser, WorkedExample) {
  const std::vector<NoticeSlot> expected = {
      {"Photo", Rule{.minKb = 20, .maxKb = 50, .format = OutFormat::Jpeg}, "photo"},
      {"Signature", Rule{.minKb = 10, .maxKb = 20}, "signature"},
      {"", Rule{.maxKb = 300, .format = OutFormat::Pdf}, "file-3"},
  };
  const char* const notice =
      "Photo: JPG, 20 to 50 KB\n"
      "Signature: 10 to 20 KB\n"
      "- Class 10 marksheet: PDF under 300 KB\n";
  EXPECT_EQ(slots_of(notice), expected);
  // Carriage returns before the line feeds change nothing; nor does a missing final line feed.
  EXPECT_EQ(slots_of("Photo: JPG, 20 to 50 KB\r\nSignature: 10 to 20 KB\r\n"
                     "- Class 10 marksheet: PDF under 300 KB"),
            expected);
}

TEST(NoticeParser, LabelsAndNames) {
  struct Case {
    const char* notice;
    std::vector<std::string> slots;
  };
  const std::vector<Case> cases = {
      {"• Photo – JPG 20-50 KB\n• Photo – JPG 20-50 KB\n• Photo – JPG 20-50 KB",
       {"Photo|photo", "Photo|photo-2", "Photo|photo-3"}},
      {"Photo: JPG 20-50 KB\nphoto: 10 KB", {"Photo|photo", "photo|photo-2"}},
      {"Left thumb impression of the candidate: 10 to 20 KB", {"|file-1"}},
      {"Left thumb impression (candidate): 10 to 20 KB",
       {"Left thumb impression (candidate)|left-thumb-impression-candidate"}},
      {"Photo (passport size): 3.5 x 4.5 cm, 200 dpi, under 50 KB",
       {"Photo (passport size)|photo-passport-size"}},
      {"Résumé/CV : PDF, max 2 MB", {"Résumé/CV|résumé-cv"}},
      {"صورة شخصية: أقل من ٥٠ ك.ب", {"صورة شخصية|صورة-شخصية"}},
      {"Foto：JPG", {"Foto|foto"}},
      {"ÉTAPE - JPG", {"ÉTAPE|étape"}},
      // "İ" lower-cases to "i" and a combining dot, which is not a letter.
      {"İMZA: 20 KB", {"İMZA|i-mza"}},
      // Only a leading run of bullets goes, not bullets after a space.
      {"***ID proof: PDF", {"ID proof|id-proof"}},
      {"*** -- ID proof: PDF", {"-- ID proof|id-proof"}},
      // Labels with digits of any script are refused; the next separator is tried.
      {"Time: 10:30 under 50 KB", {"Time|time"}},
      {"Page ½: under 50 KB", {"|file-1"}},
      {"Form ٣: under 50 KB", {"|file-1"}},
      {"Size: 10:30 - under 50 KB", {"Size|size"}},
      {"Class 10 - Photo: JPG", {"|file-1"}},
      {"Class X - Photo: JPG", {"Class X - Photo|class-x-photo"}},
      // A label made only of symbols gives no name, so the slot number stands in.
      {"JPG 20 KB\n(*): PNG\n!!: PDF", {"|file-1", "(*)|file-2", "!!|file-3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(c.notice), c.slots) << c.notice;
}

TEST(NoticeParser, RuleOfEachLine) {
  const std::vector<NoticeSlot> slots = slots_of(
      "Time: 10:30 under 50 KB\n"
      "Upload the following documents:\n"
      "Photo (passport size): 3.5 x 4.5 cm, 200 dpi, under 50 KB\n"
      "Left thumb impression of the candidate: 10 to 20 KB\n");
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].rule, Rule{.maxKb = 50});
  EXPECT_EQ(slots[1].rule.width, 276u);
  EXPECT_EQ(slots[1].rule.dpi, 200u);
  EXPECT_EQ(slots[2].rule, (Rule{.minKb = 10, .maxKb = 20}));
  EXPECT_EQ(slots[2].outputName, "file-3");
}

// Each line is read as a rule of its own: a condition, a trailing "or more" and a megabyte
// maximum read there as they do in a pasted rule.
TEST(NoticeParser, ConditionsOrMoreAndMegabytes) {
  const std::vector<NoticeSlot> slots = slots_of(
      "Photograph: If the size is more than 50 KB, reduce it\n"
      "Signature: 10 KB or more, max 20 KB\n"
      "CV: PDF, max 2 MB\n"
      "Photo d'identité : (35 x 45) millimètres\n");
  const std::vector<NoticeSlot> expected = {
      {"Photograph", Rule{.maxKb = 50}, "photograph"},
      {"Signature", Rule{.minKb = 10, .maxKb = 20}, "signature"},
      {"CV", Rule{.maxKb = 2000, .format = OutFormat::Pdf}, "cv"},
      {"Photo d'identité",
       Rule{.notes = {localized_message("rule.lengthNeedsDpi",
                                        {{"h", 45.0}, {"unit", "mm"}, {"w", 35.0}})},
            .length = RuleLength{35, 45, "mm"}},
       "photo-d-identité"},
  };
  EXPECT_EQ(slots, expected);
}

// A notice is read line by line: a condition on one line never reaches into the next one, even
// though a line break alone does not end a condition inside one rule text.
TEST(NoticeParser, AConditionEndsWithItsLine) {
  const std::vector<NoticeSlot> slots = slots_of(
      "Photograph: if the photo is more than 50 KB reduce it\n"
      "Signature: more than 10 KB\n");
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].rule, Rule{.maxKb = 50});
  EXPECT_EQ(slots[1].rule, Rule{.minKb = 10});
}

// Refusals, bracketed bounds, totals and resolutions read in a notice's lines as in a pasted rule.
TEST(NoticeParser, RefusalsBracketsTotalsAndResolutions) {
  const std::vector<NoticeSlot> slots = slots_of(
      "Photo: JPG, files over 50 KB will be rejected\n"
      "Signature: 10KB(Min) - 20KB(Max)\n"
      "Certificats : PDF, 2 Mo par fichier, 10 Mo au total\n"
      "Escaneo: 300 x 300 ppp, menos de 10 KB no se aceptan\n");
  const std::vector<NoticeSlot> expected = {
      {"Photo", Rule{.maxKb = 50, .format = OutFormat::Jpeg}, "photo"},
      {"Signature", Rule{.minKb = 10, .maxKb = 20}, "signature"},
      {"Certificats", Rule{.maxKb = 2000, .format = OutFormat::Pdf}, "certificats"},
      {"Escaneo", Rule{.minKb = 10, .dpi = 300}, "escaneo"},
  };
  EXPECT_EQ(slots, expected);
}

TEST(NoticeParser, Failures) {
  struct Case {
    const char* notice;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"\n\n  \r\n", ""},
      {"- \n\n- \n", ""},
      {"•*-\n***\n\u2022", ""},
      // Bullets after a space are not part of the bullet run, so this line is read as a rule.
      {"• * -", localized_message("rule.nothing")},
      {"Upload the following documents:\nhello", localized_message("rule.nothing")},
      {"\nPhoto: 20 KB, 50 KB\nSignature: min 40 KB, under 30 KB",
       localized_message("rule.manySizes")},
      {"Signature: min 40 KB, under 30 KB\nPhoto: 20 KB, 50 KB",
       localized_message("rule.floorAboveCeiling", {{"max", 30u}, {"min", 40u}})},
  };
  for (const Case& c : cases) {
    const auto result = parse_notice_text(c.notice);
    ASSERT_FALSE(result) << c.notice;
    EXPECT_EQ(result.error(), c.failure) << c.notice;
  }
}

TEST(NoticeParser, SerializedForm) {
  const std::vector<NoticeSlot> slots = slots_of("Photo: PNG max 50 KB");
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(to_json(slots[0]).dump(),
            R"({"label":"Photo","rule":{"minKb":null,"maxKb":50,"width":null,"height":null,)"
            R"("format":"png","notes":[],"dpi":null,"length":null},"outputName":"photo"})");
}

TEST(NoticeParser, LongNoticesAreFast) {
  std::string many_lines;
  while (many_lines.size() < 10000) many_lines += "Photo: 5 KB\r\n";
  std::string one_line;
  while (one_line.size() < 10000) one_line += "a: b - c – ";
  const std::string blank(10000, '\n');
  const auto begin = std::chrono::steady_clock::now();
  const auto slots = parse_notice_text(many_lines);
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->size(), many_lines.size() / 13);
  EXPECT_EQ(slots->back().outputName, "photo-" + std::to_string(slots->size()));
  EXPECT_FALSE(parse_notice_text(one_line));
  EXPECT_FALSE(parse_notice_text(blank));
  EXPECT_FALSE(parse_notice_text(std::string(10000, '-')));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace zorva
