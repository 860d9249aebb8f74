// The bytes of a committed test image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorva::imaging {

inline std::vector<std::uint8_t> read_fixture(const std::string& name) {
  std::ifstream file(std::string(ZORVA_FIXTURES) + "/images/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace zorva::imaging
