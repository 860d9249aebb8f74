#include "rule/rule_words.h"

#include <array>
#include <charconv>
#include <limits>

#include "base/unicode.h"
#include "rule/out_format.h"

namespace zorva {
namespace {

struct WordEntry {
  std::string_view word;
  WordKind kind;
  std::uint8_t sub;
};

constexpr std::uint8_t format_code(OutFormat format) { return static_cast<std::uint8_t>(format); }

using enum WordKind;

// A table laid out by hand, a few entries of one kind to a line.
// clang-format off
constexpr WordEntry kWords[] = {
    // File-size units.
    {"k", SizeUnit, kKb}, {"kb", SizeUnit, kKb}, {"ko", SizeUnit, kKb}, {"ك", SizeUnit, kKb},
    {"kib", SizeUnit, kKb}, {"kbs", SizeUnit, kKb}, {"كب", SizeUnit, kKb},
    {"kbytes", SizeUnit, kKb}, {"kilobyte", SizeUnit, kKb}, {"kilobytes", SizeUnit, kKb},
    {"kilooctet", SizeUnit, kKb}, {"kilooctets", SizeUnit, kKb}, {"كيلو", SizeUnit, kKb},
    {"كيلوبايت", SizeUnit, kKb},
    {"mb", SizeUnit, kMb}, {"mo", SizeUnit, kMb}, {"mib", SizeUnit, kMb},
    {"megabyte", SizeUnit, kMb}, {"megabytes", SizeUnit, kMb}, {"mégaoctet", SizeUnit, kMb},
    {"megaoctets", SizeUnit, kMb}, {"mégaoctets", SizeUnit, kMb}, {"ميجا", SizeUnit, kMb},
    {"ميغا", SizeUnit, kMb}, {"ميغابايت", SizeUnit, kMb}, {"ميجابايت", SizeUnit, kMb},
    {"byte", SizeUnit, kBytes}, {"bytes", SizeUnit, kBytes}, {"octets", SizeUnit, kBytes},
    {"بايت", SizeUnit, kBytes},
    // Pixels.
    {"px", Pixels, 0}, {"pixel", Pixels, 0}, {"pixels", Pixels, 0}, {"píxel", Pixels, 0},
    {"pixeles", Pixels, 0}, {"píxeles", Pixels, 0}, {"بكسل", Pixels, 0}, {"بيكسل", Pixels, 0},
    // Physical lengths.
    {"cm", LengthUnit, kCm}, {"سم", LengthUnit, kCm},
    {"cms", LengthUnit, kCm}, {"centimeter", LengthUnit, kCm},
    {"centimeters", LengthUnit, kCm}, {"centimetre", LengthUnit, kCm},
    {"centimetres", LengthUnit, kCm}, {"centimètre", LengthUnit, kCm},
    {"centimètres", LengthUnit, kCm}, {"centímetro", LengthUnit, kCm},
    {"centímetros", LengthUnit, kCm}, {"سنتيمتر", LengthUnit, kCm},
    {"mm", LengthUnit, kMm}, {"مم", LengthUnit, kMm}, {"ملم", LengthUnit, kMm},
    {"millimeter", LengthUnit, kMm}, {"millimeters", LengthUnit, kMm},
    {"millimetre", LengthUnit, kMm}, {"millimetres", LengthUnit, kMm},
    {"millimètre", LengthUnit, kMm}, {"millimètres", LengthUnit, kMm},
    {"milímetro", LengthUnit, kMm}, {"milímetros", LengthUnit, kMm},
    {"مليمتر", LengthUnit, kMm}, {"ملليمتر", LengthUnit, kMm},
    {"inch", LengthUnit, kIn}, {"inches", LengthUnit, kIn}, {"pouce", LengthUnit, kIn},
    {"pouces", LengthUnit, kIn}, {"pulgada", LengthUnit, kIn}, {"pulgadas", LengthUnit, kIn},
    {"إنش", LengthUnit, kIn}, {"بوصة", LengthUnit, kIn},
    // Resolution.
    {"dpi", Dpi, 0}, {"ppi", Dpi, 0}, {"ppp", Dpi, 0},
    // Width by height.
    {"x", By, 0}, {"by", By, 0}, {"×", By, 0}, {"por", By, 0},
    // Between the ends of a range.
    {"-", RangeTo, 0}, {"a", RangeTo, 0}, {"y", RangeTo, 0}, {"~", RangeTo, 0},
    {"to", RangeTo, 0}, {"et", RangeTo, 0}, {"à", RangeTo, 0}, {"au", RangeTo, 0},
    {"و", RangeTo, 0}, {"and", RangeTo, 0}, {"–", RangeTo, 0}, {"—", RangeTo, 0},
    {"إلى", RangeTo, 0}, {"الى", RangeTo, 0},
    // Maximum.
    {"<", UpperBound, 0}, {"up", UpperBound, 0}, {"max", UpperBound, 0}, {"≤", UpperBound, 0},
    {"máx", UpperBound, 0}, {"maxi", UpperBound, 0}, {"upto", UpperBound, 0},
    {"limit", UpperBound, 0}, {"hasta", UpperBound, 0}, {"maximo", UpperBound, 0},
    {"maxima", UpperBound, 0}, {"limite", UpperBound, 0}, {"límite", UpperBound, 0},
    {"maximum", UpperBound, 0}, {"maximal", UpperBound, 0}, {"máximo", UpperBound, 0},
    {"máxima", UpperBound, 0}, {"maximale", UpperBound, 0}, {"أقصى", UpperBound, 0},
    {"الأقصى", UpperBound, 0},
    // Minimum.
    {">", LowerBound, 0}, {"min", LowerBound, 0}, {"≥", LowerBound, 0}, {"mín", LowerBound, 0},
    {"mini", LowerBound, 0}, {"least", LowerBound, 0}, {"minimo", LowerBound, 0},
    {"minima", LowerBound, 0}, {"minimum", LowerBound, 0}, {"minimal", LowerBound, 0},
    {"mínimo", LowerBound, 0}, {"mínima", LowerBound, 0}, {"minimale", LowerBound, 0},
    {"أدنى", LowerBound, 0}, {"الأدنى", LowerBound, 0},
    // Less / more / exceed.
    {"less", Less, 0}, {"below", Less, 0}, {"under", Less, 0}, {"menos", Less, 0},
    {"moins", Less, 0}, {"smaller", Less, 0}, {"inferior", Less, 0}, {"inférieur", Less, 0},
    {"inférieure", Less, 0}, {"أقل", Less, 0}, {"يقل", Less, 0}, {"تقل", Less, 0},
    {"more", More, 0}, {"over", More, 0}, {"más", More, 0}, {"plus", More, 0}, {"mas", More, 0},
    {"above", More, 0}, {"greater", More, 0}, {"superior", More, 0}, {"supérieur", More, 0},
    {"supérieure", More, 0}, {"أكثر", More, 0}, {"يزيد", More, 0}, {"mayor", More, 0},
    {"exceed", Exceed, 0}, {"exceeds", Exceed, 0}, {"exceeding", Exceed, 0},
    {"superar", Exceed, 0}, {"exceder", Exceed, 0}, {"excéder", Exceed, 0},
    {"depasser", Exceed, 0}, {"dépasser", Exceed, 0}, {"sobrepasar", Exceed, 0},
    {"تزيد", Exceed, 0}, {"يتجاوز", Exceed, 0}, {"تتجاوز", Exceed, 0},
    // Negation.
    {"no", Negation, 0}, {"ne", Negation, 0}, {"not", Negation, 0}, {"pas", Negation, 0},
    {"n't", Negation, 0}, {"لا", Negation, 0}, {"ليس", Negation, 0}, {"ألا", Negation, 0},
    {"cannot", Negation, 0},
    // Formats.
    {"jpg", Format, format_code(OutFormat::Jpeg)}, {"jpe", Format, format_code(OutFormat::Jpeg)},
    {"jpeg", Format, format_code(OutFormat::Jpeg)}, {"png", Format, format_code(OutFormat::Png)},
    {"webp", Format, format_code(OutFormat::Webp)}, {"bmp", Format, format_code(OutFormat::Bmp)},
    {"tif", Format, format_code(OutFormat::Tiff)}, {"tiff", Format, format_code(OutFormat::Tiff)},
    {"pdf", Format, format_code(OutFormat::Pdf)},
    // Conditions, and what turns one into the requirement itself ("only if").
    {"if", Condition, 0}, {"si", Condition, 0}, {"s'il", Condition, 0}, {"s'ils", Condition, 0},
    {"إذا", Condition, 0}, {"اذا", Condition, 0}, {"فإذا", Condition, 0}, {"فاذا", Condition, 0},
    {"لو", Condition, 0},
    {"only", Only, 0}, {"seulement", Only, 0}, {"uniquement", Only, 0}, {"solo", Only, 0},
    {"sólo", Only, 0}, {"solamente", Only, 0}, {"únicamente", Only, 0}, {"فقط", Only, 0},
    {"or", Or, 0}, {"o", Or, 0}, {"ó", Or, 0}, {"ou", Or, 0}, {"أو", Or, 0}, {"او", Or, 0},
    // Known, but setting nothing: the ends of a clause or a sentence, and closing brackets.
    {",", Unknown, kClauseEnd}, {":", Unknown, kClauseEnd}, {"：", Unknown, kClauseEnd},
    {"،", Unknown, kClauseEnd}, {"then", Unknown, kClauseEnd}, {"alors", Unknown, kClauseEnd},
    {"entonces", Unknown, kClauseEnd},
    {".", Unknown, kFullStop}, {";", Unknown, kSentenceEnd}, {"!", Unknown, kSentenceEnd},
    {"?", Unknown, kSentenceEnd}, {"؛", Unknown, kSentenceEnd}, {"؟", Unknown, kSentenceEnd},
    {")", Unknown, kCloseBracket}, {"]", Unknown, kCloseBracket},
    {"）", Unknown, kCloseBracket},
    // Known, but setting nothing: what a height-first marker ("(H x W)") is made of, and screens.
    {"(", Unknown, kOpenBracket}, {"[", Unknown, kOpenBracket}, {"（", Unknown, kOpenBracket},
    {"*", Unknown, kAsterisk},
    {"height", Unknown, kHeightWord}, {"h", Unknown, kHeightWord}, {"alto", Unknown, kHeightWord},
    {"hauteur", Unknown, kHeightWord}, {"الارتفاع", Unknown, kHeightWord},
    {"width", Unknown, kWidthWord}, {"w", Unknown, kWidthWord}, {"ancho", Unknown, kWidthWord},
    {"largeur", Unknown, kWidthWord}, {"العرض", Unknown, kWidthWord},
    {"screen", Unknown, kScreenWord}, {"écran", Unknown, kScreenWord},
    {"pantalla", Unknown, kScreenWord}, {"شاشة", Unknown, kScreenWord},
    {"الشاشة", Unknown, kScreenWord},
    // Known, but setting nothing: refusals, acceptances (refusals when negated), requirements,
    // "otherwise", and totals.
    {"rejected", Unknown, kRefusal}, {"refused", Unknown, kRefusal},
    {"prohibited", Unknown, kRefusal}, {"refusé", Unknown, kRefusal},
    {"refusée", Unknown, kRefusal}, {"refusés", Unknown, kRefusal},
    {"refusées", Unknown, kRefusal}, {"rejeté", Unknown, kRefusal},
    {"rejetée", Unknown, kRefusal}, {"rejetés", Unknown, kRefusal},
    {"rejetées", Unknown, kRefusal}, {"interdit", Unknown, kRefusal},
    {"interdite", Unknown, kRefusal}, {"interdits", Unknown, kRefusal},
    {"interdites", Unknown, kRefusal}, {"rechazado", Unknown, kRefusal},
    {"rechazada", Unknown, kRefusal}, {"rechazados", Unknown, kRefusal},
    {"rechazadas", Unknown, kRefusal}, {"مرفوض", Unknown, kRefusal},
    {"مرفوضة", Unknown, kRefusal}, {"يرفض", Unknown, kRefusal}, {"ترفض", Unknown, kRefusal},
    {"accepted", Unknown, kAcceptance}, {"allowed", Unknown, kAcceptance},
    {"permitted", Unknown, kAcceptance}, {"acceptable", Unknown, kAcceptance},
    {"upload", Unknown, kAcceptance}, {"accepté", Unknown, kAcceptance},
    {"acceptée", Unknown, kAcceptance}, {"acceptés", Unknown, kAcceptance},
    {"acceptées", Unknown, kAcceptance}, {"aceptan", Unknown, kAcceptance},
    {"admiten", Unknown, kAcceptance}, {"aceptarán", Unknown, kAcceptance},
    {"admitirán", Unknown, kAcceptance}, {"aceptados", Unknown, kAcceptance},
    {"aceptadas", Unknown, kAcceptance}, {"permitido", Unknown, kAcceptance},
    {"permitida", Unknown, kAcceptance}, {"permitidos", Unknown, kAcceptance},
    {"permitidas", Unknown, kAcceptance}, {"تقبل", Unknown, kAcceptance},
    {"يقبل", Unknown, kAcceptance}, {"مقبول", Unknown, kAcceptance},
    {"مقبولة", Unknown, kAcceptance},
    {"must", Unknown, kRequirement}, {"should", Unknown, kRequirement},
    {"shall", Unknown, kRequirement}, {"doit", Unknown, kRequirement},
    {"doivent", Unknown, kRequirement}, {"debe", Unknown, kRequirement},
    {"deben", Unknown, kRequirement}, {"يجب", Unknown, kRequirement},
    {"otherwise", Unknown, kOtherwise}, {"else", Unknown, kOtherwise},
    {"sinon", Unknown, kOtherwise}, {"contrario", Unknown, kOtherwise},
    {"وإلا", Unknown, kOtherwise}, {"والا", Unknown, kOtherwise},
    {"total", Unknown, kTotal}, {"totale", Unknown, kTotal}, {"combined", Unknown, kTotal},
    {"إجمالي", Unknown, kTotal}, {"الإجمالي", Unknown, kTotal}, {"مجموع", Unknown, kTotal},
    {"المجموع", Unknown, kTotal},
    // Known, but setting nothing: abbreviations whose full stop ends no sentence.
    {"approx", Unknown, kAbbreviation}, {"aprox", Unknown, kAbbreviation},
    {"env", Unknown, kAbbreviation}, {"e.g", Unknown, kAbbreviation},
    {"i.e", Unknown, kAbbreviation}, {"p.ex", Unknown, kAbbreviation},
    {"p.ej", Unknown, kAbbreviation},
};

// Phrases that mean other than their words one by one: "au moins" is "at least", though "au"
// alone is the "to" of a range and "moins" is "less". Their words stand one space apart.
struct Phrase {
  std::string_view words;
  WordKind kind;
  std::uint8_t sub = 0;
};
constexpr Phrase kPhrases[] = {
    {"up to", UpperBound}, {"au plus", UpperBound}, {"d'au plus", UpperBound},
    {"au moins", LowerBound}, {"d'au moins", LowerBound}, {"al menos", LowerBound},
    {"por lo menos", LowerBound},
    {"نقطة لكل بوصة", Dpi},
    {"لن تقبل", Unknown, kRefusal}, {"لن يقبل", Unknown, kRefusal},
    {"غير مقبول", Unknown, kRefusal}, {"غير مقبولة", Unknown, kRefusal},
    {"au total", Unknown, kTotal}, {"all files", Unknown, kTotal},
};
// clang-format on

// The longest entries are the 16-byte Arabic words; a word is compared only with the entries of
// its own byte length.
constexpr std::size_t kLongestWord = 16;

constexpr bool every_word_fits() {
  for (const WordEntry& entry : kWords) {
    if (entry.word.empty() || entry.word.size() > kLongestWord) return false;
  }
  return true;
}
static_assert(every_word_fits());

const std::array<std::vector<WordEntry>, kLongestWord + 1>& words_by_length() {
  static const auto table = [] {
    std::array<std::vector<WordEntry>, kLongestWord + 1> buckets;
    for (const WordEntry& entry : kWords) buckets[entry.word.size()].push_back(entry);
    return buckets;
  }();
  return table;
}

// Replaces every occurrence of `from`, left to right and without overlap, in one pass.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;) {
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters that may follow a "." inside a word ("k.b" stays one word, "max." does not).
bool is_letter(char32_t c) {
  return is_ascii_letter(c) || (c >= 0xAA && unicode::is_alphabetic(c));
}

bool is_word_char(char32_t c) { return c == '\'' || is_letter(c); }

char32_t char_at(std::string_view text, std::size_t pos) {
  return pos < text.size() ? unicode::decode_next(text, pos) : 0;
}

// Pasted form text often writes contractions with the typographic apostrophe: "mustn’t" must read
// as "mustn't" so that the negation is kept and the bound does not flip. Only a U+2019 between two
// letters is such an apostrophe; any other is a closing quote ("max ’100 KB’") and stays a
// character of its own, so that it does not glue onto the word it follows.
std::string fold_contraction_apostrophes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t before = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(text, pos);
    if (c == U'\u2019' && is_letter(before) && is_letter(char_at(text, pos))) {
      out += '\'';
    } else {
      out.append(text, start, pos - start);
    }
    before = c;
  }
  return out;
}

