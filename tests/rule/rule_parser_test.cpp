#include "rule/rule_parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "base/localized_message.h"
#include "json/json.h"

namespace zorva {

// Failed expectations show the rule as its JSON.
void PrintTo(const Rule& rule, std::ostream* out) { *out << to_json(rule).dump(); }

namespace {

std::string note(std::string_view key, const std::vector<MessageArg>& args = {}) {
  return localized_message(key, args);
}

// A text and what it must read as: a Rule, or a failure with its message.
struct Reading {
  std::string text;
  Result<Rule> want;
};

std::string outcome(const Result<Rule>& result) {
  return result ? to_json(*result).dump() : "failure " + result.error();
}

void expect_readings(const std::vector<Reading>& cases) {
  for (const Reading& c : cases) {
    const Result<Rule> got = parse_rule_text(c.text);
    EXPECT_EQ(outcome(got), outcome(c.want)) << c.text;
  }
}

struct Parsed {
  const char* text;
  Rule rule;
};

void expect_rules(const std::vector<Parsed>& cases) {
  for (const Parsed& c : cases) expect_readings({{c.text, c.rule}});
}

struct Failed {
  const char* text;
  std::string message;
};

void expect_failures(const std::vector<Failed>& cases) {
  for (const Failed& c : cases) expect_readings({{c.text, fail(c.message)}});
}

TEST(RuleParser, WorkedExamples) {
  expect_rules({
      {"JPG, 20 to 50 KB, 3.5 x 4.5 cm at 200 dpi",
       {.minKb = 20,
        .maxKb = 50,
        .width = 276,
        .height = 354,
        .format = OutFormat::Jpeg,
        .notes = {note(
            "rule.lengthConverted",
            {{"dpi", 200u}, {"h", 4.5}, {"ph", 354u}, {"pw", 276u}, {"unit", "cm"}, {"w", 3.5}})},
        .dpi = 200,
        .length = RuleLength{3.5, 4.5, "cm"}}},
      {"Photo: JPEG only, size must not exceed 100 KB, minimum 20 KB, 200 x 230 pixels",
       {.minKb = 20, .maxKb = 100, .width = 200, .height = 230, .format = OutFormat::Jpeg}},
      {"La taille ne doit pas dépasser 1,5 Mo", {.maxKb = 1500}},
      {"الحجم أقل من ٥٠ ك.ب", {.maxKb = 50}},
      {"Signature: 10 KB to 20 KB, 3.5 cm x 1.5 cm",
       {.minKb = 10,
        .maxKb = 20,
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
      {"must not be more than 2 MB", {.maxKb = 2000}},
      {"file size shouldn't exceed 200 kb", {.maxKb = 200}},
      {"tamaño máximo 500 KB", {.maxKb = 500}},
      {"entre 20 y 50 KB", {.minKb = 20, .maxKb = 50}},
      {"de 20 à 100 ko", {.minKb = 20, .maxKb = 100}},
      {"الحد الأدنى ١٠ كيلوبايت والأقصى ٥٠ كيلوبايت", {.minKb = 10, .maxKb = 50}},
      {"لا يزيد عن ١٠٠ ك.ب", {.maxKb = 100}},
      {"≤ 50 KB", {.maxKb = 50}},
      {"> 20 KB", {.minKb = 20}},
      {"20KB–50KB", {.minKb = 20, .maxKb = 50}},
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
      {"shouldn\u2019t exceed 2 MB", {.maxKb = 2000}},
      {"It shouldn\u2019t be less than 20 KB", {.minKb = 20}},
      {"MUSTN\u2019T BE LESS THAN 50 KB", {.minKb = 50}},
      {"l\u2019image ne doit pas d\u00e9passer 100 Ko", {.maxKb = 100}},
      {"\u2018JPG\u2019 or \u2018PNG\u2019 only, max \u2018100 KB\u2019",
       {.maxKb = 100, .format = OutFormat::Jpeg}},
      {"max \u2019100 KB\u2019", {.maxKb = 100}},
      {"\u2019PNG\u2019, less than \u201950KB\u2019", {.maxKb = 50, .format = OutFormat::Png}},
  });
}

// A bound word waits for its size until its sentence ends (". ; ! ?" or a line break before a list
// item), another bound word replaces it, or a pixel pair or a resolution takes it.
TEST(RuleParser, ABoundReachesItsSizeWithinItsSentence) {
  expect_rules({
      {"minimum a b c d e 20 KB", {.minKb = 20}},
      {"minimum a b c d e f 20 KB", {.minKb = 20}},
      {"maximum size allowed for the uploaded file is 50 KB", {.maxKb = 50}},
      {"The minimum size of the photograph you upload to the portal is 20 KB", {.minKb = 20}},
      {"La taille minimale de la photo que vous déposez sur le portail est de 20 Ko",
       {.minKb = 20}},
      {"El tamaño mínimo de la fotografía que se puede subir al portal es 20 KB", {.minKb = 20}},
      {"الحد الأدنى لحجم الصورة التي يتم رفعها على البوابة هو ٢٠ كيلوبايت", {.minKb = 20}},
      // A line break alone, a comma, a colon or a bare number does not end the wait; an
      // abbreviated bound word keeps its full stop.
      {"The photo must be at least\n20 KB", {.minKb = 20}},
      {"Minimum size, for the scanned photo: 20 KB", {.minKb = 20}},
      {"min 5 then 20 KB", {.minKb = 20}},
      {"Min. size of the scanned photo 20 KB, max. 50 KB", {.minKb = 20, .maxKb = 50}},
      {"Mín. del archivo escaneado 20 KB", {.minKb = 20}},
      {"Minimum size approx. 20 KB", {.minKb = 20}},
      {"Taille minimale env. 20 Ko", {.minKb = 20}},
      // A sentence end does.
      {"Minimum resolution is required. File size 50 KB", {.maxKb = 50}},
      {"Minimum resolution required; file size 50 KB", {.maxKb = 50}},
      {"Résolution minimale exigée ! Taille 50 Ko", {.maxKb = 50}},
      {"¿Resolución mínima? Tamaño 50 KB", {.maxKb = 50}},
      {"الحد الأدنى للدقة مطلوب؛ الحجم ٥٠ ك.ب", {.maxKb = 50}},
      {"Minimum resolution required\n- File size 50 KB", {.maxKb = 50}},
      {"Minimum resolution required\n2. File size 50 KB", {.maxKb = 50}},
      {"Minimum resolution required\n  \u2022 File size 50 KB", {.maxKb = 50}},
      // A resolution or a pair takes the bound; another bound word replaces it.
      {"Minimum 300 dpi scan of the photo, file size 50 KB", {.maxKb = 50, .dpi = 300}},
      {"Résolution minimale 300 ppp pour la photo, taille 50 Ko", {.maxKb = 50, .dpi = 300}},
      {"Minimum dpi 300 for the scan, 50 KB", {.maxKb = 50, .dpi = 300}},
      {"Minimum 200 x 230 pixels for the photo, 50 KB", {.maxKb = 50, .width = 200, .height = 230}},
      {"max 100 x 200 px 30 KB", {.maxKb = 30, .width = 100, .height = 200}},
      {"The photo must be at least 600 pixels wide and no larger than 5 MB", {.maxKb = 5000}},
      {"La photo doit mesurer au moins 3 cm de large et peser 100 Ko",
       {.maxKb = 100, .notes = {note("rule.lengthNotPixels")}}},
      {"minimum for the photo, max 50 KB", {.maxKb = 50}},
  });
}

TEST(RuleParser, RangesAndUnits) {
  expect_rules({
      {"1 MB - 500", {.minKb = 1024, .maxKb = 500000}},
      {"between 100 and 300 bytes", {.minKb = 1}},
      {"size: up to 0.250 MB", {.maxKb = 250000}},
      {"20 to 50 kb", {.minKb = 20, .maxKb = 50}},
      {"2000 bytes to 3 KB", {.minKb = 2, .maxKb = 3}},
      // The range drops the pending bound: the later lone size is bare again.
      {"max 10 - 20 KB, 30 KB", {.minKb = 10, .maxKb = 20}},
      {"1.5 MB", {.maxKb = 1500}},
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
       {.width = 600,
        .height = 800,
        .notes = {note("rule.lengthNotPixels")},
        .dpi = 300,
        .length = RuleLength{3.5, 4.5, "cm"}}},
      {"600px x 800px", {.width = 600, .height = 800}},
      {"600 × 800 بكسل", {.width = 600, .height = 800}},
      {"2 x 3 inches at 100 dpi",
       {.width = 200,
        .height = 300,
        .notes = {note(
            "rule.lengthConverted",
            {{"dpi", 100u}, {"h", 3.0}, {"ph", 300u}, {"pw", 200u}, {"unit", "in"}, {"w", 2.0}})},
        .dpi = 100,
        .length = RuleLength{2, 3, "in"}}},
      {"35 x 45 mm 0 dpi",
       {.width = 1,
        .height = 1,
        .notes = {note(
            "rule.lengthConverted",
            {{"dpi", 0u}, {"h", 45.0}, {"ph", 1u}, {"pw", 1u}, {"unit", "mm"}, {"w", 35.0}})},
        .dpi = 0,
        .length = RuleLength{35, 45, "mm"}}},
      // A later pair replaces an earlier one.
      {"100 x 100, 200 x 300", {.width = 200, .height = 300}},
      // A length unit without a pair sets nothing, but says that lengths are not used.
      {"JPG 5 cm", {.format = OutFormat::Jpeg, .notes = {note("rule.lengthNotPixels")}}},
  });
  expect_failures({{"size 5 cm", note("rule.nothing")}});
}

// Real forms repeat their ceiling as advice: "if it is more than 50 KB, adjust the scanner" says
// that 50 KB is the most allowed. A clause opened by "if" runs to the next comma, colon,
// sentence end, "then" or closing bracket; inside it a More word makes a maximum and a
// Less word a minimum.
TEST(RuleParser, AConditionNamesTheLimitItGuards) {
  expect_rules({
      {"Ensure that the size of the scanned image is not more than 50KB. If the size of the file "
       "is more than 50KB, then adjust the settings of the scanner",
       {.maxKb = 50}},
      {"7. If the size of the image is more than 80 kb, then adjust the scanner settings",
       {.maxKb = 80}},
      {"If the photo is less than 10 KB, scan it again at a higher resolution. Maximum 50 KB",
       {.minKb = 10, .maxKb = 50}},
      {"If the size is less than 10 KB or more than 50 KB, the file is rejected",
       {.minKb = 10, .maxKb = 50}},
      // "then" ends the clause as a comma does.
      {"If the size is more than 50 KB then rescan it so that it is less than 50 KB",
       {.maxKb = 50}},
      {"Si la taille du fichier est supérieure à 100 Ko, réduisez la résolution.", {.maxKb = 100}},
      {"S\u2019il est inférieur à 20 Ko, augmentez la qualité. Taille maximale : 100 Ko",
       {.minKb = 20, .maxKb = 100}},
      {"Si el archivo pesa más de 300 KB, redúzcalo", {.maxKb = 300}},
      {"Si la imagen es inferior a 20 KB, escanéela de nuevo; máximo 100 KB",
       {.minKb = 20, .maxKb = 100}},
      {"إذا كان حجم الصورة أكثر من ٥٠ كيلوبايت، يرجى تصغيرها", {.maxKb = 50}},
      {"لو كان الملف يزيد عن ٢٠٠ ك.ب فلن يقبل", {.maxKb = 200}},
      {"اذا كان الملف أقل من ١٠ ك.ب، أعد المسح. الحد الأقصى ١٠٠ ك.ب", {.minKb = 10, .maxKb = 100}},
  });
  // What follows the clause, or a condition that is the requirement itself ("only if"), reads as
  // before.
  expect_rules({
      {"If uploading a photo, it must be under 50 KB", {.maxKb = 50}},
      {"Signature (if any) must be less than 20 KB", {.maxKb = 20}},
      {"Signature, if any: less than 20 KB", {.maxKb = 20}},
      {"The photo is accepted only if it is less than 50 KB", {.maxKb = 50}},
      {"Seulement si le fichier est inférieur à 50 Ko", {.maxKb = 50}},
      {"يقبل الملف فقط إذا كان أقل من ٥٠ ك.ب", {.maxKb = 50}},
  });
}

// A number that begins a pixel pair, or carries a pixel, length or resolution unit, is another
// measure: it never borrows the size unit as the far end of a range.
TEST(RuleParser, AnotherMeasureIsNeverTheFarEndOfARange) {
  expect_rules({
      {"The max size is 15KB and 100x100 pixels.", {.maxKb = 15, .width = 100, .height = 100}},
      {"Max 20 KB and 600 px wide", {.maxKb = 20}},
      {"JPG, max 50 KB and 300 dpi", {.maxKb = 50, .format = OutFormat::Jpeg, .dpi = 300}},
      {"Taille maximale 30 Ko et 200 x 230 pixels", {.maxKb = 30, .width = 200, .height = 230}},
      {"Peso máximo 50 KB y 240 x 320 píxeles", {.maxKb = 50, .width = 240, .height = 320}},
      {"الحجم الأقصى ٥٠ ك.ب و ٢٠٠ × ٢٣٠ بكسل", {.maxKb = 50, .width = 200, .height = 230}},
  });
}

// Millimetres and centimetres in their common spellings, and a bracket closing the pair before its
// unit, give a physical size, never pixels.
TEST(RuleParser, MillimetresAreNeverPixels) {
  const auto mm_35x45 =
      Rule{.notes = {note("rule.lengthNeedsDpi", {{"h", 45.0}, {"unit", "mm"}, {"w", 35.0}})},
           .length = RuleLength{35, 45, "mm"}};
  const auto cm_35x45 =
      Rule{.notes = {note("rule.lengthNeedsDpi", {{"h", 4.5}, {"unit", "cm"}, {"w", 3.5}})},
           .length = RuleLength{3.5, 4.5, "cm"}};
  expect_rules({
      {"صورة شخصية حديثة بخلفية بيضاء وبمقاس 35×45 ملم", mm_35x45},
      {"يجب أن يكون مقاسها (35×45) ملم", mm_35x45},
      {"photo d'identité 35 x 45 millimètres", mm_35x45},
      {"Format (3,5 x 4,5) centimètres", cm_35x45},
      {"Passport photo 35 x 45 millimeters", mm_35x45},
      {"Photo size (3.5 x 4.5) cm", cm_35x45},
      {"3.5 x 4.5 centimetres", cm_35x45},
      {"3.5 cms x 4.5 cms", cm_35x45},
      {"fotografía de 35 x 45 milímetros", mm_35x45},
      {"3,5 x 4,5 centímetros", cm_35x45},
      {"مقاس ٣٫٥ × ٤٫٥ سنتيمتر", cm_35x45},
      // The bracket stands before a pixel unit too, and the walk goes on after the unit.
      {"(600 x 800) px, under 100 KB", {.maxKb = 100, .width = 600, .height = 800}},
  });
}

// A More word after a size ("20 KB or more", "500kb a más") makes it a minimum, and a Less word a
// maximum; a More word that leads to a size of its own ("or more than 50 KB") is left to it.
TEST(RuleParser, OrMoreAfterASizeIsAMinimum) {
  expect_rules({
      {"Lo óptimo es que pesen entre 500kb a más", {.minKb = 500}},
      {"El archivo debe pesar 20 KB o más", {.minKb = 20}},
      {"File size: 50 KB or more", {.minKb = 50}},
      {"10 KB and above, up to 50 KB", {.minKb = 10, .maxKb = 50}},
      {"Taille : 100 Ko ou plus", {.minKb = 100}},
      {"100 Ko et plus. JPG", {.minKb = 100, .format = OutFormat::Jpeg}},
      {"الحجم ٢٠ ك.ب أو أكثر", {.minKb = 20}},
      {"٢٠ كيلوبايت وأكثر", {.minKb = 20}},
      {"Minimum 10 KB, 50 KB or less", {.minKb = 10, .maxKb = 50}},
      {"mínimo 10 KB, 50 KB o menos", {.minKb = 10, .maxKb = 50}},
      {"minimum 10 Ko, 50 Ko ou moins", {.minKb = 10, .maxKb = 50}},
      {"الحد الأدنى ١٠ ك.ب، ٥٠ ك.ب أو أقل", {.minKb = 10, .maxKb = 50}},
      // In a condition the reading turns as it does for a More word before the size.
      {"If the file is 50 KB or more, it is rejected", {.maxKb = 50}},
  });
}

// A maximum in MB is counted at 1,000 KB per MB, so that the output passes a form counting either
// 1,000 or 1,024 bytes per KB; a minimum in MB stays at 1,024 KB per MB.
TEST(RuleParser, AMegabyteMaximumHoldsUnderEitherCount) {
  expect_rules({
      {"max 2 MB", {.maxKb = 2000}},
      {"minimum 1 MB", {.minKb = 1024}},
      {"1 to 2 MB", {.minKb = 1024, .maxKb = 2000}},
      {"Taille : 500 Ko à 1,5 Mo", {.minKb = 500, .maxKb = 1500}},
      {"Le fichier ne doit pas dépasser 3 Mo", {.maxKb = 3000}},
      {"tamaño máximo 5 MB", {.maxKb = 5000}},
      {"الحد الأقصى ٢ ميجابايت", {.maxKb = 2000}},
      {"الحد الأدنى ١ م.ب والأقصى ٢ م.ب", {.minKb = 1024, .maxKb = 2000}},
  });
}

// "Au moins", "al menos", "por lo menos" and the negated Arabic "less" ("لا يقل") are floors,
// though "moins", "menos" and "يقل" alone are "less"; "au plus" is a ceiling.
TEST(RuleParser, AtLeastIsAMinimum) {
  expect_rules({
      {"au moins 10 Ko", {.minKb = 10}},
      {"La taille doit être d'au moins 20 Ko et au plus 100 Ko", {.minKb = 20, .maxKb = 100}},
      {"La taille doit être d\u2019au moins 20 Ko", {.minKb = 20}},
      {"100 Ko au plus", {.maxKb = 100}},
      {"al menos 10 KB", {.minKb = 10}},
      {"por lo menos 20 KB", {.minKb = 20}},
      {"El archivo debe pesar al menos 10 KB y como máximo 50 KB", {.minKb = 10, .maxKb = 50}},
      {"لا يقل عن 20 كيلوبايت", {.minKb = 20}},
      {"يجب ألا تقل عن ٢٠ ك.ب", {.minKb = 20}},
      {"لا يقل حجم الصورة عن ١٠ ك.ب ولا يزيد عن ٥٠ ك.ب", {.minKb = 10, .maxKb = 50}},
      // The words alone still read as before.
      {"at least 20 KB", {.minKb = 20}},
      {"no menos de 10 KB", {.minKb = 10}},
      {"moins de 50 Ko", {.maxKb = 50}},
      {"plus de 10 Ko", {.minKb = 10}},
      {"menos de 50 KB", {.maxKb = 50}},
      {"يقل عن ٥٠ ك.ب", {.maxKb = 50}},
      {"de 20 au 50 Ko", {.minKb = 20, .maxKb = 50}},
  });
}

// "cannot" and every contraction in "n't" ("can't", "doesn't", "won’t") turn a bound round, as
// "not" does.
TEST(RuleParser, ContractedNegations) {
  expect_rules({
      {"File size cannot be more than 50 KB", {.maxKb = 50}},
      {"can't be more than 50 KB", {.maxKb = 50}},
      {"It can\u2019t be more than 50 KB", {.maxKb = 50}},
      {"The scan doesn't go over 100 KB", {.maxKb = 100}},
      {"It WOULDN'T BE LESS THAN 10 KB", {.minKb = 10}},
      {"Size isn't more than 20 KB", {.maxKb = 20}},
      {"file size shouldn't exceed 200 kb", {.maxKb = 200}},
  });
}

TEST(RuleParser, MayorIsMore) {
  expect_rules({
      {"Peso mayor a 10 KB", {.minKb = 10}},
      {"tamaño mayor que 20 KB", {.minKb = 20}},
      {"Peso: mayor a 10 KB y hasta 50 KB", {.minKb = 10, .maxKb = 50}},
      {"50 KB o mayor", {.minKb = 50}},
      {"El peso no debe ser mayor a 500 KB", {.maxKb = 500}},
  });
}

// "Min 20 KB Max 50 KB": a bound word standing between two sizes belongs to the second one when a
// bound is already pending for the first.
TEST(RuleParser, ABoundWordBetweenTwoSizesBelongsToTheSecond) {
  expect_rules({
      {"Min 20 KB Max 50 KB", {.minKb = 20, .maxKb = 50}},
      {"minimum 20 KB maximum 50 KB", {.minKb = 20, .maxKb = 50}},
      {"Max 50KB Min 20KB", {.minKb = 20, .maxKb = 50}},
      {"Mínimo 10 KB Máximo 20 KB", {.minKb = 10, .maxKb = 20}},
      {"more than 20 KB max 50 KB", {.minKb = 20, .maxKb = 50}},
      // Without a pending bound, or without a number after it, the word still ends the size.
      {"50 KB max", {.maxKb = 50}},
      {"min 10 KB 50 KB max", {.minKb = 10, .maxKb = 50}},
      {"min 20 KB, max 50 KB", {.minKb = 20, .maxKb = 50}},
  });
  expect_failures({
      {"min 60 KB max 50 KB", note("rule.floorAboveCeiling", {{"max", 50u}, {"min", 60u}})},
      {"20 KB max 30 KB min", note("rule.floorAboveCeiling", {{"max", 20u}, {"min", 30u}})},
  });
}

// A pair followed by a bracketed marker that names the height first is read height first.
TEST(RuleParser, AHeightFirstMarkerSwapsThePair) {
  const auto mm_35x45 =
      Rule{.notes = {note("rule.lengthNeedsDpi", {{"h", 45.0}, {"unit", "mm"}, {"w", 35.0}})},
           .length = RuleLength{35, 45, "mm"}};
  expect_rules({
      {"Signature 80 × 250 (height × width) pixels", {.width = 250, .height = 80}},
      {"Photo: 45 x 35 mm (H x W)", mm_35x45},
      {"Foto 45 x 35 mm (alto x ancho)", mm_35x45},
      {"Photo 45 x 35 mm (hauteur x largeur)", mm_35x45},
      {"صورة ٤٥ × ٣٥ مم (الارتفاع × العرض)", mm_35x45},
      {"(45 x 35) mm [Height by Width]", mm_35x45},
      {"200 x 100 px (h×w), under 50 KB", {.maxKb = 50, .width = 100, .height = 200}},
      {"200 x 100 (H*W)", {.width = 100, .height = 200}},
      {"200 by 100 (height by width) px", {.width = 100, .height = 200}},
      // A width-first marker, or a marker apart from the pair, changes nothing.
      {"200 x 100 px (width x height)", {.width = 200, .height = 100}},
      {"200 x 100 px, (height x width)", {.width = 200, .height = 100}},
      {"200 x 100 px (height x width", {.width = 200, .height = 100}},
  });
}

// A line break inside one rule text (text pasted from a PDF) does not end a condition; a sentence
// end, a comma, a colon or "then" still does.
TEST(RuleParser, ALineBreakDoesNotEndACondition) {
  expect_rules({
      {"Keep the scan under 80 KB. If the photo is\nmore than 80 KB, scan it again", {.maxKb = 80}},
      {"Keep the scan under 80 KB. If the photo is\r\nmore than 80 KB, scan it again",
       {.maxKb = 80}},
      {"Taille maximale 100 Ko. Si le fichier est\nsupérieur à 100 Ko, réduisez-le",
       {.maxKb = 100}},
      {"Máximo 300 KB. Si el archivo pesa\nmás de 300 KB, redúzcalo", {.maxKb = 300}},
      {"If the scan is more than 50 KB, reduce the resolution\nThe file must be more than 10 KB",
       {.minKb = 10, .maxKb = 50}},
      {"If the scan is more than 50 KB reduce it.\nThe file must be more than 10 KB",
       {.minKb = 10, .maxKb = 50}},
  });
}

// Pixel pairs offered as alternatives, a screen's resolution, and a pair written after one that
// carries a bound word do not set the image's size.
TEST(RuleParser, PairsThatAreNotTheImageSize) {
  const auto mm_40x50 =
      Rule{.notes = {note("rule.lengthNeedsDpi", {{"h", 50.0}, {"unit", "mm"}, {"w", 40.0}})},
           .length = RuleLength{40, 50, "mm"}};
  expect_rules({
      {"JPG, max 100 KB, e.g. 600x400 or 1200x800 pixels",
       {.maxKb = 100, .format = OutFormat::Jpeg}},
      {"max 100 KB, 600x400 px or 1200x800 px or 1800x1200 px", {.maxKb = 100}},
      {"Taille max 100 Ko, par exemple 600x400 ou 1200x800 pixels", {.maxKb = 100}},
      {"máximo 100 KB, por ejemplo 600x400 o 1200x800 píxeles", {.maxKb = 100}},
      {"الحد الأقصى ١٠٠ ك.ب، مثلا ٦٠٠×٤٠٠ أو ١٢٠٠×٨٠٠ بكسل", {.maxKb = 100}},
      {"Max 200 KB. Best viewed at a screen resolution of 1280x1024", {.maxKb = 200}},
      {"Fichier de 100 Ko maximum, pour un écran réglé en 1024 X 768", {.maxKb = 100}},
      {"Máximo 100 KB; resolución de pantalla 1024 x 768", {.maxKb = 100}},
      {"الحد الأقصى ١٠٠ ك.ب، دقة شاشة ١٠٢٤ × ٧٦٨", {.maxKb = 100}},
      {"الحد الأقصى ١٠٠ ك.ب، دقة الشاشة ١٠٢٤ × ٧٦٨", {.maxKb = 100}},
      {"Photo at least 40 x 50 mm; it will be trimmed to 30 x 40 mm", mm_40x50},
      {"Photo d'au moins 40 x 50 mm, elle sera recadrée à 30 x 40 mm", mm_40x50},
      {"at least 600 x 800 pixels; it will then be resized to 300 x 400",
       {.width = 600, .height = 800}},
      // A single pair, a screen named further back, and a bound word on both pairs read as before.
      {"600x400 or larger", {.width = 600, .height = 400}},
      {"Take a screen shot, then crop it to 600 x 800 pixels", {.width = 600, .height = 800}},
      {"min 100 x 100, max 200 x 300", {.width = 200, .height = 300}},
      {"35 x 45 mm or 600 x 800 px",
       {.width = 600,
        .height = 800,
        .notes = {note("rule.lengthNotPixels")},
        .length = RuleLength{35, 45, "mm"}}},
  });
  expect_failures({{"e.g. 600x400 or 1200x800 pixels", note("rule.nothing")}});
}

// Forms often state a limit by what they refuse: a More or Less word in a clause with a refusal
// ("rejected", "not accepted", "no se aceptan", "لا تقبل") names the files turned away, so it reads
// the other way round.
TEST(RuleParser, ARefusalTurnsItsComparisonRound) {
  expect_rules({
      {"Files over 80 KB will be rejected", {.maxKb = 80}},
      {"Photos of more than 80 KB are not accepted", {.maxKb = 80}},
      {"Files below 10 KB will be rejected", {.minKb = 10}},
      {"Scans smaller than 10 KB won't be accepted", {.minKb = 10}},
      {"Do not upload files of more than 2 MB", {.maxKb = 2000}},
      {"Photos above 100 KB are not allowed", {.maxKb = 100}},
      {"Uploads under 5 KB are prohibited", {.minKb = 5}},
      {"Up to 80 KB (files under 15 KB are not accepted)", {.minKb = 15, .maxKb = 80}},
      {"Files of 50 KB or more will be rejected", {.maxKb = 50}},
      {"Files of more than 80 KB or less than 10 KB will be rejected", {.minKb = 10, .maxKb = 80}},
      {"Les fichiers de plus de 2 Mo seront refusés", {.maxKb = 2000}},
      {"Les photos de moins de 10 Ko sont rejetées", {.minKb = 10}},
      {"Fichiers de plus de 500 Ko interdits", {.maxKb = 500}},
      {"No se aceptan archivos de más de 2 MB", {.maxKb = 2000}},
      {"Archivos de menos de 10 KB serán rechazados", {.minKb = 10}},
      {"No se admiten fotografías de más de 100 KB", {.maxKb = 100}},
      {"No se aceptarán imágenes de menos de 10 KB", {.minKb = 10}},
      {"Archivos de más de 2 MB no permitidos", {.maxKb = 2000}},
      {"لا تقبل الملفات التي يزيد حجمها عن 2 ميغابايت", {.maxKb = 2000}},
      {"الملفات التي يقل حجمها عن ١٠ ك.ب مرفوضة", {.minKb = 10}},
      {"لن تقبل الصور التي يزيد حجمها عن ١٠٠ ك.ب", {.maxKb = 100}},
      {"ترفض الملفات التي يزيد حجمها عن ٥٠٠ ك.ب", {.maxKb = 500}},
  });
  // An exceeding size is over the ceiling with or without a refusal; "larger" is no comparison
  // word, so its lone size stays the ceiling.
  expect_rules({
      {"Photos exceeding 200 KB will be rejected", {.maxKb = 200}},
      {"Files that exceed 2 MB are not accepted", {.maxKb = 2000}},
      {"Les fichiers qui dépassent 2 Mo seront refusés", {.maxKb = 2000}},
      {"Files larger than 80 KB will not be accepted", {.maxKb = 80}},
  });
  // The limit itself, followed by what happens to a file that misses it, reads as before: a
  // requirement word before the comparison, "otherwise" between, another clause, a negation or a
  // condition.
  expect_rules({
      {"The photo must be less than 50 KB or it will be rejected", {.maxKb = 50}},
      {"Keep it under 50 KB, otherwise it will be rejected", {.maxKb = 50}},
      {"Size less than 50 KB otherwise the form is rejected", {.maxKb = 50}},
      {"The photo is less than 50 KB or it will be rejected", {.maxKb = 50}},
      {"Files that are more than 10 KB or else they are not accepted", {.minKb = 10}},
      {"La photo doit faire moins de 50 Ko sinon elle sera refusée", {.maxKb = 50}},
      {"La foto debe pesar menos de 50 KB o será rechazada", {.maxKb = 50}},
      {"يجب أن يكون الحجم أقل من ٥٠ ك.ب وإلا سيتم رفض الطلب", {.maxKb = 50}},
      {"Less than 50 KB; scanned copies are not accepted", {.maxKb = 50}},
      {"Stained scans are not allowed, size less than 50 KB", {.maxKb = 50}},
      {"File size cannot be more than 50 KB, it will not be accepted", {.maxKb = 50}},
      {"If the file is more than 50 KB it will be rejected", {.maxKb = 50}},
      {"Only files under 50 KB are accepted", {.maxKb = 50}},
  });
}

// A negation after a comparison's size is a refusal of that size, as a refusal word is.
TEST(RuleParser, ANegationAfterItsComparisonIsARefusal) {
  expect_rules({
      {"less than 10 KB is not accepted", {.minKb = 10}},
      {"Photos under 10 KB aren't accepted. Max 50 KB", {.minKb = 10, .maxKb = 50}},
      {"over 100 KB will not be permitted", {.maxKb = 100}},
      {"moins de 15 Ko ne sont pas acceptés", {.minKb = 15}},
      {"Les images de plus de 1 Mo ne sont pas acceptées", {.maxKb = 1000}},
      {"menos de 10 KB no serán aceptados", {.minKb = 10}},
      {"Más de 200 KB no se aceptan", {.maxKb = 200}},
      {"أقل من ١٠ ك.ب غير مقبول", {.minKb = 10}},
      {"الملفات التي حجمها أقل من ١٠ ك.ب لا تقبل", {.minKb = 10}},
  });
}

// A bound word alone in brackets right after a size applies to that size.
TEST(RuleParser, ABracketedBoundAfterASize) {
  expect_rules({
      {"Size: 20KB(Min) - 100KB(Max)", {.minKb = 20, .maxKb = 100}},
      {"Photo 20 KB (min.) to 50 KB (max.)", {.minKb = 20, .maxKb = 50}},
      {"Signature: 10 KB (minimum)", {.minKb = 10}},
      {"10 KB (at least)", {.minKb = 10}},
      {"Taille : 20 Ko (min) - 100 Ko (max)", {.minKb = 20, .maxKb = 100}},
      {"Tamaño: 20 KB (mín.) - 100 KB (máx.)", {.minKb = 20, .maxKb = 100}},
      {"الحجم ٢٠ ك.ب (الحد الأدنى) - ١٠٠ ك.ب (الحد الأقصى)", {.minKb = 20, .maxKb = 100}},
      // It wins over a pending bound, as "50 KB max" does.
      {"Maximum: 10 KB (min)", {.minKb = 10}},
      // A bracket that says more is not a bound of the size before it.
      {"20 KB (max 50 KB)", {.maxKb = 50}},
      {"Photo 20 KB (minimum size of the scan)", {.maxKb = 20}},
  });
}

// A pair followed by a dpi word is a resolution, not a pixel size: the dpi when both numbers agree.
TEST(RuleParser, APairWithADpiWordIsAResolution) {
  expect_rules({
      {"Resolution not more than 300 X 300 DPI", {.dpi = 300}},
      {"300 x 300 ppi, max 50 KB", {.maxKb = 50, .dpi = 300}},
      {"Résolution 200 x 200 ppp", {.dpi = 200}},
      {"Resolución de 300 x 300 ppp", {.dpi = 300}},
      {"دقة ٣٠٠ × ٣٠٠ نقطة لكل بوصة", {.dpi = 300}},
      {"٣٠٠ نقطة لكل بوصة", {.dpi = 300}},
      {"Scan at 300 x 600 dpi, 200 x 230 pixels", {.width = 200, .height = 230}},
  });
  expect_failures({{"300 x 600 dpi", note("rule.nothing")}});
}

// A total size is the ceiling only when no other is read: a per-file limit wins over it.
TEST(RuleParser, ATotalGivesWayToAPerFileCeiling) {
  expect_rules({
      {"Maximum 5 MB per file, with a maximum total of 10 MB per application", {.maxKb = 5000}},
      {"Max 10 MB in total and 2 MB per file", {.maxKb = 2000}},
      {"2 MB per file, 10 MB in total", {.maxKb = 2000}},
      {"Each file max 2 MB, total 10 MB", {.maxKb = 2000}},
      {"The combined size may not exceed 10 MB. Each file up to 2 MB", {.maxKb = 2000}},
      {"All files together up to 8 MB, each under 1 MB", {.maxKb = 1000}},
      {"5 Mo maximum par fichier, 10 Mo au total", {.maxKb = 5000}},
      {"Taille totale maximale 10 Mo, 2 Mo par fichier", {.maxKb = 2000}},
      {"Máximo 5 MB por archivo y 10 MB en total", {.maxKb = 5000}},
      {"Máximo 2 MB por archivo y máximo 10 MB en total", {.maxKb = 2000}},
      {"2 Mo maximum par fichier et 10 Mo maximum au total", {.maxKb = 2000}},
      {"الحد الأقصى ٥ ميغابايت لكل ملف، والحجم الإجمالي لا يزيد عن ١٠ ميغابايت", {.maxKb = 5000}},
      {"مجموع الملفات ١٠ ميغابايت والحد الأقصى للملف ٢ ميغابايت", {.maxKb = 2000}},
      // Alone, a total is the ceiling; a floor beside it is kept.
      {"The total size must not exceed 10 MB", {.maxKb = 10000}},
      {"10 MB in total", {.maxKb = 10000}},
      {"Taille totale 10 Mo", {.maxKb = 10000}},
      {"الحجم الإجمالي ١٠ ميغابايت", {.maxKb = 10000}},
      {"At least 10 KB each, 10 MB in total", {.minKb = 10, .maxKb = 10000}},
  });
}

// A condition names what happens to a file outside the limits: a range or a pixel pair in it sets
// nothing, and a single comparison in it reads the other way round.
TEST(RuleParser, ARangeOrAPairInAConditionSetsNothing) {
  expect_rules({
      {"If the file is larger than 2-3 MB, please compress it first. Maximum 5 MB.",
       {.maxKb = 5000}},
      {"If your scan is 600 x 800 pixels or bigger, reduce it; max 100 KB", {.maxKb = 100}},
      {"Si le fichier fait entre 5 et 6 Mo, compressez-le. Maximum 4 Mo", {.maxKb = 4000}},
      {"Si la photo dépasse 1000 x 1000 pixels, elle sera réduite. 50 Ko maximum", {.maxKb = 50}},
      {"Si el archivo pesa entre 2 y 3 MB, comprímalo; máximo 5 MB", {.maxKb = 5000}},
      {"Si la imagen supera 1000 x 1000 píxeles, se reducirá. Máximo 50 KB", {.maxKb = 50}},
      {"إذا كان الملف بين ٢ و ٣ ميغابايت، قم بضغطه. الحد الأقصى ٥ ميغابايت", {.maxKb = 5000}},
      {"إذا كانت الصورة أكبر من ١٠٠٠ × ١٠٠٠ بكسل، سيتم تصغيرها. الحد الأقصى ٥٠ ك.ب", {.maxKb = 50}},
      {"If the file is more than 50 KB, reduce it", {.maxKb = 50}},
      // Outside the condition the same range and pair read as before.
      {"If needed, compress it: 2-3 MB, 1000 x 1000 pixels",
       {.minKb = 2048, .maxKb = 3000, .width = 1000, .height = 1000}},
  });
  expect_failures({
      {"If your scan is bigger than 1000 x 1000 pixels it will be resized", note("rule.nothing")},
      {"Si la imagen pesa entre 2 y 3 MB, redúzcala", note("rule.nothing")},
  });
}

// Form texts as real forms write them, each read as the form means it.
TEST(RuleParser, RealFormTexts) {
  expect_readings({
      {"Files over 80 KB will be rejected", Rule{.maxKb = 80}},
      {"Photos of more than 80 KB are not accepted", Rule{.maxKb = 80}},
      {"Files below 10 KB will be rejected", Rule{.minKb = 10}},
      {"Les fichiers de plus de 2 Mo seront refusés", Rule{.maxKb = 2000}},
      {"No se aceptan archivos de más de 2 MB", Rule{.maxKb = 2000}},
      {"لا تقبل الملفات التي يزيد حجمها عن 2 ميغابايت", Rule{.maxKb = 2000}},
      {"Up to 80 KB (files under 15 KB are not accepted)", Rule{.minKb = 15, .maxKb = 80}},
      {"The minimum size of the photograph you upload to the portal is 20 KB", Rule{.minKb = 20}},
      {"El tamaño mínimo de la fotografía que se puede subir al portal es 20 KB",
       Rule{.minKb = 20}},
      {"Size: 20KB(Min) - 100KB(Max)", Rule{.minKb = 20, .maxKb = 100}},
      {"Resolution not more than 300 X 300 DPI", Rule{.dpi = 300}},
      {"Maximum 5 MB per file, with a maximum total of 10 MB per application", Rule{.maxKb = 5000}},
      {"If the file is larger than 2-3 MB, please compress it first. Maximum 5 MB.",
       Rule{.maxKb = 5000}},
      {"If your scan is bigger than 1000 x 1000 pixels it will be resized",
       fail(note("rule.nothing"))},
  });
}

// The written length has the digits the text gave, as the note does.
TEST(RuleParser, LengthsAreWrittenAsRead) {
  const Result<Rule> rule = parse_rule_text("1.00988x1cm");
  ASSERT_TRUE(rule) << rule.error();
  EXPECT_EQ(rule->notes, std::vector<std::string>{note(
                             "rule.lengthNeedsDpi", {{"h", 1.0}, {"unit", "cm"}, {"w", 1.00988}})});
  EXPECT_NE(rule->notes[0].find(R"("w":"1.00988")"), std::string::npos);
  EXPECT_EQ(json::write_compact(to_json(*rule)["length"]),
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
  EXPECT_EQ(length->notes, std::vector<std::string>{note(
                               "rule.lengthNeedsDpi", {{"h", 2.0}, {"unit", "cm"}, {"w", inf}})});
  EXPECT_NE(length->notes[0].find(R"("w":"inf")"), std::string::npos);
  EXPECT_EQ(to_json(*length)["length"].dump(), R"({"width":null,"height":2.0,"unit":"cm"})");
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
  EXPECT_EQ(to_json(Rule{}).dump(),
            R"({"minKb":null,"maxKb":null,"width":null,"height":null,"format":null,"notes":[],)"
            R"("dpi":null,"length":null})");
  const Result<Rule> rule = parse_rule_text("PNG 10 to 20 KB, 35 x 45 mm");
  ASSERT_TRUE(rule);
  EXPECT_EQ(to_json(*rule).dump(),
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
