#include "rule/rule_parser.h"

#include <algorithm>
#include <cmath>

#include "base/localized_message.h"
#include "json/json.h"
#include "rule/rule_words.h"

namespace zorva {
namespace {

using json::field;
using nlohmann::ordered_json;

// A physical size's number as written: null when it is not finite.
ordered_json finite_or_null(double value) {
  return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr);
}

constexpr json::Field<RuleLength> kRuleLengthFields[] = {
    field<&RuleLength::width, nullptr, finite_or_null>("width"),
    field<&RuleLength::height, nullptr, finite_or_null>("height"),
    field<&RuleLength::unit>("unit"),
};

constexpr json::Field<Rule> kRuleFields[] = {
    field<&Rule::minKb>("minKb"),   field<&Rule::maxKb>("maxKb"),   field<&Rule::width>("width"),
    field<&Rule::height>("height"), field<&Rule::format>("format"), field<&Rule::notes>("notes"),
    field<&Rule::dpi>("dpi"),       field<&Rule::length>("length"),
};

// Every value stored into a 32-bit field is clamped first; a result that is not a number is 0.
std::uint32_t clamp_u32(double value) {
  constexpr double kMax = 4294967295.0;
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= kMax) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t round_half_away(double value) { return clamp_u32(std::round(value)); }

double in_kb(double number, std::uint8_t size_unit, double kb_per_mb) {
  switch (size_unit) {
    case kMb:
      return number * kb_per_mb;
    case kBytes:
      return number / 1024;
    default:
      return number;
  }
}

// A maximum is rounded down and a minimum up, so the window never grows past what the text says.
// A maximum is counted at 1,000 bytes per KB, so a maximum in MB is 1,000 KB per MB: "2 MB" is
// then 2,000,000 bytes, inside a form that counts either way. A minimum is counted at 1,024 bytes
// per KB, so 1,024 KB per MB is again the larger reading.
std::uint32_t max_kb(double number, std::uint8_t size_unit) {
  return clamp_u32(std::floor(in_kb(number, size_unit, 1000)));
}
std::uint32_t min_kb(double number, std::uint8_t size_unit) {
  return clamp_u32(std::ceil(in_kb(number, size_unit, 1024)));
}

std::string length_unit_name(std::uint8_t unit) {
  switch (unit) {
    case kCm:
      return "cm";
    case kMm:
      return "mm";
    default:
      return "in";
  }
}

double units_per_inch(const std::string& unit) {
  if (unit == "cm") return 2.54;
  if (unit == "mm") return 25.4;
  return 1;
}

bool is_unknown(const RuleToken& token, UnknownCode code) {
  return token.kind == WordKind::Unknown && token.sub == code;
}

// A comma, colon or sentence end, "then", or a closing bracket ("(if any)"). A line break alone
// is not one: text pasted from a PDF breaks its lines inside sentences.
bool ends_clause(const RuleToken& token) {
  return is_unknown(token, kClauseEnd) || is_unknown(token, kSentenceEnd) ||
         is_unknown(token, kFullStop) || is_unknown(token, kCloseBracket);
}

// ";", "!", "?", a line break before a list item, or a full stop that does not abbreviate the
// word before it ("max. 50 KB", "approx. 20 KB").
bool ends_sentence(const std::vector<RuleToken>& tokens, std::size_t i) {
  if (is_unknown(tokens[i], kSentenceEnd)) return true;
  if (!is_unknown(tokens[i], kFullStop)) return false;
  if (i == 0) return true;
  const RuleToken& before = tokens[i - 1];
  return before.kind != WordKind::UpperBound && before.kind != WordKind::LowerBound &&
         !is_unknown(before, kAbbreviation);
}

// "rejected", "refusés", or an acceptance with a negation just before it: "not accepted", "will
// not be accepted", "ne sont pas acceptés", "no se aceptan", "لا تقبل".
bool is_refusal(const std::vector<RuleToken>& tokens, std::size_t k) {
  if (is_unknown(tokens[k], kRefusal)) return true;
  const auto negation = [&](std::size_t back) {
    return k >= back && tokens[k - back].kind == WordKind::Negation;
  };
  return is_unknown(tokens[k], kAcceptance) && (negation(1) || negation(2));
}

// Which tokens stand in a conditional clause: from "if" (not "only if") to the end of the clause.
// "If the file is more than 50 KB, adjust the scanner" says what happens to a file outside the
// limits, so its More and Less words read the other way round.
std::vector<bool> conditional_clauses(const std::vector<RuleToken>& tokens) {
  std::vector<bool> inside(tokens.size());
  bool open = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (ends_clause(tokens[i])) {
      open = false;
    } else if (tokens[i].kind == WordKind::Condition) {
      open = i == 0 || tokens[i - 1].kind != WordKind::Only;
    }
    inside[i] = open;
  }
  return inside;
}

