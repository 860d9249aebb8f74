// The bytes of a committed test image (tests/fixtures/images, or the folder named).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorva::imaging {

inline std::vector<std::uint8_t> read_fixture(const std::string& name,
                                              const std::string& folder = "images") {
  std::ifstream file(std::string(ZORVA_FIXTURES) + "/" + folder + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace zorva::imaging
