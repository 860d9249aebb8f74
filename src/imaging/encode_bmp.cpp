#include <cstring>

#include "imaging/encoders.h"

namespace zorva::imaging {
namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

}  // namespace

// A BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER, then rows bottom-up in blue-green-red order,
// each padded to a multiple of four bytes.
Result<Bytes> encode_bmp(const Image& rgb) {
  constexpr std::uint32_t kHeaders = 14 + 40;
  const std::uint64_t stride = (static_cast<std::uint64_t>(rgb.width) * 3 + 3) / 4 * 4;
  const std::uint64_t pixels = stride * rgb.height;
  if (kHeaders + pixels > 0xFFFFFFFFu || rgb.width > 0x7FFFFFFFu || rgb.height > 0x7FFFFFFFu) {
    return fail("bmp encode failed: image too large for a BMP file");
  }
  // The file is as large as the pixels it holds, so it is counted with them.
  if (Result<void> fits = check_image_size(rgb.width, rgb.height, PixelLayout::Rgb8, 3, kHeaders);
      !fits) {
    return fail("bmp encode failed: " + fits.error());
  }
  Bytes out(kHeaders + pixels, 0);
  std::uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<std::uint32_t>(out.size()));
  put32(h + 10, kHeaders);
  put32(h + 14, 40);
  put32(h + 18, rgb.width);
  put32(h + 22, rgb.height);
  put16(h + 26, 1);   // planes
  put16(h + 28, 24);  // bits per pixel
  put32(h + 34, static_cast<std::uint32_t>(pixels));
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    const std::uint8_t* src = rgb.data.data() + static_cast<std::size_t>(y) * rgb.row_bytes();
    std::uint8_t* dst = h + kHeaders + (rgb.height - 1 - y) * stride;
    for (std::uint32_t x = 0; x < rgb.width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return out;
}

}  // namespace zorva::imaging