// "otherwise", or an "or" that leads to no other size or comparison: what follows is what happens
// to a file that misses the limit before it ("under 50 KB or it will be rejected").
bool opens_consequence(const std::vector<RuleToken>& tokens, std::size_t k) {
  if (is_unknown(tokens[k], kOtherwise)) return true;
  if (tokens[k].kind != WordKind::Or) return false;
  if (k + 1 == tokens.size()) return true;
  switch (tokens[k + 1].kind) {
    case WordKind::Number:
    case WordKind::Less:
    case WordKind::More:
    case WordKind::Exceed:
    case WordKind::UpperBound:
    case WordKind::LowerBound:
      return false;
    default:
      return true;
  }
}

// Which tokens stand in a clause that names the files a form turns away: "Files over 80 KB will
// be rejected", "No se aceptan archivos de más de 2 MB". A refusal reaches the whole of its clause,
// except what stands before a consequence ("under 50 KB, otherwise rejected") and, from a
// requirement word on, the limit itself ("must be under 50 KB, else it will be rejected").
std::vector<bool> refused_clauses(const std::vector<RuleToken>& tokens) {
  std::vector<bool> refused(tokens.size());
  std::size_t start = 0;
  for (std::size_t end = 0; end <= tokens.size(); ++end) {
    if (end < tokens.size() && !ends_clause(tokens[end])) continue;
    bool refusal_after = false;
    for (std::size_t k = end; k-- > start;) {
      if (is_refusal(tokens, k)) {
        refusal_after = true;
      } else if (opens_consequence(tokens, k)) {
        refusal_after = false;
      }
      refused[k] = refusal_after;
    }
    bool refusal_before = false;
    bool required = false;
    for (std::size_t k = start; k < end; ++k) {
      required = required || is_unknown(tokens[k], kRequirement);
      refused[k] = !required && (refused[k] || refusal_before);
      refusal_before = refusal_before || is_refusal(tokens, k);
    }
    start = end + 1;
  }
  return refused;
}

// Which sizes are totals. A total word names the size just before it ("10 MB in total", "10 Mo au
// total"), or else the next size in its sentence ("a total of 10 MB"), or else the last one before.
std::vector<bool> total_sizes(const std::vector<RuleToken>& tokens) {
  std::vector<bool> total(tokens.size());
  std::vector<std::size_t> sizes;  // the numbers of the sentence's sizes, in order
  std::vector<std::size_t> total_words;
  const auto mark = [&] {
    for (const std::size_t word : total_words) {
      const auto after = std::lower_bound(sizes.begin(), sizes.end(), word);
      // The size's unit right before the word, or one word between that is no clause end ("in").
      const std::size_t gap = after == sizes.begin() ? 0 : word - *(after - 1);
      const bool just_before = gap == 2 || (gap == 3 && !ends_clause(tokens[word - 1]));
      if (!just_before && after != sizes.end()) {
        total[*after] = true;
      } else if (after != sizes.begin()) {
        total[*(after - 1)] = true;
      }
    }
    sizes.clear();
    total_words.clear();
  };
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (ends_sentence(tokens, k)) {
      mark();
    } else if (is_unknown(tokens[k], kTotal)) {
      total_words.push_back(k);
    } else if (tokens[k].kind == WordKind::Number && k + 1 < tokens.size() &&
               tokens[k + 1].kind == WordKind::SizeUnit) {
      sizes.push_back(k);
    }
  }
  mark();
  return total;
}

// One walk over the tokens, collecting what they say. A bound word ("max", "under", "minimum")
// waits for the size that follows it until its sentence ends, another bound word replaces it, or a
// pixel pair or a resolution takes it.
class GrammarPass {
 public:
  explicit GrammarPass(const std::vector<RuleToken>& tokens)
      : tokens_(tokens),
        conditional_(conditional_clauses(tokens)),
        refused_(refused_clauses(tokens)),
        total_(total_sizes(tokens)) {
    for (std::size_t i = 0; i < tokens_.size();) i = step(i);
  }

