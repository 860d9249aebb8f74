// Small pieces shared by this folder's JSON writers.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace zorva {

// An absent whole number is written as null; every key stays present.
inline nlohmann::ordered_json number_or_null(const std::optional<std::uint32_t>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace zorva
