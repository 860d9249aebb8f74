/*
 * Checks how rule text is split into typed tokens: classify_word gives one word its kind and
 * sub-code, normalize_digits folds Arabic-Indic and extended Arabic-Indic digits to ASCII, and
 * tokenize_rule_text turns a whole text into RuleToken values. The helpers describe and
 * unknown_codes print a token list as one short string, so each case compares one expected line.
 * Cases cover listed spellings in several scripts, phrases joined into one token, apostrophes,
 * number separators, list items and line breaks, overflow of numbers, and a time bound on long
 * input.
 */
#include "rule/rule_words.h"

#include "base/localized_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace zorva {
namespace {

// Gives the printable name of a kind for describe; the cast indexes the array, so its names must
// stay in WordKind's declaration order, one per kind, or every later name shifts.
const char* kind_name(WordKind kind) {
  constexpr const char* names[] = {"Number", "SizeUnit", "Pixels",     "LengthUnit", "Dpi",
                                   "By",     "RangeTo",  "UpperBound", "LowerBound", "Less",
                                   "More",   "Exceed",   "Negation",   "Format",     "Condition",
                                   "Or",     "Only",     "Unknown"};
  // No bound check: a kind past the last name would read outside the array.
  return names[static_cast<int>(kind)];
}

// Tokens as one line, e.g. "20 SizeUnit/0 Unknown": numbers by value, units and formats with
// their sub-code.
std::string describe(const std::vector<RuleToken>& tokens) {
  std::string out;
  for (const RuleToken& token : tokens) {
    // One space between tokens and none at the start, so an empty token list prints as "".
    if (!out.empty()) out += ' ';
    if (token.kind == WordKind::Number) {
      out += format_double(token.value);
      continue;
    }
    out += kind_name(token.kind);
    // Only these three kinds carry a sub-code worth printing; for the others it is left out, so
    // "Pixels" prints bare.
    if (token.kind == WordKind::SizeUnit || token.kind == WordKind::LengthUnit ||
        token.kind == WordKind::Format) {
      out += '/' + std::to_string(token.sub);
    }
  }
  return out;
}

TEST(RuleWords, ClassifyWord) {
  struct Case {
    const char* word;
    WordKind kind;
    std::uint8_t sub;
  };
  // Each row is one word and the kind and sub-code it must get; both are compared, so a
  // punctuation mark classed Unknown still has to carry its own sub-code.
  const Case cases[] = {
      {"k", WordKind::SizeUnit, kKb},
      {"kilooctets", WordKind::SizeUnit, kKb},
      {"كيلوبايت", WordKind::SizeUnit, kKb},  // 16 bytes, the longest entries
      {"mégaoctets", WordKind::SizeUnit, kMb},
      {"megaoctets", WordKind::SizeUnit, kMb},
      {"ميجابايت", WordKind::SizeUnit, kMb},
      {"octets", WordKind::SizeUnit, kBytes},
      {"píxeles", WordKind::Pixels, 0},
      {"بيكسل", WordKind::Pixels, 0},
      {"mm", WordKind::LengthUnit, kMm},
      {"بوصة", WordKind::LengthUnit, kIn},
      {"pulgadas", WordKind::LengthUnit, kIn},
      {"ppp", WordKind::Dpi, 0},
      {"×", WordKind::By, 0},
      {"—", WordKind::RangeTo, 0},
      {"à", WordKind::RangeTo, 0},
      {"و", WordKind::RangeTo, 0},
      {"≤", WordKind::UpperBound, 0},
      {"الأقصى", WordKind::UpperBound, 0},
      {"≥", WordKind::LowerBound, 0},
      {"inférieure", WordKind::Less, 0},
      {"يزيد", WordKind::More, 0},
      {"sobrepasar", WordKind::Exceed, 0},
      {"n't", WordKind::Negation, 0},
      {"jpe", WordKind::Format, 0},
      {"tif", WordKind::Format, 4},
      {"pdf", WordKind::Format, 5},
      {"ملم", WordKind::LengthUnit, kMm},
      {"millimètres", WordKind::LengthUnit, kMm},
      {"millimeter", WordKind::LengthUnit, kMm},
      {"milímetros", WordKind::LengthUnit, kMm},
      {"ملليمتر", WordKind::LengthUnit, kMm},
      {"centimètre", WordKind::LengthUnit, kCm},
      {"centimetres", WordKind::LengthUnit, kCm},
      {"centímetros", WordKind::LengthUnit, kCm},
      {"cms", WordKind::LengthUnit, kCm},
      {"if", WordKind::Condition, 0},
      {"s'il", WordKind::Condition, 0},
      {"إذا", WordKind::Condition, 0},
      {"اذا", WordKind::Condition, 0},
      {"únicamente", WordKind::Only, 0},
      {"فقط", WordKind::Only, 0},
      {"ó", WordKind::Or, 0},
      {"أو", WordKind::Or, 0},
      {",", WordKind::Unknown, kClauseEnd},
      {"؟", WordKind::Unknown, kSentenceEnd},
      {";", WordKind::Unknown, kSentenceEnd},
      {".", WordKind::Unknown, kFullStop},
      {"then", WordKind::Unknown, kClauseEnd},
      {"）", WordKind::Unknown, kCloseBracket},
      {"(", WordKind::Unknown, kOpenBracket},
      {"*", WordKind::Unknown, kAsterisk},
      {"hauteur", WordKind::Unknown, kHeightWord},
      {"الارتفاع", WordKind::Unknown, kHeightWord},
      {"ancho", WordKind::Unknown, kWidthWord},
      {"w", WordKind::Unknown, kWidthWord},
      {"écran", WordKind::Unknown, kScreenWord},
      {"شاشة", WordKind::Unknown, kScreenWord},
      {"rejected", WordKind::Unknown, kRefusal},
      {"refusées", WordKind::Unknown, kRefusal},
      {"rechazadas", WordKind::Unknown, kRefusal},
      {"مرفوضة", WordKind::Unknown, kRefusal},
      {"accepted", WordKind::Unknown, kAcceptance},
      {"acceptés", WordKind::Unknown, kAcceptance},
      {"admiten", WordKind::Unknown, kAcceptance},
      {"تقبل", WordKind::Unknown, kAcceptance},
      {"must", WordKind::Unknown, kRequirement},
      {"يجب", WordKind::Unknown, kRequirement},
      {"otherwise", WordKind::Unknown, kOtherwise},
      {"وإلا", WordKind::Unknown, kOtherwise},
      {"combined", WordKind::Unknown, kTotal},
      {"الإجمالي", WordKind::Unknown, kTotal},  // 16 bytes
      {"cannot", WordKind::Negation, 0},
      {"mayor", WordKind::More, 0},
      {"يقل", WordKind::Less, 0},
      {"تقل", WordKind::Less, 0},
      {"{", WordKind::Unknown, kOtherWord},
      // Only the listed spellings: no other plural, accent or case, no Unicode normalisation.
      {"megaoctet", WordKind::Unknown, 0},
      {"mégaoctet\xCC\x81", WordKind::Unknown, 0},
      {"ma\xCC\x81x", WordKind::Unknown, 0},  // "máx" with a combining accent
      {"KB", WordKind::Unknown, 0},
      {"pixel's", WordKind::Unknown, 0},
      {"in", WordKind::Unknown, 0},
      {"", WordKind::Unknown, 0},
      {"kilooctetsssss", WordKind::Unknown, 0},
      {"abcdefghijklmnopq", WordKind::Unknown, 0},
  };
  // The word itself is streamed with each failure so a failing row can be found in the table.
  for (const Case& c : cases) {
    const WordClass got = classify_word(c.word);
    EXPECT_EQ(got.kind, c.kind) << c.word;
    EXPECT_EQ(got.sub, c.sub) << c.word;
  }
}

TEST(RuleWords, NormalizeDigits) {
  // Both digit sets fold to the same ASCII digits.
  EXPECT_EQ(normalize_digits("٠١٢٣٤٥٦٧٨٩"), "0123456789");
  EXPECT_EQ(normalize_digits("۰۱۲۳۴۵۶۷۸۹"), "0123456789");
  // Beside the digits, the Arabic decimal separator becomes "." and the Arabic thousands separator
  // ",", while Arabic letters and the "." between them are left as they are.
  EXPECT_EQ(normalize_digits("١٫٥ م.ب ١٬٢٠٠"), "1.5 م.ب 1,200");
  EXPECT_EQ(normalize_digits("KB ½ ² ߁"), "KB ½ ² ߁");  // other digits are not folded
}

TEST(RuleWords, Tokens) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  // Each text maps to the describe form of its tokens; a case's text is shown on failure.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\u00A0\u3000\u2028", ""},
      {"20KB", "20 SizeUnit/0"},
      {"20 kb", "20 SizeUnit/0"},
      {"20 K.B.", "20 SizeUnit/0"},
      {"0.250 MB", "250 SizeUnit/1"},
      {"1,5 Mo", "1.5 SizeUnit/1"},
      {"٥٠ ك.ب", "50 SizeUnit/0"},
      {"١٫٥ م.ب", "1.5 SizeUnit/1"},
      {"Up To 50 KB", "UpperBound 50 SizeUnit/0"},
      {"up  to", "UpperBound RangeTo"},
      {"mustn't exceed", "Unknown Negation Exceed"},
      {"shouldn't", "Unknown Negation"},
      // Every contraction in "n't" is its stem and a negation.
      {"don't", "Unknown Negation"},
      {"can't won't", "Unknown Negation Unknown Negation"},
      {"n't 'n't", "Negation Unknown Negation"},
      {"cannot", "Negation"},
      // A few phrases are one token, their words one space apart.
      {"au moins", "LowerBound"},
      {"d'au moins 20", "LowerBound 20"},
      {"d\u2019au plus", "UpperBound"},
      {"al menos por lo menos", "LowerBound LowerBound"},
      {"au  moins", "RangeTo Less"},
      {"au, moins", "RangeTo Unknown Less"},
      {"beau moins", "Unknown Less"},
      {"50 au plus", "50 UpperBound"},
      // A typographic apostrophe between letters reads as the ASCII one; elsewhere it is a
      // one-character token.
      {"mustn\u2019t exceed", "Unknown Negation Exceed"},
      {"\u00e9\u2019\u00e9", "Unknown"},
      {"\u2018jpg\u2019", "Unknown Format/0 Unknown"},
      {"\u2019t", "Unknown Unknown"},
      {"20\u2019kb\u2019", "20 Unknown SizeUnit/0 Unknown"},
      {"kb\u2019\u2019s", "SizeUnit/0 Unknown Unknown Unknown"},
      {"max.", "UpperBound Unknown"},
      {"k.b", "Unknown"},  // one word: a "." followed by a letter stays inside
      {"والأقصى", "RangeTo UpperBound"},
      {"وصورة", "Unknown"},
      {"وو", "RangeTo RangeTo"},
      {"50.", "50 Unknown"},
      {"1,200,000", "1200000"},
      {"1,200", "1200"},
      {"1.200", "1200"},
      {"3,5", "3.5"},
      {"12.3456", "12.3456"},
      {"1.234,5", "12345"},
      {"1.2.3", "123"},
      {".5", "Unknown 5"},
      {"JPG, 20", "Format/0 Unknown 20"},
      {"600x800px", "600 By 800 Pixels"},
      {"3.5x4.5cm", "3.5 By 4.5 LengthUnit/0"},
      {"kb20", "SizeUnit/0 20"},
      {"20–50 KB", "20 RangeTo 50 SizeUnit/0"},
      {"20—50", "20 RangeTo 50"},
      {"20\u221250", "20 Unknown 50"},  // the minus sign is not a dash word
      {"≤ 50 ≥ 10 < > ~ ×", "UpperBound 50 LowerBound 10 UpperBound LowerBound RangeTo By"},
      {"'", "Unknown"},
      {"MÁX 2 MO, PÍXELES", "UpperBound 2 SizeUnit/1 Unknown Pixels"},
      {"² ½", "Unknown Unknown"},
  };
  // Each tokenized text is compared in its describe form, with the input shown on failure.
  for (const Case& c : cases) EXPECT_EQ(describe(tokenize_rule_text(c.text)), c.tokens) << c.text;
}

