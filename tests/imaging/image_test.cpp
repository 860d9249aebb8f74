#include "imaging/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <unistd.h>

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
  struct Case {
    std::size_t before, after;
  };
  for (const Case& k : {Case{0, 100}, Case{0, kLarge}, Case{kLarge, 100}, Case{100, kLarge},
                        Case{kLarge, kLarge}}) {
    PixelBuffer data(k.before, 0xAB);
    size_pixel_buffer(data, k.after);
    ASSERT_EQ(data.size(), k.after) << k.before << " -> " << k.after;
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(k.after))
        << k.before << " -> " << k.after;
  }
}

// Every length at which the buffer's handling changes (paged in side by side from 1 MiB, huge
// pages, the cap), one byte and one page either side: each comes back whole and zero-filled.
TEST(Image, PixelBufferWorksAroundEverySizeThreshold) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const std::size_t threshold : {kMiB, 2 * kMiB, 4 * kMiB, 8 * kMiB}) {
    for (const std::size_t bytes : {threshold - page, threshold - 1, threshold, threshold + 1,
                                    threshold + page - 1, threshold + page, threshold + page + 1}) {
      PixelBuffer data;
      size_pixel_buffer(data, bytes);
      ASSERT_EQ(data.size(), bytes);
      EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(bytes))
          << bytes;
    }
  }
}

TEST(Image, AllocationCapHoldsToTheByte) {
  // 16384 x 8192 RGBA is exactly the cap; one more row is over it.
  static_assert(16384ull * 8192 * 4 == kMaxAllocationBytes);
  EXPECT_TRUE(allocate_image(16384, 8192, PixelLayout::Rgba8));
  EXPECT_FALSE(allocate_image(16384, 8193, PixelLayout::Rgba8));
  EXPECT_FALSE(allocate_image(16385, 8192, PixelLayout::Rgba8));
}

TEST(Image, BudgetInForceCountsEveryBufferHeldAtOnce) {
  auto budget = MemoryBudget::make(1000);
  MemoryBudget::Use in_force(budget.get());
  std::optional<Image> held = *allocate_image(20, 10, PixelLayout::Rgb8);  // 600 bytes
  EXPECT_EQ(budget->held(), 600u);
  EXPECT_TRUE(check_image_size(400, 1, PixelLayout::Luma8));  // exactly what is left
  const Result<Image> over = allocate_image(401, 1, PixelLayout::Luma8);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            "image of 401x1 pixels needs 401 bytes beside the 600 bytes already held, more than "
            "the limit of 536870912");
  // A copy counts too, and is refused before it is allocated.
  EXPECT_THROW(Image copy = *held, BudgetExceeded);
  EXPECT_EQ(budget->held(), 600u);
  held.reset();
  EXPECT_EQ(budget->held(), 0u);
  EXPECT_TRUE(allocate_image(1000, 1, PixelLayout::Luma8));
}

TEST(Image, RowTableCountsWithThePixels) {
  // 8 grey pixels and 8 bytes of row table a row: 2^25 rows are exactly the cap.
  static_assert((8ull + 8) * (1u << 25) == kMaxAllocationBytes);
  EXPECT_TRUE(check_image_size(8, 1u << 25, PixelLayout::Luma8, 8));
  EXPECT_TRUE(check_image_size(8, (1u << 25) - 1, PixelLayout::Luma8, 8));
  const Result<void> over = check_image_size(8, (1u << 25) + 1, PixelLayout::Luma8, 8);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            "image of 8x33554433 pixels needs 536870928 bytes with the buffers beside it, more "
            "than the limit of 536870912");
  EXPECT_FALSE(check_image_size(9, 1u << 25, PixelLayout::Luma8, 8));
  // The table alone may wrap 64 bits.
  EXPECT_FALSE(check_image_size(1, 0xffffffff, PixelLayout::Luma8, std::uint64_t{1} << 40));
}

}  // namespace
}  // namespace zorva::imaging
