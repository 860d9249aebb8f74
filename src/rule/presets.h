// The built-in upload targets the user can pick instead of typing numbers or pasting a rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rule/out_format.h"

namespace zorva {

struct Preset {
  std::string id;
  std::string label;
  std::string group;  // "Presets" or "General targets"
  std::optional<std::uint32_t> maxKb;
  std::optional<std::uint32_t> minKb;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  Fit fit = Fit::Within;
  OutFormat format = OutFormat::Jpeg;
  bool verified = false;  // the page shows the note only for targets that are not verified
  std::string note;       // where the target comes from
};

// The 18 presets, in the order the page lists them. Constant: no file, no state, no language.
std::vector<Preset> builtin_presets();

// {"id","label","group","maxKb","minKb","width","height","fit","format","verified","note"},
// written from a field table: every key present, absent numbers null.
nlohmann::ordered_json to_json(const Preset& preset);

}  // namespace zorva
