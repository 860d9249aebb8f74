/*
 * Tests builtin_presets: the fixed order of ids, the exact JSON of several presets, and properties
 * every preset shares. preset_json finds a preset by id and returns its JSON. For an unknown id it
 * records a test failure and returns null, so later comparisons fail instead of crashing.
 */
#include "rule/presets.h"

#include <gtest/gtest.h>

#include "rule/rule_parser.h"

namespace zorva {
namespace {

nlohmann::ordered_json preset_json(const std::string& id) {
  for (const Preset& preset : builtin_presets()) {
    if (preset.id == id) return to_json(preset);
  }
  ADD_FAILURE() << "no preset " << id;
  return nullptr;
}

TEST(Presets, ListInOrder) {
  const std::vector<std::string> ids = {
      "nta-signature", "ssc-form",   "nta-postcard", "nta-photo", "under-20",  "under-30",
      "under-50",      "under-100",  "under-200",    "under-300", "under-500", "signature-scan",
      "square-400",    "square-512", "square-600",   "web-1920",  "email-1mb", "email-5mb"};
  std::vector<std::string> got;
  for (const Preset& preset : builtin_presets()) got.push_back(preset.id);
  EXPECT_EQ(got, ids);

  // Serializing the list twice gives the same text, so each call yields the same presets in the
  // same JSON form.
  nlohmann::ordered_json first = nlohmann::ordered_json::array();
  nlohmann::ordered_json second = nlohmann::ordered_json::array();
  for (const Preset& preset : builtin_presets()) first.push_back(to_json(preset));
  for (const Preset& preset : builtin_presets()) second.push_back(to_json(preset));
  EXPECT_EQ(first.dump(), second.dump());
}

// Key order is fixed (id, label, group, maxKb, minKb, width, height, fit, format, verified, note),
// and an absent value is written as null rather than left out.
TEST(Presets, SerializedExactly) {
  const char* const bulletin =
      "Range read from an exam authority's own published bulletin, 2026-08-31; no upload form "
      "has been tested with it.";
  EXPECT_EQ(preset_json("nta-signature").dump(),
            std::string(R"({"id":"nta-signature","label":"JPEG 10 to 30 KB","group":"Presets",)"
                        R"("maxKb":30,"minKb":10,"width":null,"height":null,"fit":"within",)"
                        R"("format":"jpeg","verified":false,"note":")") +
                bulletin + "\"}");
  EXPECT_EQ(preset_json("ssc-form").dump(),
            R"({"id":"ssc-form","label":"JPEG 20 to 50 KB","group":"Presets","maxKb":50,)"
            R"("minKb":20,"width":null,"height":null,"fit":"within","format":"jpeg",)"
            R"("verified":false,"note":"A common upload range; no upload form has been tested )"
            R"(with it."})");
  EXPECT_EQ(preset_json("under-20").dump(),
            R"({"id":"under-20","label":"Under 20 KB","group":"General targets","maxKb":20,)"
            R"("minKb":null,"width":null,"height":null,"fit":"within","format":"jpeg",)"
            R"("verified":true,"note":"Generic target."})");
  EXPECT_EQ(preset_json("square-400").dump(),
            "{\"id\":\"square-400\",\"label\":\"Square profile picture \xC2\xB7 400x400, under "
            "100 KB\",\"group\":\"General targets\",\"maxKb\":100,\"minKb\":null,\"width\":400,"
            "\"height\":400,\"fit\":\"exact\",\"format\":\"jpeg\",\"verified\":true,"
            "\"note\":\"Generic target.\"}");
  EXPECT_EQ(preset_json("web-1920").dump(),
            "{\"id\":\"web-1920\",\"label\":\"Web upload \xC2\xB7 1920 px wide, under 500 KB\","
            "\"group\":\"General targets\",\"maxKb\":500,\"minKb\":null,\"width\":1920,"
            "\"height\":null,\"fit\":\"within\",\"format\":\"jpeg\",\"verified\":true,"
            "\"note\":\"Generic target.\"}");
}

TEST(Presets, Properties) {
  for (const Preset& preset : builtin_presets()) {
    SCOPED_TRACE(preset.id);
    // A preset in the "Presets" group is unverified and always has a floor; a "General targets"
    // preset is verified and has none. Every preset is JPEG.
    const bool exam = preset.group == "Presets";
    EXPECT_TRUE(exam || preset.group == "General targets");
    EXPECT_EQ(preset.verified, !exam);
    EXPECT_EQ(preset.minKb.has_value(), exam);
    EXPECT_EQ(preset.format, OutFormat::Jpeg);
    // Fit is Exact for the square- ids and for no other, and those have equal width and height.
    EXPECT_EQ(preset.fit == Fit::Exact, preset.id.starts_with("square-"));
    if (preset.fit == Fit::Exact) {
      EXPECT_EQ(preset.width, preset.height);
    }
  }
  // These maxima count 1,024 KB per MB: 1 MB is 1024 and 5 MB is 5 × 1024 = 5120.
  EXPECT_EQ(preset_json("email-1mb")["maxKb"], 1024);
  EXPECT_EQ(preset_json("email-5mb")["maxKb"], 5120);
  EXPECT_EQ(preset_json("email-5mb")["label"], "Email attachment \u00B7 under 5 MB");
  EXPECT_EQ(preset_json("signature-scan")["label"], "Signature scan \u00B7 under 20 KB");
  EXPECT_EQ(to_json(Fit::Exact).dump(), R"("exact")");
}

}  // namespace
}  // namespace zorva
