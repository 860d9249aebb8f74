/*
 * Tests the conversions to 8-bit RGB, RGBA and plain 8-bit layouts: each input layout's samples
 * must map to the expected bytes, and an image passed by rvalue must come back in its own buffer
 * when the result fits in it. A helper builds each test image by copying a typed sample vector's
 * raw bytes into the image. The expected values pin down narrowing: 16-bit 0x8080 gives 128, and
 * floats are clamped, so -1 gives 0, 7 gives 255, 0.5 gives 128 and NaN gives 0.
 */
#include "imaging/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zorva::imaging {
namespace {

template <class T>
Image make(PixelLayout layout, std::uint32_t w, std::vector<T> samples) {
  // Height comes from integer division of the sample count by channels and width: for example, 12
  // Rgba8 samples at width 3 give 12 / 4 / 3 = 1 row.
  Image image{
      w, static_cast<std::uint32_t>(samples.size() / channel_count(layout) / w), layout, {}};
  image.data.resize(samples.size() * sizeof(T));
  // Samples are copied in host byte order, so 16-bit and float tests depend on the machine's
  // native layout.
  std::memcpy(image.data.data(), samples.data(), image.data.size());
  return image;
}

TEST(Convert, EveryLayoutToRgbAndRgba) {
  struct Case {
    Image in;
    PixelBuffer rgb, rgba;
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
  // to_8bit only narrows the samples and keeps the channel count, so Luma16 becomes Luma8 rather
  // than RGB.
  const Image luma16 = make<std::uint16_t>(PixelLayout::Luma16, 2, {0xFFFF, 0});
  EXPECT_EQ(to_8bit(luma16).layout, PixelLayout::Luma8);
  EXPECT_EQ(to_8bit(luma16).data, (PixelBuffer{255, 0}));
}

TEST(Convert, NarrowerPixelsAreWrittenOverTheMovedImagesOwnBuffer) {
  // Three pixels each, so that a pixel written early would clobber one not yet read.
  const Image cases[] = {
      make<std::uint8_t>(PixelLayout::Rgba8, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
      make<std::uint16_t>(PixelLayout::LumaA16, 3, {0x0101, 1, 0x0202, 2, 0x0303, 3}),
      make<std::uint16_t>(PixelLayout::Rgba16, 3,
                          {0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0x0707, 0x0808, 0x0909,
                           0x0a0a, 0x0b0b, 0x0c0c}),
      make<float>(PixelLayout::Rgb32F, 3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}),
  };
  for (const Image& in : cases) {
    for (const bool alpha : {false, true}) {
      if (alpha && bytes_per_pixel(in.layout) < 4) continue;  // widened into a new buffer
      const Image copied = alpha ? to_rgba8(in) : to_rgb8(in);
      // The copy is taken before the move so the original `in` stays intact for later passes of
      // the loop over `alpha`.
      Image moved = in;
      const std::uint8_t* buffer = moved.data.data();
      const Image converted = alpha ? to_rgba8(std::move(moved)) : to_rgb8(std::move(moved));
      // Matching pointers prove the conversion wrote the narrower pixels into the moved buffer
      // instead of allocating a new one.
      EXPECT_EQ(converted.data.data(), buffer);
      EXPECT_EQ(converted.data, copied.data);
      EXPECT_EQ(converted.layout, copied.layout);
    }
  }
}

TEST(Convert, MovingAnImageAlreadyInTheLayoutKeepsItsBuffer) {
  Image rgb = make<std::uint8_t>(PixelLayout::Rgb8, 1, {1, 2, 3});
  const std::uint8_t* buffer = rgb.data.data();
  EXPECT_EQ(to_rgb8(std::move(rgb)).data.data(), buffer);
}

}  // namespace
}  // namespace zorva::imaging