// Words that set no limit still tell where a clause ends (a comma, a colon, a sentence end,
// "then"), and which marks and words make up a height-first marker or name a screen.
// The sub-code of each Unknown token as a letter from "a" (kOtherWord), "-" for other tokens.
std::string unknown_codes(const std::vector<RuleToken>& tokens) {
  // From the expected strings: "b" is a clause end, "c" a closing and "d" an opening bracket, "e"
  // an asterisk, "f" a height word, "g" a width word and "h" a screen word.
  std::string codes;
  for (const RuleToken& token : tokens) {
    // Tokens of any other kind print "-", so the string has one character per token and shows both
    // where Unknown tokens fall and which sub-code each has.
    codes += token.kind == WordKind::Unknown ? static_cast<char>('a' + token.sub) : '-';
  }
  return codes;
}

TEST(RuleWords, ClauseEndsAndBrackets) {
  // The text mixes a comma, "then", a line break, brackets, a colon and the line separator, so
  // each clause-end and bracket code can be checked in one pass.
  const auto tokens =
      tokenize_rule_text("if 50 kb, then\r\nmax (35×45) mm:\u2028x [H*W] screen size");
  EXPECT_EQ(describe(tokens),
            "Condition 50 SizeUnit/0 Unknown Unknown UpperBound Unknown 35 By 45 Unknown "
            "LengthUnit/1 Unknown By Unknown Unknown Unknown Unknown Unknown Unknown Unknown");
  // Read against the describe line: "," and "then" are "b", "(" is "d", ")" is "c", ":" is "b",
  // then "[" "H" "*" "W" "]" give "d", "f", "e", "g", "c", "screen" gives "h", and "size" is an
  // ordinary word "a"; the "x" in the middle is a By token and shows "-".
  EXPECT_EQ(unknown_codes(tokens), "---bb-d---c-b-dfegcha");
  // Line breaks are white space: they add no token.
  EXPECT_EQ(tokenize_rule_text("max\n\n50 kb").size(), 3u);
}

