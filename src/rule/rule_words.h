// Rule words and tokens: a pasted rule text becomes a flat list of tokens (numbers, and words and
// symbols looked up in a fixed vocabulary of English, French, Spanish and Arabic terms). The rule
// parser reads only the tokens, never the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

enum class WordKind : std::uint8_t {
  Number,    // a number read from digits
  SizeUnit,  // sub-code: kKb, kMb, kBytes
  Pixels,
  LengthUnit,  // sub-code: kCm, kMm, kIn
  Dpi,
  By,          // the "x" of a width-by-height pair
  RangeTo,     // the "to" or "and" between the two ends of a range
  UpperBound,  // makes the next size a maximum
  LowerBound,  // makes the next size a minimum
  Less,        // a maximum, or a minimum when negated
  More,        // a minimum, or a maximum when negated
  Exceed,      // a maximum
  Negation,
  Format,     // sub-code: the OutFormat code
  Condition,  // "if": opens a clause that states what happens to a file outside the limits
  Or,         // the "or" of "20 KB or more"
  Only,       // the "only" of "only if", which makes the condition the requirement itself
  Unknown,    // sub-code: an UnknownCode
};

// Sub-codes of SizeUnit, LengthUnit and Unknown tokens.
enum SizeUnitCode : std::uint8_t { kKb, kMb, kBytes };
enum LengthUnitCode : std::uint8_t { kCm, kMm, kIn };
// Words and marks that set no limit but end a conditional clause (a comma, a colon, "then"), a
// sentence (";", "!", "?", and a line break that starts a list item), or close a bracket, which
// ends a clause too and may stand between a pair and its unit ("(35×45) mm"). A full stop ends a
// sentence unless it abbreviates the word before it: a bound word ("max.") or one of the few
// abbreviations written before a size ("approx.", "e.g."). An opening bracket, "*", and the words
// for height and width make up the marker that says a pair is written height first ("(H x W)"); a
// screen word says that the pair after it is a screen's resolution, not the image's size. The rest
// tell what a sentence says of the sizes in it: a refusal ("rejected") or a negated acceptance
// ("not accepted") names the files the form turns away; a requirement ("must") and "otherwise" say
// that what stands before them is the limit itself; a total word ("in total") names the size of
// all the files together.
enum UnknownCode : std::uint8_t {
  kOtherWord,
  kClauseEnd,
  kCloseBracket,
  kOpenBracket,
  kAsterisk,
  kHeightWord,
  kWidthWord,
  kScreenWord,
  kSentenceEnd,
  kFullStop,
  kRefusal,
  kAcceptance,
  kRequirement,
  kOtherwise,
  kTotal,
  kAbbreviation,
};

struct RuleToken {
  WordKind kind = WordKind::Unknown;
  std::uint8_t sub = 0;  // meaningful for SizeUnit, LengthUnit, Format and Unknown only
  double value = 0;      // meaningful for Number only
};

struct WordClass {
  WordKind kind;
  std::uint8_t sub;
};

// Looks up a lower-cased word, byte for byte; a word not in the vocabulary is Unknown.
WordClass classify_word(std::string_view word);

// Arabic-Indic and Extended Arabic-Indic digits become ASCII digits, the Arabic decimal separator
// a ".", the Arabic thousands separator a ","; everything else is copied.
std::string normalize_digits(std::string_view text);

// Lower-cases the text, folds digits, reads a typographic apostrophe between two letters as the
// ASCII one ("mustn’t"), ends the sentence before a line break that starts a list item ("- ",
// "* ", "• ", "2. ", "3) "), and rewrites the few spellings that the tokenizer would otherwise
// split wrongly ("ك.ب", "م.ب", "k.b.").
std::string normalize_rule_text(std::string_view text);

// The tokens of a rule text, in text order. Never fails; a blank text gives no tokens. A word in
// "n't" is its stem and a negation ("can't"); a few phrases are one token ("au moins").
std::vector<RuleToken> tokenize_rule_text(std::string_view text);

}  // namespace zorva
