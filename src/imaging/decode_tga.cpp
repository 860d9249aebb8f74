// Truevision TGA: colour-mapped, true-colour and greyscale images, raw or run-length encoded,
// stored from any corner. The format has no signature, so it is decoded only when named .tga;
// the header is checked strictly instead.
#include <cstring>
#include <vector>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

struct TgaHeader {
  std::uint8_t id_length, map_type, image_type;
  std::uint16_t map_first, map_length;
  std::uint8_t map_bits;
  std::uint16_t width, height;
  std::uint8_t bits, descriptor;
};

// A stored pixel (or colour-map entry) of 8, 15/16, 24 or 32 bits as RGBA.
void to_rgba(const std::uint8_t* p, int bits, bool grey, std::uint8_t out[4]) {
  if (grey) {
    out[0] = out[1] = out[2] = p[0];
    out[3] = bits == 16 ? p[1] : 255;
  } else if (bits == 15 || bits == 16) {
    const std::uint16_t v = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    out[0] = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
    out[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
    out[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
    out[3] = (bits == 15 || (v & 0x8000)) ? 255 : 0;
  } else {
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
    out[3] = bits == 32 ? p[3] : 255;
  }
}

}  // namespace

Result<Decoded> decode_tga(Bytes bytes) {
  ByteReader in(bytes);
  TgaHeader h;
  h.id_length = in.u8();
  h.map_type = in.u8();
  h.image_type = in.u8();
  h.map_first = in.le16();
  h.map_length = in.le16();
  h.map_bits = in.u8();
  in.skip(4);  // origin
  h.width = in.le16();
  h.height = in.le16();
  h.bits = in.u8();
  h.descriptor = in.u8();
  if (!in.ok()) return fail("the TGA header is truncated");

  const int kind = h.image_type & 7;  // 1 colour-mapped, 2 true-colour, 3 greyscale; +8 for RLE
  const bool rle = h.image_type & 8;
  const bool mapped = kind == 1, grey = kind == 3;
  const bool type_ok = (h.image_type & ~0xb) == 0 && kind >= 1 && kind <= 3 && h.map_type <= 1;
  const bool bits_ok =
      mapped ? (h.bits == 8 && h.map_type == 1 &&
                (h.map_bits == 15 || h.map_bits == 16 || h.map_bits == 24 || h.map_bits == 32))
      : grey ? (h.bits == 8 || h.bits == 16)
             : (h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32);
  if (!type_ok || !bits_ok) return fail("not a supported TGA image");
  if (h.width == 0 || h.height == 0) return fail("the TGA has no pixels");

  in.skip(h.id_length);
  const int map_entry = (h.map_bits + 7) / 8;
  Bytes map = in.take(h.map_type == 1 ? std::size_t{h.map_length} * map_entry : 0);
  if (!in.ok()) return fail("the TGA colour map is truncated");

  const std::size_t pixel_bytes = (h.bits + 7) / 8;
  const std::size_t count = std::size_t{h.width} * h.height;
  // Checked before allocating: raw data holds every pixel, and a run-length packet (a header byte
  // and at least one pixel) stands for at most 128 pixels.
  const std::size_t most =
      rle ? in.remaining() / (1 + pixel_bytes) * 128 : in.remaining() / pixel_bytes;
  if (most < count) return fail("the TGA pixel data is truncated");

  // The alpha channel exists when the descriptor gives alpha bits (or a grey image has two bytes).
  const int alpha_bits = h.descriptor & 15;
  const int colour_bits = mapped ? h.map_bits : h.bits;
  const bool has_alpha =
      grey ? h.bits == 16 : alpha_bits > 0 && (colour_bits == 32 || colour_bits == 16);
  const PixelLayout layout = grey ? (has_alpha ? PixelLayout::LumaA8 : PixelLayout::Luma8)
                                  : (has_alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
  Result<Image> image = allocate_image(h.width, h.height, layout);
  if (!image) return fail(image.error());
  const int channels = channel_count(layout);

  const bool right_to_left = h.descriptor & 0x10, top_down = h.descriptor & 0x20;
  std::uint8_t packet_pixel[4] = {0, 0, 0, 0};
  int run_left = 0, raw_left = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* stored;
    if (rle) {
      if (run_left == 0 && raw_left == 0) {  // a packet header: 1nnnnnnn a run, 0nnnnnnn raw pixels
        const std::uint8_t packet = in.u8();
        (packet & 0x80 ? run_left : raw_left) = (packet & 0x7f) + 1;
        if (packet & 0x80) {
          const Bytes value = in.take(pixel_bytes);
          if (!in.ok()) return fail("the TGA pixel data is truncated");
          std::memcpy(packet_pixel, value.data(), pixel_bytes);
        }
      }
      if (raw_left > 0) {
        stored = in.take(pixel_bytes).data();
        --raw_left;
      } else {
        stored = packet_pixel;
        --run_left;
      }
      if (!in.ok()) return fail("the TGA pixel data is truncated");
    } else {
      stored = in.take(pixel_bytes).data();
    }
    std::uint8_t rgba[4];
    if (mapped) {
      const std::size_t index = stored[0];
      if (index < h.map_first || index - h.map_first >= h.map_length)
        return fail("a TGA colour index is outside the map");
      to_rgba(map.data() + (index - h.map_first) * map_entry, h.map_bits, false, rgba);
    } else {
      to_rgba(stored, h.bits, grey, rgba);
    }
    const std::size_t x = i % h.width, row = i / h.width;
    const std::size_t out_x = right_to_left ? h.width - 1 - x : x;
    const std::size_t out_y = top_down ? row : h.height - 1 - row;
    std::uint8_t* out = image->data.data() + (out_y * h.width + out_x) * channels;
    if (grey) {
      out[0] = rgba[0];
      if (has_alpha) out[1] = rgba[3];
    } else {
      std::memcpy(out, rgba, static_cast<std::size_t>(channels));
    }
  }
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
