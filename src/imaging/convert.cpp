#include "imaging/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorva::imaging {
namespace {

PixelLayout eight_bit_layout(int channels) {
  constexpr PixelLayout layouts[] = {PixelLayout::Luma8, PixelLayout::LumaA8, PixelLayout::Rgb8,
                                     PixelLayout::Rgba8};
  return layouts[channels - 1];
}

// Reads sample i of the image as 8 bits: 16-bit samples rounded to the nearest 8-bit value,
// floating-point ones clamped to 0..1 first (not-a-number reads as 0).
struct SampleReader {
  const Image& image;
  int bytes = bytes_per_sample(image.layout);

  std::uint8_t operator()(std::size_t i) const {
    if (bytes == 1) return image.data[i];
    if (bytes == 2) {
      std::uint16_t v;
      std::memcpy(&v, image.data.data() + 2 * i, 2);
      return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    }
    float v;
    std::memcpy(&v, image.data.data() + 4 * i, 4);
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
  }
};

// Maps every pixel's channels onto the wanted channel count: grey fills red, green and blue,
// colour is kept, alpha is copied when both sides have it and is opaque when only the output has.
Image convert(const Image& image, int out_channels) {
  const int in_channels = channel_count(image.layout);
  Image out{image.width, image.height, eight_bit_layout(out_channels), {}};
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  out.data.resize(pixels * out_channels);
  const SampleReader read{image};
  const bool in_colour = in_channels >= 3;
  const bool in_alpha = has_alpha(image.layout);
  const bool out_colour = out_channels >= 3;
  const bool out_alpha = out_channels % 2 == 0;
  std::uint8_t* dst = out.data.data();
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::size_t src = p * in_channels;
    const std::uint8_t first = read(src);
    if (out_colour) {
      dst[0] = first;
      dst[1] = in_colour ? read(src + 1) : first;
      dst[2] = in_colour ? read(src + 2) : first;
    } else {
      dst[0] = first;
    }
    if (out_alpha) dst[out_channels - 1] = in_alpha ? read(src + in_channels - 1) : 255;
    dst += out_channels;
  }
  return out;
}

}  // namespace

Image to_rgb8(const Image& image) { return convert(image, 3); }
Image to_rgb8(Image&& image) {
  if (image.layout == PixelLayout::Rgb8) return std::move(image);
  return convert(image, 3);
}

Image to_rgba8(const Image& image) { return convert(image, 4); }
Image to_rgba8(Image&& image) {
  if (image.layout == PixelLayout::Rgba8) return std::move(image);
  return convert(image, 4);
}

Image to_8bit(const Image& image) { return convert(image, channel_count(image.layout)); }
Image to_8bit(Image&& image) {
  if (bytes_per_sample(image.layout) == 1) return std::move(image);
  return convert(image, channel_count(image.layout));
}

}  // namespace zorva::imaging