  struct BareSize {
    double value;
    std::uint8_t unit;
  };

  std::optional<std::uint32_t> min, max, width, height, dpi;
  std::optional<RuleLength> length;
  bool length_seen = false;
  std::vector<OutFormat> formats;  // distinct, in order of first mention
  std::vector<BareSize> queue;     // sizes with a unit but no bound
  // The last ceiling read from a total: the maximum only when no other ceiling is read.
  std::optional<std::uint32_t> total_max;

 private:
  enum class Bound { None, Upper, Lower };

  bool is(std::size_t i, WordKind kind) const {
    return i < tokens_.size() && tokens_[i].kind == kind;
  }

  // Whether one of the three tokens before i passes the test.
  template <typename Test>
  bool within_three_before(std::size_t i, Test test) const {
    for (std::size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) {
      if (test(k)) return true;
    }
    return false;
  }

  bool negated_before(std::size_t i) const {
    return within_three_before(i, [this](std::size_t k) { return is(k, WordKind::Negation); });
  }

  // The bound of the Less or More word at i: "less than" is a maximum and "more than" a minimum,
  // each turned round by a negation before it, by standing in a condition, or by standing in a
  // clause that refuses it ("files over 80 KB are rejected").
  Bound comparison_bound(std::size_t i) const {
    const bool turned = conditional_[i] || negated_before(i) || refused_[i];
    const bool less = tokens_[i].kind == WordKind::Less;
    return less != turned ? Bound::Upper : Bound::Lower;
  }

  bool is_comparison(std::size_t i) const { return is(i, WordKind::Less) || is(i, WordKind::More); }

  // A number followed by a pair word, or by a pixel, length or resolution unit, is another
  // measure ("15 KB and 100x100 pixels"), never the far end of a size range.
  bool starts_other_measure(std::size_t i) const {
    return is(i + 1, WordKind::By) || is(i + 1, WordKind::Pixels) ||
           is(i + 1, WordKind::LengthUnit) || is(i + 1, WordKind::Dpi);
  }

  // "20 KB or more", "500 KB a más", "50 KB and above": the Less or More word at k ends the size
  // before it, unless a number follows it ("or more than 50 KB").
  bool ends_size(std::size_t k) const {
    if (!is_comparison(k) || is(k + 1, WordKind::Number)) return false;
    const bool clause_ends = k + 1 < tokens_.size() && ends_clause(tokens_[k + 1]);
    return clause_ends || !is(k + 2, WordKind::Number);
  }

  bool is_unknown(std::size_t i, UnknownCode code) const {
    return i < tokens_.size() && zorva::is_unknown(tokens_[i], code);
  }

  bool is_bound_word(std::size_t i) const {
    return is(i, WordKind::UpperBound) || is(i, WordKind::LowerBound);
  }

  // "(height × width)", "(H*W)", "(alto x ancho)" at i: the pair before it is written height first.
  bool is_height_first_marker(std::size_t i) const {
    return is_unknown(i, kOpenBracket) && is_unknown(i + 1, kHeightWord) &&
           (is(i + 2, WordKind::By) || is_unknown(i + 2, kAsterisk)) &&
           is_unknown(i + 3, kWidthWord) && is_unknown(i + 4, kCloseBracket);
  }
  static constexpr std::size_t kMarkerLength = 5;

  // "a screen resolution of 1280x1024": a screen word up to three tokens before the pair at i.
  bool names_a_screen(std::size_t i) const {
    return within_three_before(i, [this](std::size_t k) { return is_unknown(k, kScreenWord); });
  }

  // A width-by-height pair as written: in pixels when it has no length unit, a resolution when a
  // dpi word follows it ("300 x 300 dpi").
  struct Pair {
    double width;
    double height;
    std::optional<std::uint8_t> length_unit;
    std::size_t next;  // the position after the pair, its unit and its marker
    bool resolution = false;
  };

