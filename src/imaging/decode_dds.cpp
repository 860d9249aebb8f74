// DirectDraw Surface: the first surface (top mip level, first face or slice) of a BC1, BC2 or
// BC3 (DXT1, DXT3, DXT5) texture, or of an uncompressed one described by bit masks.
#include <cstring>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

// Block kinds: Bc1 blocks are 8 bytes of colour only, while Bc2 and Bc3 blocks are 16 bytes, with
// 8 bytes of alpha before the same 8-byte colour part.
enum class Block { Bc1, Bc2, Bc3 };

// Packs four characters with the first in the lowest byte, so the value equals what le32 reads
// from those four bytes in the file.
constexpr std::uint32_t fourcc(const char (&code)[5]) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// Pixel-format flags.
constexpr std::uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;

// Scales each 5- or 6-bit field so its top value becomes 255, truncating: a red field of 31 gives
// 255, and 16 gives 4080 / 31 = 131.
void expand565(std::uint16_t c, std::uint8_t* rgb) {
  rgb[0] = static_cast<std::uint8_t>(((c >> 11) & 31) * 255 / 31);
  rgb[1] = static_cast<std::uint8_t>(((c >> 5) & 63) * 255 / 63);
  rgb[2] = static_cast<std::uint8_t>((c & 31) * 255 / 31);
}

// One 4x4 block into `out` (16 RGBA pixels, row by row).
void decode_block(Block kind, const std::uint8_t* block, std::uint8_t out[64]) {
  // The colour half sits after the 8 alpha bytes in Bc2 and Bc3.
  const std::uint8_t* colour = kind == Block::Bc1 ? block : block + 8;
  ByteReader in(Bytes(colour, 8));
  const std::uint16_t c0 = in.le16(), c1 = in.le16();
  const std::uint32_t indexes = in.le32();
  std::uint8_t palette[4][4];
  expand565(c0, palette[0]);
  expand565(c1, palette[1]);
  // All four entries start opaque. Only three-colour BC1 clears entry 3's alpha, below.
  palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
  // BC1 with c0 <= c1 has three colours and transparent black; BC2 and BC3 always have four.
  const bool four = kind != Block::Bc1 || c0 > c1;
  for (int c = 0; c < 3; ++c) {
    if (four) {
      // Thirds with rounding: channels 255 and 0 give (510 + 0 + 1) / 3 = 170 and (255 + 0 + 1) /
      // 3 = 85.
      palette[2][c] = static_cast<std::uint8_t>((2 * palette[0][c] + palette[1][c] + 1) / 3);
      palette[3][c] = static_cast<std::uint8_t>((palette[0][c] + 2 * palette[1][c] + 1) / 3);
    } else {
      // The midpoint truncates: 255 and 0 give 127.
      palette[2][c] = static_cast<std::uint8_t>((palette[0][c] + palette[1][c]) / 2);
      palette[3][c] = 0;
    }
  }
  if (!four) palette[3][3] = 0;
  // Each pixel takes two bits of the index word, pixel 0 in the lowest two, row by row.
  for (int i = 0; i < 16; ++i) std::memcpy(out + i * 4, palette[(indexes >> (2 * i)) & 3], 4);

  if (kind == Block::Bc2) {  // explicit 4-bit alpha per pixel
    // Each of the first 8 bytes holds two pixels, the even pixel in the low nibble. Multiplying by
    // 17 maps 15 to 255.
    for (int i = 0; i < 16; ++i)
      out[i * 4 + 3] = static_cast<std::uint8_t>(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
  } else if (kind == Block::Bc3) {  // two end points and 3-bit indexes into 8 interpolated values
    const int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    // With a0 > a1 the six middle values step in sevenths, for example a0 = 200, a1 = 100, i = 1
    // gives (1200 + 100 + 3) / 7 = 186. Otherwise four steps in fifths fill slots 2 to 5, then 0
    // and 255.
    for (int i = 1; i < 7; ++i) {
      alphas[i + 1] = a0 > a1  ? ((7 - i) * a0 + i * a1 + 3) / 7
                      : i < 5  ? ((5 - i) * a0 + i * a1 + 2) / 5
                      : i == 5 ? 0
                               : 255;
    }
    // Bytes 2 to 7 form a 48-bit little-endian field of sixteen 3-bit indexes, pixel 0 lowest.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i)
      out[i * 4 + 3] = static_cast<std::uint8_t>(alphas[(bits >> (3 * i)) & 7]);
  }
}

Result<Image> decode_blocks(Block kind, std::uint32_t width, std::uint32_t height, ByteReader& in) {
  const std::uint64_t block_bytes = kind == Block::Bc1 ? 8 : 16;
  // Partial blocks round up: a width of 5 needs 2 blocks across.
  const std::uint64_t across = (std::uint64_t{width} + 3) / 4,
                      down = (std::uint64_t{height} + 3) / 4;
  // Dividing instead of multiplying across, down and block size cannot overflow. across is
  // non-zero because the caller rejects a zero width.
  if (in.remaining() / block_bytes / across < down) return fail("the DDS data is truncated");
  Result<Image> image = allocate_image(width, height, PixelLayout::Rgba8);
  if (!image) return image;
  std::uint8_t pixels[64];
  for (std::uint64_t by = 0; by < down; ++by) {
    for (std::uint64_t bx = 0; bx < across; ++bx) {
      decode_block(kind, in.take(block_bytes).data(), pixels);
      // Blocks on the right and bottom edges are clipped, so pixels past the width or height are
      // dropped.
      for (std::uint64_t py = 0; py < 4 && by * 4 + py < height; ++py) {
        for (std::uint64_t px = 0; px < 4 && bx * 4 + px < width; ++px) {
          std::memcpy(image->data.data() + ((by * 4 + py) * width + bx * 4 + px) * 4,
                      pixels + (py * 4 + px) * 4, 4);
        }
      }
    }
  }
  return image;
}

Result<Image> decode_masked(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                            const std::uint32_t masks[4], ByteReader& in) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return fail("this DDS bit depth is not supported");
  const std::uint64_t pixel_bytes = bits / 8;
  // Division keeps the size check free of overflow. Pixels are packed with no row padding.
  if (in.remaining() / pixel_bytes / width < height) return fail("the DDS data is truncated");
  const MaskedChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  Result<Image> image =
      allocate_image(width, height, alpha.present() ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
  if (!image) return image;
  const int channels = alpha.present() ? 4 : 3;
  std::uint8_t* out = image->data.data();
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i, out += channels) {
    Bytes b = in.take(pixel_bytes);
    std::uint32_t p = 0;
    // Each pixel's bytes are assembled little-endian before the masks are applied.
    for (std::uint64_t k = 0; k < pixel_bytes; ++k) p |= std::uint32_t{b[k]} << (8 * k);
    out[0] = red.extract(p), out[1] = green.extract(p), out[2] = blue.extract(p);
    if (alpha.present()) out[3] = alpha.extract(p);
  }
  return image;
}

}  // namespace

