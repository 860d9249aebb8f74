#include "notice/notice_parser.h"

#include <optional>
#include <unordered_set>

#include "base/unicode.h"
#include "json/json.h"

namespace zorva {
namespace {

// The lines of a text: split at line feeds, a carriage return before one removed with it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// The line without white space at its ends and without a leading run of bullets ("*", "-", "•").
std::string_view strip_bullets(std::string_view line) {
  constexpr std::string_view kBullet = "\u2022";
  line = unicode::trim(line);
  while (!line.empty()) {
    if (line.front() == '*' || line.front() == '-') {
      line.remove_prefix(1);
    } else if (line.starts_with(kBullet)) {
      line.remove_prefix(kBullet.size());
    } else {
      break;
    }
  }
  return unicode::trim(line);
}

// A label is a short name ("Photo", "Résumé/CV"): at most five words and no digits, so that a
// size such as "10:30" or "Class 10 marksheet" is never taken for one.
bool is_label(std::string_view candidate) {
  if (candidate.empty()) return false;
  int words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < candidate.size();) {
    const char32_t c = unicode::decode_next(candidate, pos);
    if (unicode::is_white_space(c)) {
      in_word = false;
      continue;
    }
    if ((c >= '0' && c <= '9') || unicode::is_numeric(c)) return false;
    if (!in_word && ++words > 5) return false;
    in_word = true;
  }
  return true;
}

struct LabelledLine {
  std::string_view label;
  std::string_view rule_text;
};

LabelledLine split_label(std::string_view line) {
  for (const std::string_view separator : {":", "\uFF1A", " - ", " \u2013 "}) {
    const std::size_t at = line.find(separator);
    if (at == std::string_view::npos) continue;
    const std::string_view candidate = unicode::trim(line.substr(0, at));
    if (is_label(candidate)) return {candidate, line.substr(at + separator.size())};
  }
  return {{}, line};
}

// A file stem from the label: lower-case letters and digits kept, every other run of characters
// one "-", none at either end.
std::string output_name_from(std::string_view label) {
  const std::string lowered = unicode::to_lower(label);
  std::string name;
  for (std::size_t pos = 0; pos < lowered.size();) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(lowered, pos);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      (c >= 0xAA && (unicode::is_alphabetic(c) || unicode::is_numeric(c)));
    if (kept) {
      name.append(lowered, start, pos - start);
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (name.ends_with('-')) name.pop_back();
  return name;
}

}  // namespace

Result<std::vector<NoticeSlot>> parse_notice_text(std::string_view text) {
  std::vector<NoticeSlot> slots;
  std::unordered_set<std::string> names;
  std::optional<std::string> first_failure;

  for (const std::string_view raw_line : split_lines(text)) {
    const std::string_view line = strip_bullets(raw_line);
    if (line.empty()) continue;

    const LabelledLine labelled = split_label(line);
    Result<Rule> rule = parse_rule_text(labelled.rule_text);
    if (!rule) {
      if (!first_failure) first_failure = rule.error();
      continue;
    }

    const std::string number = std::to_string(slots.size() + 1);
    std::string name = output_name_from(labelled.label);
    if (name.empty()) name = "file-" + number;
    // One suffix, not a search for a free name: "photo", "photo-2", "photo-3" for three photos.
    if (names.contains(name)) name += "-" + number;
    names.insert(name);

    slots.push_back(NoticeSlot{std::string(labelled.label), std::move(*rule), std::move(name)});
  }

  if (!slots.empty()) return slots;
  return fail(first_failure.value_or(""));
}

nlohmann::ordered_json to_json(const NoticeSlot& slot) {
  static constexpr json::Field<NoticeSlot> kFields[] = {
      json::field<&NoticeSlot::label>("label"),
      json::field<&NoticeSlot::rule>("rule"),
      json::field<&NoticeSlot::outputName>("outputName"),
  };
  return json::write_record(slot, kFields);
}

}  // namespace zorva
