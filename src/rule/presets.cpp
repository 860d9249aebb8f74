/*
 * Builds the fixed list of built-in upload targets and writes each one as JSON. Two helpers fill
 * the Preset fields: exam_range makes an unverified KB window in the "Presets" group,
 * general_target a verified ceiling with optional pixel sides in "General targets", both always
 * JPEG. to_json writes a preset through a field table.
 */
#include "rule/presets.h"

#include "json/json.h"
#include "rule/rule_parser.h"

namespace zorva {
namespace {

// These two group strings are the only values Preset::group takes here, matching the header's
// comment.
constexpr const char* kExamGroup = "Presets";
constexpr const char* kGeneralGroup = "General targets";
constexpr const char* kBulletinNote =
    "Range read from an exam authority's own published bulletin, 2026-08-31; no upload form has "
    "been tested with it.";
constexpr const char* kCommonRangeNote =
    "A common upload range; no upload form has been tested with it.";
constexpr const char* kGenericNote = "Generic target.";

// An exam authority's range: a KB window, not verified against a real form.
Preset exam_range(const char* id, const char* label, std::uint32_t min_kb, std::uint32_t max_kb,
                  const char* note) {
  // Positional in the struct's member order, so maxKb comes before minKb; verified is false, so
  // the page shows the note.
  return Preset{id,           label,       kExamGroup,      max_kb, min_kb, std::nullopt,
                std::nullopt, Fit::Within, OutFormat::Jpeg, false,  note};
}

// Fit::Exact only gives exact pixels when both width and height are passed, as the square targets
// do.
Preset general_target(const char* id, const char* label, std::uint32_t max_kb,
                      std::optional<std::uint32_t> width = std::nullopt,
                      std::optional<std::uint32_t> height = std::nullopt, Fit fit = Fit::Within) {
  // verified is true, so the page never shows kGenericNote for these targets.
  return Preset{id,     label, kGeneralGroup,   max_kb, std::nullopt, width,
                height, fit,   OutFormat::Jpeg, true,   kGenericNote};
}

}  // namespace

std::vector<Preset> builtin_presets() {
  // The page lists these in this order, 4 exam ranges then 14 general targets; MB limits are
  // written as 1024 KB per MB, so 5 MB is 5120.
  return {
      exam_range("nta-signature", "JPEG 10 to 30 KB", 10, 30, kBulletinNote),
      exam_range("ssc-form", "JPEG 20 to 50 KB", 20, 50, kCommonRangeNote),
      exam_range("nta-postcard", "JPEG 50 to 300 KB", 50, 300, kBulletinNote),
      exam_range("nta-photo", "JPEG 10 to 200 KB", 10, 200, kBulletinNote),
      general_target("under-20", "Under 20 KB", 20),
      general_target("under-30", "Under 30 KB", 30),
      general_target("under-50", "Under 50 KB", 50),
      general_target("under-100", "Under 100 KB", 100),
      general_target("under-200", "Under 200 KB", 200),
      general_target("under-300", "Under 300 KB", 300),
      general_target("under-500", "Under 500 KB", 500),
      general_target("signature-scan", "Signature scan \u00B7 under 20 KB", 20),
      general_target("square-400", "Square profile picture \u00B7 400x400, under 100 KB", 100, 400,
                     400, Fit::Exact),
      general_target("square-512", "Square avatar \u00B7 512x512, under 200 KB", 200, 512, 512,
                     Fit::Exact),
      general_target("square-600", "Square ID photo \u00B7 600x600, under 200 KB", 200, 600, 600,
                     Fit::Exact),
      general_target("web-1920", "Web upload \u00B7 1920 px wide, under 500 KB", 500, 1920),
      general_target("email-1mb", "Email-friendly \u00B7 under 1 MB", 1024),
      general_target("email-5mb", "Email attachment \u00B7 under 5 MB", 5120),
  };
}

nlohmann::ordered_json to_json(const Preset& preset) {
  using json::field;
  // Entry order here is the key order the header documents.
  static constexpr json::Field<Preset> kFields[] = {
      field<&Preset::id>("id"),         field<&Preset::label>("label"),
      field<&Preset::group>("group"),   field<&Preset::maxKb>("maxKb"),
      field<&Preset::minKb>("minKb"),   field<&Preset::width>("width"),
      field<&Preset::height>("height"), field<&Preset::fit>("fit"),
      field<&Preset::format>("format"), field<&Preset::verified>("verified"),
      field<&Preset::note>("note"),
  };
  return json::write_record(preset, kFields);
}

}  // namespace zorva