Result<Decoded> decode_dds(Bytes bytes) {
  ByteReader in(bytes);
  // The magic number must be followed by a header size of 124.
  if (in.le32() != fourcc("DDS ") || in.le32() != 124) return fail("the DDS header is invalid");
  in.skip(4);  // flags
  const std::uint32_t height = in.le32();
  const std::uint32_t width = in.le32();
  in.skip(4 + 4 + 4 + 44);  // pitch, depth, mip count, reserved
  in.skip(4);               // pixel format size
  const std::uint32_t flags = in.le32();
  const std::uint32_t code = in.le32();
  const std::uint32_t bits = in.le32();
  std::uint32_t masks[4];
  for (std::uint32_t& mask : masks) mask = in.le32();
  in.skip(20);  // caps and reserved
  // One check after all the header reads catches a file that ended anywhere inside the header.
  if (!in.ok()) return fail("the DDS header is truncated");
  if (width == 0 || height == 0) return fail("the DDS has no pixels");

  // The result starts as a failure, so any flag or format combination that no branch below handles
  // reports it as unsupported.
  Result<Image> image = fail("this DDS pixel format is not supported");
  if (flags & kFourCc) {
    std::uint32_t format = code;
    // A 20-byte extended header follows this one: the DXGI format, then the 16 bytes skipped
    // below.
    if (code == fourcc("DX10")) {  // DXGI format, then dimension, flags, array size, flags
      const std::uint32_t dxgi = in.le32();
      in.skip(16);
      if (!in.ok()) return fail("the DDS header is truncated");
      // The block formats are renamed to their FourCC so the shared branches below decode them.
      // Any other code gives 0, which matches none of them.
      format = dxgi == 71 || dxgi == 72   ? fourcc("DXT1")
               : dxgi == 74 || dxgi == 75 ? fourcc("DXT3")
               : dxgi == 77 || dxgi == 78 ? fourcc("DXT5")
                                          : 0;
      if (dxgi == 28 || dxgi == 29) {  // R8G8B8A8
        // For a little-endian 32-bit pixel, mask 0xff picks its first byte.
        const std::uint32_t rgba[4] = {0xff, 0xff00, 0xff0000, 0xff000000};
        image = decode_masked(width, height, 32, rgba, in);
      } else if (dxgi == 87) {  // B8G8R8A8
        const std::uint32_t bgra[4] = {0xff0000, 0xff00, 0xff, 0xff000000};
        image = decode_masked(width, height, 32, bgra, in);
      }
    }
    if (format == fourcc("DXT1")) image = decode_blocks(Block::Bc1, width, height, in);
    if (format == fourcc("DXT3")) image = decode_blocks(Block::Bc2, width, height, in);
    if (format == fourcc("DXT5")) image = decode_blocks(Block::Bc3, width, height, in);
  } else if (flags & (kRgb | kLuminance)) {
    // Without the alpha flag the alpha mask is cleared, so decode_masked produces RGB.
    if (!(flags & kAlphaPixels)) masks[3] = 0;
    if (flags & kLuminance) {
      // Some writers give an 8-bit luminance surface a mask that lies outside its pixels (such as
      // 0xff000000); the pixel's own bits, less any alpha, are then the luminance.
      const std::uint32_t pixel_bits = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
      if ((masks[0] & pixel_bits) == 0) masks[0] = pixel_bits & ~masks[3];
      // The one mask stands for all three colours.
      masks[1] = masks[2] = masks[0];
    }
    // bits is not checked here; decode_masked rejects every depth except 8, 16, 24 and 32.
    image = decode_masked(width, height, bits, masks, in);
  }
  // The error is passed on as a Result<Decoded>.
  if (!image) return fail(image.error());
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