// A line break before a list item ends the sentence as a ";" does; other line breaks add nothing.
// A few phrases are words that set nothing: refusals and totals.
TEST(RuleWords, SentenceEndsAndPhrases) {
  struct Case {
    const char* text;
    const char* codes;
  };
  // "i" marks a sentence end, "j" a full stop, "k" a refusal, "l" an acceptance, "o" a total
  // phrase and "p" an abbreviation such as "e.g."; "a" is any ordinary word.
  const Case cases[] = {
      {"max.\n- 50 kb", "-ji---"},
      {"z\n* b\n  \u2022 c\r\n2. d\n١٠) e", "aieaiaai-jai-ca"},
      // Not list items: a dash or a number without white space after it, a decimal number.
      {"z\n-5\n2.5\n3 kb\n4.x", "a------j-"},
      {"z\n\n- b", "ai-a"},
      {"x.", "-j"},
      {"e.g. approx.", "pjpj"},
      {"not accepted; rejected", "-lik"},
      {"لن تقبل غير مقبولة لا تقبل", "kk-l"},
      {"au total, all files", "obo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unknown_codes(tokenize_rule_text(c.text)), c.codes) << c.text;
  }
  // The four-word Arabic phrase after 300 is one Dpi token.
  EXPECT_EQ(describe(tokenize_rule_text("300 نقطة لكل بوصة")), "300 Dpi");
}

TEST(RuleWords, NumbersBeyondADouble) {
  // Four hundred nines exceed the largest double, so the value is infinity and still one Number
  // token before the unit.
  const auto tokens = tokenize_rule_text(std::string(400, '9') + " kb");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_TRUE(std::isinf(tokens[0].value));

  // A comma followed by 401 digits is a decimal point, not a group of three, and the value
  // underflows to 0.
  const auto tiny = tokenize_rule_text("0," + std::string(400, '0') + "1");
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_EQ(tiny[0].value, 0.0);
}

TEST(RuleWords, LongTextsAreTokenizedInLinearTime) {
  std::string text;
  while (text.size() < 10000) text += "max 50 KB, ";
  // One number of 10000 digits with a single "." in it: one token.
  std::string digits = std::string(5000, '1') + "." + std::string(4999, '2');
  std::string arabic;
  while (arabic.size() < 10000) arabic += "وصورة ";
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(tokenize_rule_text(text).size(), 4 * (text.size() / 11));
  EXPECT_EQ(tokenize_rule_text(digits).size(), 1u);
  EXPECT_EQ(tokenize_rule_text(arabic).size(), arabic.size() / 11);
  // 10000 letters are one word, longer than any listed entry, so one Unknown token.
  EXPECT_EQ(tokenize_rule_text(std::string(10000, 'a')).size(), 1u);
  // Each comma is a token of its own.
  EXPECT_EQ(tokenize_rule_text(std::string(10000, ',')).size(), 10000u);
  // All five texts together must be tokenized within 500 ms, which a cost growing faster than the
  // input length would exceed.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace zorva