// Whether a list item starts at `pos`, past any white space on its line: a bullet ("-", "*", "•")
// or a number with "." or ")" ("2.", "3)"), followed by white space.
bool starts_list_item(std::string_view text, std::size_t pos) {
  char32_t c = char_at(text, pos);
  while (c != '\n' && unicode::is_white_space(c)) {
    unicode::decode_next(text, pos);
    c = char_at(text, pos);
  }
  if (c == '-' || c == '*' || c == U'\u2022') {
    unicode::decode_next(text, pos);
  } else if (is_ascii_digit(c)) {
    while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
    if (pos == text.size() || (text[pos] != '.' && text[pos] != ')')) return false;
    ++pos;
  } else {
    return false;
  }
  return unicode::is_white_space(char_at(text, pos));
}

// A line break alone does not end a sentence (text pasted from a PDF breaks its lines anywhere),
// but one that starts a list item does: a ";" is written before it.
std::string end_sentences_before_items(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\n' && starts_list_item(text, pos + 1)) out += ';';
    out += text[pos];
  }
  return out;
}

// The value of a run of digits with "," or "." between them. One separator with other than
// three digits after it is a decimal point ("3,5"); three digits after it, or several
// separators, mark thousands ("1,200", "1.234,5" -> 12345).
double read_number(std::string_view run) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= run.size(); ++i) {
    if (i == run.size() || run[i] == ',' || run[i] == '.') {
      pieces.push_back(run.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string decimal;
  decimal.reserve(run.size());
  if (pieces.size() == 2 && pieces[1].size() != 3) {
    decimal.append(pieces[0]).append(".").append(pieces[1]);
  } else {
    for (const std::string_view piece : pieces) decimal += piece;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large for a double is infinity; too small (a long run of zeros after the point) is 0.
    const bool large = decimal.find_first_not_of('0') < decimal.find('.');
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

}  // namespace

WordClass classify_word(std::string_view word) {
  if (word.empty() || word.size() > kLongestWord) return {WordKind::Unknown, 0};
  for (const WordEntry& entry : words_by_length()[word.size()]) {
    if (entry.word == word) return {entry.kind, entry.sub};
  }
  return {WordKind::Unknown, 0};
}

std::string normalize_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(text, pos);
    if (c >= 0x0660 && c <= 0x0669) {
      out += static_cast<char>('0' + (c - 0x0660));
    } else if (c >= 0x06F0 && c <= 0x06F9) {
      out += static_cast<char>('0' + (c - 0x06F0));
    } else if (c == 0x066B) {
      out += '.';
    } else if (c == 0x066C) {
      out += ',';
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

std::string normalize_rule_text(std::string_view text) {
  std::string out = end_sentences_before_items(
      fold_contraction_apostrophes(normalize_digits(unicode::to_lower(text))));
  out = replace_all(out, "ك.ب", " kb ");
  out = replace_all(out, "م.ب", " mb ");
  out = replace_all(out, "k.b.", " kb ");
  return out;
}

std::vector<RuleToken> tokenize_rule_text(std::string_view raw) {
  const std::string text = normalize_rule_text(raw);
  std::vector<RuleToken> tokens;
  const auto emit = [&](WordKind kind, std::uint8_t sub, double value) {
    tokens.push_back({kind, sub, value});
  };
  const auto emit_word = [&](std::string_view word) {
    const WordClass word_class = classify_word(word);
    emit(word_class.kind, word_class.sub, 0);
  };
  // The last words read, where each starts in the text and its first token, for the phrases.
  struct WordStart {
    std::size_t at;
    std::size_t token;
  };
  std::vector<WordStart> recent;
  const auto read_phrase = [&](std::size_t end) {
    for (const WordStart& start : recent) {
      const std::string_view words = std::string_view(text).substr(start.at, end - start.at);
      for (const Phrase& phrase : kPhrases) {
        if (phrase.words != words) continue;
        tokens.resize(start.token);
        emit(phrase.kind, phrase.sub, 0);
        return true;
      }
    }
    return false;
  };

  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    std::size_t next = pos;
    const char32_t c = unicode::decode_next(text, next);

    if (is_ascii_digit(c)) {
      pos = next;
      while (pos < text.size()) {
        const char here = text[pos];
        if (is_ascii_digit(here) ||
            ((here == ',' || here == '.') && is_ascii_digit(char_at(text, pos + 1)))) {
          ++pos;
        } else {
          break;
        }
      }
      const double value = read_number(std::string_view(text).substr(start, pos - start));
      emit(WordKind::Number, 0, value);
      continue;
    }

    if (is_word_char(c)) {
      pos = next;
      while (pos < text.size()) {
        std::size_t after = pos;
        const char32_t d = unicode::decode_next(text, after);
        if (is_word_char(d)) {
          pos = after;
        } else if (d == '.' && is_letter(char_at(text, after))) {
          pos = after;
        } else {
          break;
        }
      }
      if (read_phrase(pos)) {
        recent.clear();
        continue;
      }
      const std::string_view word = std::string_view(text).substr(start, pos - start);
      const WordClass word_class = classify_word(word);
      const bool known = word_class.kind != WordKind::Unknown;
      const std::size_t first_token = tokens.size();
      // Any contraction in "n't" negates as "not" does: "can't", "doesn't", "won't".
      constexpr std::string_view kNot = "n't";
      // "و" is also the Arabic "and" written onto the next word: "والأقصى" is "and maximum".
      constexpr std::string_view kWaw = "و";
      if (!known && word.size() > kNot.size() && word.ends_with(kNot)) {
        emit_word(word.substr(0, word.size() - kNot.size()));
        emit(WordKind::Negation, 0, 0);
      } else if (!known && word.size() > 2 && word.starts_with(kWaw) &&
                 classify_word(word.substr(kWaw.size())).kind != WordKind::Unknown) {
        emit(WordKind::RangeTo, 0, 0);
        emit_word(word.substr(kWaw.size()));
      } else {
        emit(word_class.kind, word_class.sub, 0);
      }
      // Phrases are at most three words long.
      if (recent.size() == 2) recent.erase(recent.begin());
      recent.push_back({start, first_token});
      continue;
    }

    pos = next;
    if (!unicode::is_white_space(c)) {
      emit_word(std::string_view(text).substr(start, next - start));
    }
  }
  return tokens;
}

}  // namespace zorva
