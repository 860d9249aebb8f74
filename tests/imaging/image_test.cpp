#include "imaging/image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::imaging {
namespace {

TEST(Image, AllocationIsCappedBeforeAnyMemoryIsTaken) {
  auto small = allocate_image(3, 2, PixelLayout::Rgba16);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->data.size(), 3u * 2 * 8);
  EXPECT_EQ(small->row_bytes(), 24u);

  auto huge = allocate_image(100000, 100000, PixelLayout::Rgb8);
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().find("limit"), std::string::npos);
}

TEST(Image, LayoutSizes) {
  EXPECT_EQ(bytes_per_pixel(PixelLayout::LumaA8), 2);
  EXPECT_EQ(bytes_per_pixel(PixelLayout::Rgb16), 6);
  EXPECT_EQ(bytes_per_pixel(PixelLayout::Rgba32F), 16);
  EXPECT_TRUE(has_alpha(PixelLayout::LumaA16));
  EXPECT_FALSE(has_alpha(PixelLayout::Rgb32F));
}

// Small and large buffers, fresh or reused with old pixels in them: all come back zero-filled at
// exactly the asked length.
TEST(Image, PixelBufferIsZeroFilledAtItsLength) {
  constexpr std::size_t kLarge = 9 * 1024 * 1024 + 5;  // takes the huge-page road
  struct Case { std::size_t before, after; };
  for (const Case& k : {Case{0, 100}, Case{0, kLarge}, Case{kLarge, 100}, Case{100, kLarge}, Case{kLarge, kLarge}}) {
    std::vector<std::uint8_t> data(k.before, 0xAB);
    size_pixel_buffer(data, k.after);
    ASSERT_EQ(data.size(), k.after) << k.before << " -> " << k.after;
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(k.after)) << k.before << " -> " << k.after;
  }
}

}  // namespace
}  // namespace zorva::imaging