  // The pair that starts with the number at i, if one does. The unit after the second number
  // wins over one after the first.
  std::optional<Pair> read_pair(std::size_t i) const {
    if (!is(i, WordKind::Number)) return std::nullopt;
    std::size_t j = i + 1;
    std::optional<std::uint8_t> unit;
    if (is(j, WordKind::Pixels)) {
      ++j;
    } else if (is(j, WordKind::LengthUnit)) {
      unit = tokens_[j].sub;
      ++j;
    }
    if (!is(j, WordKind::By) || !is(j + 1, WordKind::Number)) return std::nullopt;
    Pair pair{tokens_[i].value, tokens_[j + 1].value, unit, j + 2};
    std::size_t& q = pair.next;
    if (is(q, WordKind::Dpi)) {
      pair.resolution = true;
      ++q;
      return pair;
    }
    // "80 × 250 (height × width) pixels", or "45 x 35 mm (H x W)" after the unit.
    bool height_first = is_height_first_marker(q);
    if (height_first) q += kMarkerLength;
    // "(35×45) mm": the unit after the bracket is the pair's.
    if (is_unknown(q, kCloseBracket) &&
        (is(q + 1, WordKind::LengthUnit) || is(q + 1, WordKind::Pixels))) {
      ++q;
    }
    if (is(q, WordKind::LengthUnit)) pair.length_unit = tokens_[q].sub;
    if (is(q, WordKind::Pixels) || is(q, WordKind::LengthUnit)) ++q;
    if (!height_first && is_height_first_marker(q)) {
      height_first = true;
      q += kMarkerLength;
    }
    if (height_first) std::swap(pair.width, pair.height);
    return pair;
  }

  // Keeps the pair at i unless it is not the image's size: a screen's resolution, pixel pairs
  // offered as alternatives ("600x400 or 1200x800"), or pixels in a condition ("if it is bigger
  // than 1000 x 1000 pixels it will be resized"). A pair read with a bound word ("at least
  // 40 x 50 mm") is not replaced by a later one without ("trimmed to 30 x 40 mm"). A resolution
  // pair is a dpi when both numbers agree. Returns where the walk goes on.
  std::size_t take_pair(std::size_t i, const Pair& pair) {
    if (pair.resolution) {
      if (pair.width == pair.height) dpi = round_half_away(pair.width);
      return pair.next;
    }
    std::size_t next = pair.next;
    bool alternatives = false;
    while (!pair.length_unit && is(next, WordKind::Or)) {
      const std::optional<Pair> other = read_pair(next + 1);
      if (!other || other->length_unit || other->resolution) break;
      alternatives = true;
      next = other->next;
    }
    const bool conditional_pixels = conditional_[i] && !pair.length_unit;
    if (alternatives || names_a_screen(i) || conditional_pixels) return next;

    const bool bounded = pending_ != Bound::None;
    if (pair.length_unit) {
      if (bounded || !length_bounded_) {
        length = RuleLength{pair.width, pair.height, length_unit_name(*pair.length_unit)};
        length_bounded_ = bounded;
      }
      length_seen = true;
    } else if (bounded || !pixels_bounded_) {
      width = round_half_away(pair.width);
      height = round_half_away(pair.height);
      pixels_bounded_ = bounded;
    }
    return next;
  }

  // The size at i with its bound. A total's ceiling, or a total without a bound, is kept apart.
  void take_size(Bound bound, std::size_t i, double n, std::uint8_t unit) {
    if (bound == Bound::Lower) {
      min = min_kb(n, unit);
    } else if (total_[i]) {
      total_max = max_kb(n, unit);
    } else if (bound == Bound::Upper) {
      max = max_kb(n, unit);
    } else {
      queue.push_back({n, unit});
    }
  }

  void apply_pending(std::size_t i, double n, std::uint8_t unit) {
    take_size(pending_, i, n, unit);
    pending_ = Bound::None;
  }

  struct BoundAfter {
    Bound bound;
    std::size_t next;
  };

