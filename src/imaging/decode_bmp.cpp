// BMP and the bitmaps inside icons: core (OS/2 1.x), INFO, V2-V5 and OS/2 2.x headers; 1, 4 and
// 8-bit palettes, 16, 24 and 32-bit colour, bit fields, RLE4 and RLE8; bottom-up and top-down.
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

MaskedChannel::MaskedChannel(std::uint32_t mask) : mask_(mask) {
  if (mask == 0) return;
  shift_ = std::countr_zero(mask);
  max_ = (std::uint64_t{mask} >> shift_);
}

std::uint8_t MaskedChannel::extract(std::uint32_t pixel) const {
  if (mask_ == 0) return 255;
  const std::uint64_t value = (pixel & mask_) >> shift_;
  return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
}

namespace {

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6
};

struct DibHeader {
  std::uint32_t header_size = 0;
  std::int64_t width = 0, height = 0;
  bool top_down = false;
  std::uint16_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool has_masks = false;
};

Result<DibHeader> read_dib_header(ByteReader& in) {
  DibHeader h;
  h.header_size = in.le32();
  if (h.header_size == 12) {
    h.width = in.le16();
    h.height = in.le16();
    in.skip(2);
    h.bits = in.le16();
  } else if (h.header_size >= 40 && h.header_size <= 124) {
    h.width = static_cast<std::int32_t>(in.le32());
    const std::int32_t height = static_cast<std::int32_t>(in.le32());
    h.top_down = height < 0;
    h.height = height < 0 ? -std::int64_t{height} : height;
    in.skip(2);
    h.bits = in.le16();
    h.compression = in.le32();
    in.skip(12);
    h.colours_used = in.le32();
    in.skip(4);
    const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    // Masks sit in the header from V2 (52 bytes) on, except in OS/2 2.x headers (64 bytes); an
    // INFO header with bit fields is followed by them.
    const bool masks_in_header = h.header_size >= 52 && h.header_size != 64;
    const int mask_count = masks_in_header ? (h.header_size >= 56 ? 4 : 3)
                           : fields        ? (h.compression == kAlphaBitFields ? 4 : 3)
                                           : 0;
    for (int i = 0; i < mask_count; ++i) h.masks[i] = in.le32();
    h.has_masks = fields;
    // The rest of a longer header (colour space, OS/2 extras) carries nothing the pixels need.
    const std::size_t read_in_header = 40 + (masks_in_header ? std::size_t(mask_count) * 4 : 0);
    if (h.header_size > read_in_header) in.skip(h.header_size - read_in_header);
  } else {
    return fail("the BMP header version is not supported");
  }
  if (!in.ok()) return fail("the BMP header is truncated");
  if (h.width <= 0 || h.height <= 0) return fail("the BMP has no pixels");
  const bool palette = h.bits == 1 || h.bits == 4 || h.bits == 8;
  const bool valid =
      (h.compression == kRgb && (palette || h.bits == 16 || h.bits == 24 || h.bits == 32)) ||
      (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4) ||
      (h.has_masks && (h.bits == 16 || h.bits == 32));
  if (!valid) return fail("this BMP compression or bit depth is not supported");
  if (!h.has_masks && h.bits == 16) {  // 5-5-5 by default
    h.masks[0] = 0x7c00, h.masks[1] = 0x03e0, h.masks[2] = 0x001f;
  }
  if (!h.has_masks && h.bits == 32) {  // the fourth byte is padding unless masks say otherwise
    h.masks[0] = 0x00ff0000, h.masks[1] = 0x0000ff00, h.masks[2] = 0x000000ff;
  }
  return h;
}

struct Colour {
  std::uint8_t r, g, b;
};

// Writes an RLE-compressed bitmap's colours straight into `image` (opaque where written); pixels
// the data skips stay black, transparent in an icon. The work follows the image's own rows, not
// what the data claims: pixels a run or literal puts past the end of its row are dropped without
// a look at each, and the data ends where the last row does.
Result<void> expand_rle(ByteReader& in, const DibHeader& h, const std::vector<Colour>& palette,
                        Image& image) {
  const std::size_t width = image.width, height = image.height;
  const int channels = channel_count(image.layout);
  const bool four = h.compression == kRle4;
  std::size_t x = 0, y = 0;  // in stored row order
  // `count` pixels from x on, the i-th of palette index index_of(i).
  auto put = [&](std::size_t count, auto index_of) {
    const std::size_t shown = x < width ? std::min(count, width - x) : 0;
    const std::size_t out_y = h.top_down ? y : height - 1 - y;
    for (std::size_t i = 0; i < shown; ++i) {
      std::uint8_t* out = image.data.data() + (out_y * width + x + i) * channels;
      const unsigned index = index_of(i);
      const Colour c = index < palette.size() ? palette[index] : Colour{0, 0, 0};
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      if (channels == 4) out[3] = 255;
    }
    x += count;
  };
  while (y < height) {
    const std::uint8_t count = in.u8();
    const std::uint8_t value = in.u8();
    if (!in.ok()) return fail("the BMP RLE data is truncated");
    if (count > 0) {  // a run of one index, or two alternating ones for RLE4
      put(count,
          [&](std::size_t i) { return four ? (i % 2 == 0 ? value >> 4 : value & 15) : value; });
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return {};
    } else if (value == 2) {  // move right and up (down in stored order)
      x += in.u8();
      y += in.u8();
    } else {  // `value` literal indexes, padded to a 16-bit boundary
      const std::size_t stored = four ? (value + 1u) / 2 : value;
      Bytes literal = in.take(stored);
      if (!in.ok()) return fail("the BMP RLE data is truncated");
      put(value, [&](std::size_t i) {
        return four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 15) : literal[i];
      });
      if (stored % 2 == 1) in.skip(1);
    }
  }
  return {};
}

}  // namespace

