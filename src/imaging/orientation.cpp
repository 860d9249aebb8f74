// The EXIF Orientation tag and turning a decoded image upright by it.
#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

int exif_orientation(Bytes exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
  ByteReader header(exif);
  const std::uint16_t order = header.le16();
  if (order != 0x4949 && order != 0x4d4d) return 1;  // "II" or "MM"
  const bool big = order == 0x4d4d;
  if (header.u16(big) != 42) return 1;
  ByteReader ifd(exif, header.u32(big));
  const std::uint16_t entries = ifd.u16(big);
  for (std::uint16_t i = 0; i < entries && ifd.ok(); ++i) {
    const std::uint16_t tag = ifd.u16(big);
    const std::uint16_t type = ifd.u16(big);
    const std::uint32_t count = ifd.u32(big);
    const std::uint16_t value = ifd.u16(big);  // a SHORT sits in the first bytes of the field
    ifd.skip(2);
    if (ifd.ok() && tag == 0x0112 && type == 3 && count == 1) {
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

namespace {

// Copies pixels of N bytes from `in` to `out`; `source` maps an output position to the input one.
// Done in 64x64 tiles: a rotation reads the source down its columns, which stays in cache only
// a tile at a time.
template <std::size_t N, class Source>
void remap(const Image& in, Image& out, Source source) {
  using Pixel = std::array<std::uint8_t, N>;
  constexpr std::uint32_t kTile = 64;
  const auto* from = reinterpret_cast<const Pixel*>(in.data.data());
  auto* to = reinterpret_cast<Pixel*>(out.data.data());
  for (std::uint32_t ty = 0; ty < out.height; ty += kTile) {
    for (std::uint32_t tx = 0; tx < out.width; tx += kTile) {
      const std::uint32_t y_end = std::min(out.height, ty + kTile),
                          x_end = std::min(out.width, tx + kTile);
      for (std::uint32_t y = ty; y < y_end; ++y) {
        for (std::uint32_t x = tx; x < x_end; ++x) {
          const auto [sx, sy] = source(x, y);
          to[std::size_t{y} * out.width + x] = from[std::size_t{sy} * in.width + sx];
        }
      }
    }
  }
}

template <class Source>
void remap_any(const Image& in, Image& out, Source source) {
  switch (bytes_per_pixel(in.layout)) {
    case 1:
      return remap<1>(in, out, source);
    case 2:
      return remap<2>(in, out, source);
    case 3:
      return remap<3>(in, out, source);
    case 4:
      return remap<4>(in, out, source);
    case 6:
      return remap<6>(in, out, source);
    case 8:
      return remap<8>(in, out, source);
    case 12:
      return remap<12>(in, out, source);
    case 16:
      return remap<16>(in, out, source);
  }
}

// Mirrors the rows (left for right) and, with upside_down, their order, in the image's own
// buffer: the turns that keep the sides need no second buffer.
void mirror_in_place(Image& image, bool left_right, bool upside_down) {
  const std::size_t row = image.row_bytes();
  const std::size_t pixel = static_cast<std::size_t>(bytes_per_pixel(image.layout));
  std::uint8_t* data = image.data.data();
  std::array<std::uint8_t, 16> held;
  const auto swap_pixels = [&](std::uint8_t* a, std::uint8_t* b) {
    std::memcpy(held.data(), a, pixel);
    std::memcpy(a, b, pixel);
    std::memcpy(b, held.data(), pixel);
  };
  const std::uint32_t w = image.width, h = image.height;
  if (upside_down) {
    for (std::uint32_t y = 0; y < h / 2; ++y) {
      std::uint8_t* top = data + y * row;
      std::uint8_t* bottom = data + (h - 1 - y) * row;
      if (left_right) {
        for (std::uint32_t x = 0; x < w; ++x)
          swap_pixels(top + x * pixel, bottom + (w - 1 - x) * pixel);
      } else {
        std::swap_ranges(top, top + row, bottom);
      }
    }
  }
  // The middle row of an odd height (or every row, when only left and right change).
  if (left_right) {
    const std::uint32_t from = upside_down ? h / 2 : 0, to = upside_down ? h - h / 2 : h;
    for (std::uint32_t y = from; y < to; ++y) {
      std::uint8_t* line = data + y * row;
      for (std::uint32_t x = 0; x < w / 2; ++x)
        swap_pixels(line + x * pixel, line + (w - 1 - x) * pixel);
    }
  }
}

}  // namespace

Result<Image> apply_orientation(Image image, int orientation) {
  if (is_upright(orientation)) return image;
  if (orientation <= 4) {
    mirror_in_place(image, orientation != 4, orientation != 2);
    return image;
  }
  // A turn by a quarter swaps the sides, so the pixels go into a second buffer.
  Result<Image> turned = allocate_image(image.height, image.width, image.layout);
  if (!turned) return fail(turned.error());
  const std::uint32_t w = image.width - 1;
  const std::uint32_t h = image.height - 1;
  struct Point {
    std::uint32_t x, y;
  };
  // Each case names, for an output pixel (x, y), the stored pixel that lands there.
  switch (orientation) {
    case 5:
      remap_any(image, *turned, [&](auto x, auto y) { return Point{y, x}; });
      break;
    case 6:
      remap_any(image, *turned, [&](auto x, auto y) { return Point{y, h - x}; });
      break;
    case 7:
      remap_any(image, *turned, [&](auto x, auto y) { return Point{w - y, h - x}; });
      break;
    case 8:
      remap_any(image, *turned, [&](auto x, auto y) { return Point{w - y, x}; });
      break;
  }
  return turned;
}

}  // namespace zorva::imaging::detail