  // A bound word right after a size ("50 KB max"), or alone in brackets there ("20KB(Min)",
  // "20 KB (min.)", "(الحد الأدنى)", with at most one other word before it).
  std::optional<BoundAfter> bound_after(std::size_t k) const {
    const auto bound_at = [this](std::size_t m) {
      return is(m, WordKind::UpperBound)   ? Bound::Upper
             : is(m, WordKind::LowerBound) ? Bound::Lower
                                           : Bound::None;
    };
    if (bound_at(k) != Bound::None) return BoundAfter{bound_at(k), k + 1};
    if (!is_unknown(k, kOpenBracket)) return std::nullopt;
    std::size_t m = k + 1;
    if (is_unknown(m, kOtherWord)) ++m;
    const Bound bound = bound_at(m);
    if (bound == Bound::None) return std::nullopt;
    ++m;
    if (is_unknown(m, kFullStop)) ++m;
    if (!is_unknown(m, kCloseBracket)) return std::nullopt;
    return BoundAfter{bound, m + 1};
  }

  // Handles the token at i and returns where the walk goes on.
  std::size_t step(std::size_t i) {
    const RuleToken& token = tokens_[i];
    if (ends_sentence(tokens_, i)) pending_ = Bound::None;
    switch (token.kind) {
      case WordKind::UpperBound:
      case WordKind::Exceed:
        pending_ = Bound::Upper;
        return i + 1;
      case WordKind::LowerBound:
        pending_ = Bound::Lower;
        return i + 1;
      case WordKind::Less:
      case WordKind::More:
        pending_ = comparison_bound(i);
        return i + 1;
      case WordKind::Format: {
        const auto format = static_cast<OutFormat>(token.sub);
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
          formats.push_back(format);
        }
        return i + 1;
      }
      case WordKind::LengthUnit:
        if (i > 0 && is(i - 1, WordKind::Number)) length_seen = true;
        return i + 1;
      case WordKind::Dpi:  // "dpi 300"
        if (is(i + 1, WordKind::Number)) {
          dpi = round_half_away(tokens_[i + 1].value);
          pending_ = Bound::None;
          return i + 2;
        }
        return i + 1;
      case WordKind::Number:
        return number_step(i);
      default:
        return i + 1;
    }
  }

  std::size_t number_step(std::size_t i) {
    const double n = tokens_[i].value;

    // A resolution, a pair, or a number in pixels or a length takes a pending bound: "minimum
    // 300 dpi scan, 50 KB" and "at least 600 pixels wide and no larger than 5 MB" set no floor.
    if (is(i + 1, WordKind::Dpi)) {  // "300 dpi"
      dpi = round_half_away(n);
      pending_ = Bound::None;
      return i + 2;
    }
    if (const std::optional<Pair> pair = read_pair(i)) {
      const std::size_t next = take_pair(i, *pair);
      pending_ = Bound::None;
      return next;
    }
    if (is(i + 1, WordKind::Pixels) || is(i + 1, WordKind::LengthUnit)) {
      pending_ = Bound::None;
      return i + 1;
    }

    // Sizes.
    std::optional<std::uint8_t> unit;
    std::size_t j = i + 1;
    if (is(i + 1, WordKind::SizeUnit)) {
      unit = tokens_[i + 1].sub;
      j = i + 2;
    }

    // A range: one unit is enough for both ends ("20 to 50 KB", "1 MB - 500").
    if (is(j, WordKind::RangeTo) && is(j + 1, WordKind::Number) && !starts_other_measure(j + 1)) {
      const double m = tokens_[j + 1].value;
      const std::size_t q = j + 2;
      std::optional<std::uint8_t> unit2;
      if (is(q, WordKind::SizeUnit)) unit2 = tokens_[q].sub;
      if (!unit && !unit2) return i + 1;
      pending_ = Bound::None;
      // "If it is larger than 2-3 MB, compress it" names no limit.
      if (!conditional_[i]) {
        min = min_kb(n, unit ? *unit : *unit2);
        max = max_kb(m, unit2 ? *unit2 : *unit);
      }
      return unit2 ? q + 1 : q;
    }

    if (!unit) return i + 1;  // a bare number says nothing about the size

    // "Min 20 KB Max 50 KB": with a bound pending for this size, a bound word between it and the
    // next number belongs to that number.
    if (pending_ != Bound::None && is_bound_word(i + 2) && is(i + 3, WordKind::Number)) {
      apply_pending(i, n, *unit);
      return i + 2;
    }

    // A bound word right after the size ("50 KB max", "20 KB or more") wins over a pending one.
    if (const std::optional<BoundAfter> after = bound_after(i + 2)) {
      take_size(after->bound, i, n, *unit);
      return after->next;
    }
    if ((is(i + 2, WordKind::Or) || is(i + 2, WordKind::RangeTo)) && ends_size(i + 3)) {
      take_size(comparison_bound(i + 3), i, n, *unit);
      return i + 4;
    }

    apply_pending(i, n, *unit);
    return i + 2;
  }

  const std::vector<RuleToken>& tokens_;
  const std::vector<bool> conditional_;  // per token: inside a conditional clause
  const std::vector<bool> refused_;      // per token: inside a clause that refuses it
  const std::vector<bool> total_;        // per token: a size that is a total
  Bound pending_ = Bound::None;
  bool length_bounded_ = false;  // the length was read with a bound word
  bool pixels_bounded_ = false;  // the pixel pair was read with a bound word
};

}  // namespace