Result<Image> decode_dib(Bytes dib, Bytes file, bool in_icon) {
  ByteReader in(dib);
  Result<DibHeader> parsed = read_dib_header(in);
  if (!parsed) return fail(parsed.error());
  DibHeader h = *parsed;
  if (in_icon) h.height /= 2;  // the colour image, then the transparency mask
  if (h.height == 0 || h.width > UINT32_MAX || h.height > UINT32_MAX)
    return fail("the bitmap has no valid size");

  std::vector<Colour> palette;
  if (h.bits <= 8) {
    const std::uint32_t count = h.colours_used != 0 ? h.colours_used : 1u << h.bits;
    if (count > 256) return fail("the BMP palette is too large");
    const int entry = h.header_size == 12 ? 3 : 4;
    for (std::uint32_t i = 0; i < count; ++i) {
      Bytes e = in.take(static_cast<std::size_t>(entry));
      if (!in.ok()) return fail("the BMP palette is truncated");
      palette.push_back({e[2], e[1], e[0]});
    }
  }

  const std::size_t width = static_cast<std::size_t>(h.width);
  const std::size_t height = static_cast<std::size_t>(h.height);
  // A BMP file names where its pixels start; an icon's pixels follow the palette.
  ByteReader pixels = in_icon ? in : ByteReader(file, ByteReader(file, 10).le32());
  const std::size_t stride = ((width * h.bits + 31) / 32) * 4;
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  if (!rle && pixels.remaining() / stride < height) return fail("the BMP pixel data is truncated");

  const MaskedChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  const bool has_alpha = in_icon || alpha.present();
  Result<Image> image =
      allocate_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     has_alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
  if (!image) return fail(image.error());
  const int channels = has_alpha ? 4 : 3;

  bool any_alpha = false;  // an icon's 32-bit image with all-zero alpha relies on its mask
  if (rle) {
    Result<void> expanded = expand_rle(pixels, h, palette, *image);
    if (!expanded) return fail(expanded.error());
  }
  const Bytes stored = rle ? Bytes{} : pixels.take(stride * height);
  for (std::size_t row = 0; row < height && !rle; ++row) {
    const std::size_t y = h.top_down ? row : height - 1 - row;
    std::uint8_t* out = image->data.data() + y * image->row_bytes();
    const std::uint8_t* line = stored.data() + row * stride;
    for (std::size_t x = 0; x < width; ++x, out += channels) {
      std::uint8_t a = 255;
      if (h.bits <= 8) {
        const unsigned index =
            (line[x * h.bits / 8] >> (8 - h.bits - (x * h.bits) % 8)) & ((1u << h.bits) - 1);
        const Colour c = index < palette.size() ? palette[index] : Colour{0, 0, 0};
        out[0] = c.r, out[1] = c.g, out[2] = c.b;
      } else if (h.bits == 24) {
        out[0] = line[x * 3 + 2], out[1] = line[x * 3 + 1], out[2] = line[x * 3];
      } else {
        const std::uint32_t p =
            h.bits == 16
                ? std::uint32_t{line[x * 2]} | std::uint32_t{line[x * 2 + 1]} << 8
                : std::uint32_t{line[x * 4]} | std::uint32_t{line[x * 4 + 1]} << 8 |
                      std::uint32_t{line[x * 4 + 2]} << 16 | std::uint32_t{line[x * 4 + 3]} << 24;
        out[0] = red.extract(p), out[1] = green.extract(p), out[2] = blue.extract(p);
        if (alpha.present())
          a = alpha.extract(p);
        else if (in_icon && h.bits == 32)
          a = line[x * 4 + 3];
      }
      if (has_alpha) out[3] = a;
      any_alpha = any_alpha || a != 0;
    }
  }

  // The icon's 1-bit mask: a set bit makes the pixel transparent. A 32-bit image with real alpha
  // ignores it.
  if (in_icon && !(h.bits == 32 && any_alpha)) {
    const std::size_t mask_stride = ((width + 31) / 32) * 4;
    Bytes mask = pixels.take(mask_stride * height);
    for (std::size_t row = 0; row < height && !mask.empty(); ++row) {
      const std::size_t y = h.top_down ? row : height - 1 - row;
      std::uint8_t* out = image->data.data() + y * image->row_bytes();
      for (std::size_t x = 0; x < width; ++x) {
        const bool clear = (mask[row * mask_stride + x / 8] >> (7 - x % 8)) & 1;
        out[x * 4 + 3] = clear ? 0 : 255;
      }
    }
  }
  return std::move(*image);
}

Result<Decoded> decode_bmp(Bytes bytes) {
  ByteReader header(bytes);
  if (header.u8() != 'B' || header.u8() != 'M') return fail("not a BMP file");
  if (bytes.size() < 14) return fail("the BMP header is truncated");
  Result<Image> image = decode_dib(bytes.subspan(14), bytes, false);
  if (!image) return fail(image.error());
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
