/*
 * Checks that every length from 0 to 7 bytes round-trips through encode and decode, and compares a
 * few known encodings. It also checks that decode refuses a wrong length, misplaced padding,
 * padding before the last group, and characters outside the alphabet.
 */
#include "base64.h"

#include <gtest/gtest.h>

namespace zorva::bridge {
namespace {

TEST(Base64, RoundTripsEveryLength) {
  const std::vector<std::uint8_t> all = {0x00, 0xFF, 0x10, 0x80, 0x7F, 0x3E, 0x3F};
  for (std::size_t n = 0; n <= all.size(); ++n) {
    const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + n);
    const std::optional<std::vector<std::uint8_t>> back = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, bytes) << n;
  }
  EXPECT_EQ(base64_encode({'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(base64_encode({'M', 'a'}), "TWE=");
  EXPECT_EQ(base64_encode({'M'}), "TQ==");
  EXPECT_EQ(base64_encode({0xFB, 0xFF}), "+/8=");
}

TEST(Base64, RejectsMalformedText) {
  for (const char* text : {"TWF", "TW=u", "T===", "TQ==TWFu", "TWF!", "TQ=A", "=AAA"}) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
}

}  // namespace
}  // namespace zorva::bridge