Result<Rule> parse_rule_text(std::string_view text) {
  const std::vector<RuleToken> tokens = tokenize_rule_text(text);
  const GrammarPass pass(tokens);
  Rule rule;
  rule.minKb = pass.min;
  rule.maxKb = pass.max;
  rule.width = pass.width;
  rule.height = pass.height;
  rule.dpi = pass.dpi;
  rule.length = pass.length;

  // Sizes without a bound: a lone one is the maximum; several are ambiguous unless a maximum was
  // given anyway.
  if (!rule.minKb && !rule.maxKb) {
    if (pass.queue.size() == 1) {
      rule.maxKb = max_kb(pass.queue.front().value, pass.queue.front().unit);
    } else if (pass.queue.size() >= 2) {
      rule.notes.push_back(localized_message("rule.manySizes"));
    }
  } else if (!rule.maxKb && pass.queue.size() >= 2) {
    rule.notes.push_back(localized_message("rule.manySizes"));
  }
  // A total is the ceiling only when nothing else is: "max 5 MB per file, 10 MB in total".
  if (!rule.maxKb) rule.maxKb = pass.total_max;

  if (rule.maxKb == 0u) rule.maxKb.reset();

  if (rule.minKb && rule.maxKb && *rule.minKb > *rule.maxKb) {
    return fail(
        localized_message("rule.floorAboveCeiling", {{"max", *rule.maxKb}, {"min", *rule.minKb}}));
  }

  const bool jpeg_named =
      std::find(pass.formats.begin(), pass.formats.end(), OutFormat::Jpeg) != pass.formats.end();
  if (jpeg_named) {
    rule.format = OutFormat::Jpeg;
  } else if (!pass.formats.empty()) {
    rule.format = pass.formats.front();
  }

  // A physical size becomes pixels only with a resolution; without one the user is asked for it.
  if (!rule.length) {
    if (pass.length_seen && !rule.width) {
      rule.notes.push_back(localized_message("rule.lengthNotPixels"));
    }
  } else if (rule.width) {
    rule.notes.push_back(localized_message("rule.lengthNotPixels"));
  } else if (rule.dpi) {
    const RuleLength& length = *rule.length;
    const double per_inch = units_per_inch(length.unit);
    rule.width = std::max(1u, round_half_away(length.width / per_inch * *rule.dpi));
    rule.height = std::max(1u, round_half_away(length.height / per_inch * *rule.dpi));
    rule.notes.push_back(localized_message("rule.lengthConverted", {{"dpi", *rule.dpi},
                                                                    {"h", length.height},
                                                                    {"ph", *rule.height},
                                                                    {"pw", *rule.width},
                                                                    {"unit", length.unit},
                                                                    {"w", length.width}}));
  } else {
    const RuleLength& length = *rule.length;
    rule.notes.push_back(localized_message(
        "rule.lengthNeedsDpi", {{"h", length.height}, {"unit", length.unit}, {"w", length.width}}));
  }

  if (!rule.minKb && !rule.maxKb && !rule.width && !rule.dpi && !rule.length && !rule.format) {
    return fail(localized_message(pass.queue.size() >= 2 ? "rule.manySizes" : "rule.nothing"));
  }
  return rule;
}

ordered_json to_json(OutFormat format) { return out_format_name(format); }

ordered_json to_json(Fit fit) { return fit_name(fit); }

ordered_json to_json(const RuleLength& length) {
  return json::write_record(length, kRuleLengthFields);
}

ordered_json to_json(const Rule& rule) { return json::write_record(rule, kRuleFields); }

}  // namespace zorva
