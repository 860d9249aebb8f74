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

// One sample as 8 bits: 16-bit samples rounded to the nearest 8-bit value, floating-point ones
// clamped to 0..1 first (not-a-number reads as 0).
std::uint8_t to8(std::uint8_t v) { return v; }
std::uint8_t to8(std::uint16_t v) {
  return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}
std::uint8_t to8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Maps every pixel's channels onto Out channels: grey fills red, green and blue, colour is kept,
// alpha is copied when both sides have it and is opaque when only the output has it. A pixel is
// read whole before it is written, so out may be in's own buffer when its pixels are no wider.
template <class Sample, int In, int Out>
void convert_pixels(const Image& in, Image& out) {
  const auto* src = reinterpret_cast<const Sample*>(in.data.data());
  std::uint8_t* dst = out.data.data();
  const std::size_t pixels = static_cast<std::size_t>(in.width) * in.height;
  for (std::size_t p = 0; p < pixels; ++p, src += In, dst += Out) {
    Sample s[In];
    std::memcpy(s, src, sizeof s);
    dst[0] = to8(s[0]);
    if constexpr (Out >= 3) {
      dst[1] = to8(s[In >= 3 ? 1 : 0]);
      dst[2] = to8(s[In >= 3 ? 2 : 0]);
    }
    if constexpr (Out % 2 == 0) dst[Out - 1] = In % 2 == 0 ? to8(s[In - 1]) : 255;
  }
}

template <class Sample, int In>
void convert_from(const Image& in, Image& out, int out_channels) {
  switch (out_channels) {
    case 1:
      return convert_pixels<Sample, In, 1>(in, out);
    case 2:
      return convert_pixels<Sample, In, 2>(in, out);
    case 3:
      return convert_pixels<Sample, In, 3>(in, out);
    default:
      return convert_pixels<Sample, In, 4>(in, out);
  }
}

template <class Sample>
void convert_samples(const Image& in, Image& out, int out_channels) {
  switch (channel_count(in.layout)) {
    case 1:
      return convert_from<Sample, 1>(in, out, out_channels);
    case 2:
      return convert_from<Sample, 2>(in, out, out_channels);
    case 3:
      return convert_from<Sample, 3>(in, out, out_channels);
    default:
      return convert_from<Sample, 4>(in, out, out_channels);
  }
}

void convert_into(const Image& image, Image& out, int out_channels) {
  switch (bytes_per_sample(image.layout)) {
    case 1:
      convert_samples<std::uint8_t>(image, out, out_channels);
      break;
    case 2:
      convert_samples<std::uint16_t>(image, out, out_channels);
      break;
    default:
      convert_samples<float>(image, out, out_channels);
      break;
  }
}

Image convert(const Image& image, int out_channels) {
  Image out{image.width, image.height, eight_bit_layout(out_channels), {}};
  size_pixel_buffer(out.data, static_cast<std::size_t>(image.width) * image.height * out_channels);
  convert_into(image, out, out_channels);
  return out;
}

// Narrower pixels are written over the image's own buffer, so no second copy is held; wider ones
// need a new buffer.
Image convert(Image&& image, int out_channels) {
  if (bytes_per_pixel(image.layout) < out_channels) return convert(image, out_channels);
  convert_into(image, image, out_channels);
  image.layout = eight_bit_layout(out_channels);
  image.data.resize(image.row_bytes() * image.height);
  return std::move(image);
}

}  // namespace

Image to_rgb8(const Image& image) { return convert(image, 3); }
Image to_rgb8(Image&& image) {
  if (image.layout == PixelLayout::Rgb8) return std::move(image);
  return convert(std::move(image), 3);
}

Image to_rgba8(const Image& image) { return convert(image, 4); }
Image to_rgba8(Image&& image) {
  if (image.layout == PixelLayout::Rgba8) return std::move(image);
  return convert(std::move(image), 4);
}

Image to_8bit(const Image& image) { return convert(image, channel_count(image.layout)); }
Image to_8bit(Image&& image) {
  if (bytes_per_sample(image.layout) == 1) return std::move(image);
  return convert(std::move(image), channel_count(image.layout));
}

}  // namespace zorva::imaging
