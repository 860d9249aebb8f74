#include "imaging/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zorva::imaging {
namespace {

template <class T>
Image make(PixelLayout layout, std::uint32_t w, std::vector<T> samples) {
  Image image{
      w, static_cast<std::uint32_t>(samples.size() / channel_count(layout) / w), layout, {}};
  image.data.resize(samples.size() * sizeof(T));
  std::memcpy(image.data.data(), samples.data(), image.data.size());
  return image;
}

TEST(Convert, EveryLayoutToRgbAndRgba) {
  struct Case {
    Image in;
    std::vector<std::uint8_t> rgb, rgba;
  };
  const Case cases[] = {
      {make<std::uint8_t>(PixelLayout::Luma8, 1, {7}), {7, 7, 7}, {7, 7, 7, 255}},
      // alpha is dropped, not blended: a transparent pixel keeps its stored colour
      {make<std::uint8_t>(PixelLayout::LumaA8, 1, {9, 0}), {9, 9, 9}, {9, 9, 9, 0}},
      {make<std::uint8_t>(PixelLayout::Rgba8, 1, {1, 2, 3, 0}), {1, 2, 3}, {1, 2, 3, 0}},
      {make<std::uint16_t>(PixelLayout::Rgb16, 1, {0, 0x8080, 0xFFFF}),
       {0, 128, 255},
       {0, 128, 255, 255}},
      {make<std::uint16_t>(PixelLayout::LumaA16, 1, {0x0101, 0x7F7F}), {1, 1, 1}, {1, 1, 1, 127}},
      {make<float>(PixelLayout::Rgba32F, 1, {-1.0f, 0.5f, 7.0f, NAN}),
       {0, 128, 255},
       {0, 128, 255, 0}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(to_rgb8(k.in).data, k.rgb);
    EXPECT_EQ(to_rgb8(k.in).layout, PixelLayout::Rgb8);
    EXPECT_EQ(to_rgba8(k.in).data, k.rgba);
  }
  const Image luma16 = make<std::uint16_t>(PixelLayout::Luma16, 2, {0xFFFF, 0});
  EXPECT_EQ(to_8bit(luma16).layout, PixelLayout::Luma8);
  EXPECT_EQ(to_8bit(luma16).data, (std::vector<std::uint8_t>{255, 0}));
}

TEST(Convert, MovingAnImageAlreadyInTheLayoutKeepsItsBuffer) {
  Image rgb = make<std::uint8_t>(PixelLayout::Rgb8, 1, {1, 2, 3});
  const std::uint8_t* buffer = rgb.data.data();
  EXPECT_EQ(to_rgb8(std::move(rgb)).data.data(), buffer);
}

}  // namespace
}  // namespace zorva::imaging
