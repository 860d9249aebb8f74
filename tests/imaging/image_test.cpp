#include "imaging/image.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zorva::imaging
