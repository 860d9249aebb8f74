// Declared-size bombs: small files whose headers claim more pixels than the allocation cap allows,
// built to reach every place a decoder sizes something from the header (the whole image, one
// row, a canvas, a table of row pointers, a library's own line buffers, strip, copy of the image
// or offset tables). Each must be refused at once, without taking the memory it claims. Beside
// them, small files that ask for work without end (compressed text chunks, thousands of scans):
// each is answered at once as well. Last, the work bounds (DecodeWork): files whose picture fits
// the cap but whose data asks for far more work than a picture needs (scans repeated over the
// image, a frame wider than its screen, thousands of channels, runs past each row) are refused by
// their bound, or read only as far as the picture goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../support/peak_memory.h"
#include "imaging/decode.h"
#include "imaging/decoders.h"
#include "read_fixture.h"

namespace zorva::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::Cost;
using testing_support::measure;
using testing_support::resident_kib;

void put_be(Bytes& out, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put_le(Bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void patch_le(Bytes& out, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

void png_chunk(Bytes& out, std::string_view type, const Bytes& data) {
  put_be(out, data.size(), 4);
  const std::size_t start = out.size();
  append(out, type);
  out.insert(out.end(), data.begin(), data.end());
  put_be(out, crc32(out.data() + start, out.size() - start), 4);
}

// A PNG's signature and header.
Bytes png_header(std::uint32_t width, std::uint32_t height, int depth, int colour,
                 int interlace = 0) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put_be(ihdr, width, 4);
  put_be(ihdr, height, 4);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour), 0,
                           0, static_cast<std::uint8_t>(interlace)});
  png_chunk(out, "IHDR", ihdr);
  return out;
}

// A PNG of a header, optionally a palette and transparency, and a few bytes of image data.
Bytes png(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0,
          bool transparency = false) {
  Bytes out = png_header(width, height, depth, colour, interlace);
  if (colour == 3) png_chunk(out, "PLTE", Bytes(3 * 256, 0x80));
  if (transparency)
    png_chunk(out, "tRNS", colour == 3 ? Bytes(256, 0x40) : Bytes(colour == 0 ? 2 : 6, 0));
  png_chunk(out, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  png_chunk(out, "IEND", {});
  return out;
}

// `megabytes` MiB of zeros, deflated with a zlib header, as PNG's compressed chunks hold them.
Bytes zlib_zeros(std::size_t megabytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  Bytes in(1 << 20, 0), out;
  std::uint8_t buffer[1 << 16];
  for (std::size_t i = 0; i <= megabytes; ++i) {
    stream.next_in = in.data();
    stream.avail_in = i < megabytes ? static_cast<uInt>(in.size()) : 0;
    const int flush = i < megabytes ? Z_NO_FLUSH : Z_FINISH;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.insert(out.end(), buffer, stream.next_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// A whole 1 x 1 grey PNG with eight compressed text chunks (zTXt or iTXt), each inflating to 256
// MiB, before its image data.
Bytes png_with_text(std::string_view type) {
  static const Bytes zeros = zlib_zeros(256);
  Bytes out = png_header(1, 1, 8, 0);
  for (int i = 0; i < 8; ++i) {
    Bytes text;
    append(text, "Comment");
    // zTXt: keyword, NUL, method. iTXt: keyword, NUL, compressed, method, language, NUL,
    // translated keyword, NUL.
    if (type == "zTXt")
      text.insert(text.end(), {0, 0});
    else
      text.insert(text.end(), {0, 1, 0, 0, 0});
    text.insert(text.end(), zeros.begin(), zeros.end());
    png_chunk(out, type, text);
  }
  // One row: filter 0 and a grey sample of 128, stored uncompressed (zlib header, a stored block,
  // its length and complement, the bytes, their Adler-32).
  png_chunk(out, "IDAT",
            {0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 0x00, 0x80, 0x00, 0x82, 0x00, 0x81});
  png_chunk(out, "IEND", {});
  return out;
}

// The fixture with the size in its start-of-frame segment replaced.
Bytes jpeg(const std::string& fixture, std::uint16_t width, std::uint16_t height) {
  Bytes out = read_fixture(fixture);
  for (std::size_t i = 2; i + 9 < out.size(); ++i) {
    const std::uint8_t code = out[i + 1];
    if (out[i] == 0xff && (code == 0xc0 || code == 0xc1 || code == 0xc2 || code == 0xca)) {
      out[i + 5] = static_cast<std::uint8_t>(height >> 8), out[i + 6] = height & 0xff;
      out[i + 7] = static_cast<std::uint8_t>(width >> 8), out[i + 8] = width & 0xff;
      return out;
    }
  }
  ADD_FAILURE() << fixture << " has no start of frame";
  return out;
}

// The JPEG with its last scan (from its last start-of-scan marker to the end-of-image marker)
// repeated until it has `scans` scans.
Bytes with_scans(Bytes jpeg, int scans) {
  std::vector<std::size_t> starts;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] != 0xd9) {
    const bool scan = jpeg[at + 1] == 0xda;
    if (scan) starts.push_back(at);
    at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    // The scan's data runs to the next marker that is not a stuffed zero or a restart.
    while (scan && at + 1 < jpeg.size() &&
           !(jpeg[at] == 0xff && jpeg[at + 1] != 0 && (jpeg[at + 1] & 0xf8) != 0xd0)) {
      ++at;
    }
  }
  if (starts.empty() || at + 2 != jpeg.size()) {
    ADD_FAILURE() << "the JPEG's scans could not be found";
    return jpeg;
  }
  const Bytes last(jpeg.begin() + static_cast<std::ptrdiff_t>(starts.back()),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  for (int i = static_cast<int>(starts.size()); i < scans; ++i)
    out.insert(out.end(), last.begin(), last.end());
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

// A GIF whose logical screen and first frame have the sizes given; its two colours are black and
// white. `lzw` is the frame's data at a code size of 2: by default a clear code, one black pixel
// and the end code.
Bytes gif(std::uint16_t screen_w, std::uint16_t screen_h, std::uint16_t frame_w,
          std::uint16_t frame_h, std::uint16_t left = 0, const Bytes& lzw = {0x44, 0x01},
          bool interlaced = false) {
  Bytes out;
  append(out, "GIF89a");
  put_le(out, screen_w, 2);
  put_le(out, screen_h, 2);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two-colour table
  out.push_back(',');
  put_le(out, left, 2);
  put_le(out, 0, 2);
  put_le(out, frame_w, 2);
  put_le(out, frame_h, 2);
  out.insert(out.end(), {static_cast<std::uint8_t>(interlaced ? 0x40 : 0), 2});
  for (std::size_t at = 0; at < lzw.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, lzw.size() - at);
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at),
               lzw.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  out.insert(out.end(), {0, ';'});
  return out;
}

// LZW data at a code size of 2 for `pixels` black pixels, as an encoder writes it that never
// clears its table: codes for ever longer runs, then the longest again and again (about 4,000
// pixels for 12 bits).
Bytes lzw_black(std::uint64_t pixels) {
  Bytes out;
  std::uint64_t bits = 0;
  int held = 0, size = 3;
  const auto put = [&](std::uint32_t code) {
    bits |= std::uint64_t{code} << held;
    for (held += size; held >= 8; held -= 8, bits >>= 8)
      out.push_back(static_cast<std::uint8_t>(bits));
  };
  put(4);  // clear
  // Code 0 is one pixel; code 6 on are the runs the table gains, code c holding c - 4 pixels.
  std::uint32_t code = 0, read = 6, widen_after = 8;
  for (std::uint64_t left = pixels; left > 0;) {
    if (code != 0 && code - 4 > left) code = 0;
    put(code);
    left -= code == 0 ? 1 : code - 4;
    // The decoder widens its codes once it has read past the width's last value.
    if (++read > widen_after && size < 12) widen_after <<= 1, ++size;
    code = code == 0 ? 6 : std::min<std::uint32_t>(code + 1, 4000);
  }
  put(5);  // end
  if (held > 0) out.push_back(static_cast<std::uint8_t>(bits));
  return out;
}

// A WebP holding only its extended header: canvas sides of 1 to 2^24 pixels.
Bytes webp(std::uint32_t width, std::uint32_t height, std::uint8_t flags) {
  Bytes vp8x;
  append(vp8x, "VP8X");
  put_le(vp8x, 10, 4);
  vp8x.insert(vp8x.end(), {flags, 0, 0, 0});
  put_le(vp8x, width - 1, 3);
  put_le(vp8x, height - 1, 3);
  Bytes out;
  append(out, "RIFF");
  put_le(out, 4 + vp8x.size(), 4);
  append(out, "WEBP");
  out.insert(out.end(), vp8x.begin(), vp8x.end());
  return out;
}

// A little-endian TIFF, classic or BigTIFF (8-byte offsets and counts, 64-bit sides), of one
// strip whose data is a few zero bytes.
enum class TiffKind { Classic, Big };
Bytes tiff(std::uint64_t width, std::uint64_t height, std::uint16_t bits, std::uint16_t samples,
           std::uint16_t photometric, std::uint16_t compression = 1,
           TiffKind kind = TiffKind::Classic) {
  const bool big = kind == TiffKind::Big;
  const int offset = big ? 8 : 4;           // bytes of an offset, a count or a value
  const std::uint16_t wide = big ? 16 : 4;  // LONG8 or LONG
  const std::size_t entry = big ? 20 : 12;
  struct Tag {
    std::uint16_t tag, type;
    std::uint64_t value;
  };
  const std::vector<Tag> tags = {{256, wide, width},    {257, wide, height},   {258, 3, bits},
                                 {259, 3, compression}, {262, 3, photometric}, {273, wide, 0},
                                 {277, 3, samples},     {278, wide, height},   {279, wide, 64}};
  Bytes out{'I', 'I', static_cast<std::uint8_t>(big ? 43 : 42), 0};
  if (big) put_le(out, 8, 4);  // offset size, reserved
  const std::size_t first = big ? 16 : 8;
  put_le(out, first, offset);
  put_le(out, tags.size(), big ? 8 : 2);
  const std::size_t data = first + (big ? 8 : 2) + tags.size() * entry + offset;
  for (const Tag& t : tags) {
    put_le(out, t.tag, 2);
    put_le(out, t.type, 2);
    put_le(out, 1, offset);
    put_le(out, t.tag == 273 ? data : t.value, offset);
  }
  put_le(out, 0, offset);
  out.resize(out.size() + 64, 0);
  return out;
}

// A little-endian 8-bit greyscale TIFF of `strips` JPEG-coded strips of width x rows pixels, every
// one of them the same stream, stored once.
Bytes jpeg_strips_tiff(std::uint32_t width, std::uint32_t rows, std::uint32_t strips,
                       const Bytes& stream) {
  struct Tag {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const std::uint32_t arrays = 8 + 2 + 9 * 12 + 4;  // after the header and the directory
  const std::uint32_t data = arrays + 8 * strips;
  const std::vector<Tag> tags = {{256, 4, 1, width},
                                 {257, 4, 1, rows * strips},
                                 {258, 3, 1, 8},
                                 {259, 3, 1, 7},
                                 {262, 3, 1, 1},
                                 {273, 4, strips, arrays},
                                 {277, 3, 1, 1},
                                 {278, 4, 1, rows},
                                 {279, 4, strips, arrays + 4 * strips}};
  Bytes out{'I', 'I', 42, 0};
  put_le(out, 8, 4);
  put_le(out, tags.size(), 2);
  for (const Tag& t : tags) {
    put_le(out, t.tag, 2);
    put_le(out, t.type, 2);
    put_le(out, t.count, 4);
    put_le(out, t.value, 4);
  }
  put_le(out, 0, 4);
  for (std::uint32_t i = 0; i < strips; ++i) put_le(out, data, 4);
  for (std::uint32_t i = 0; i < strips; ++i) put_le(out, stream.size(), 4);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// An OpenEXR attribute: name, type, size and value; the size is the value's unless given.
Bytes exr_attribute(std::string_view name, std::string_view type, const Bytes& value,
                    std::optional<std::uint64_t> size = std::nullopt) {
  Bytes out;
  append(out, name);
  out.push_back(0);
  append(out, type);
  out.push_back(0);
  put_le(out, size.value_or(value.size()), 4);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// The fixture's OpenEXR header (three half channels B, G and R, no compression) with its data
// window and display window made max_x x max_y, its compression code replaced, its channels renamed
// when names are given and an attribute added after its last one when given; the fixture's own
// 16 x 12 pixel data follows, no longer what the header describes.
Bytes exr(std::int32_t max_x, std::int32_t max_y, std::uint8_t compression = 0,
          const Bytes& extra = {}, const std::vector<std::string_view>& channels = {}) {
  Bytes out = read_fixture("quad.exr");
  const auto find = [&](std::string_view name, std::string_view type) -> std::size_t {
    const std::string key = std::string(name) + '\0' + std::string(type) + '\0';
    const auto at = std::search(out.begin(), out.end(), key.begin(), key.end());
    if (at == out.end()) {
      ADD_FAILURE() << "quad.exr has no " << name;
      return 0;
    }
    return static_cast<std::size_t>(at - out.begin()) + key.size() + 4;  // where the value starts
  };
  for (std::string_view name : {"dataWindow", "displayWindow"}) {
    const std::size_t box = find(name, "box2i");
    patch_le(out, box + 8, static_cast<std::uint32_t>(max_x), 4);
    patch_le(out, box + 12, static_cast<std::uint32_t>(max_y), 4);
  }
  out[find("compression", "compression")] = compression;
  const std::size_t end = find("screenWindowWidth", "float") + 4;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(end), extra.begin(), extra.end());
  if (!channels.empty()) {
    Bytes list;
    for (std::string_view name : channels) {
      append(list, name);
      list.push_back(0);
      put_le(list, 1, 4);  // half
      put_le(list, 0, 4);  // linearity
      put_le(list, 1, 4);  // x sampling
      put_le(list, 1, 4);  // y sampling
    }
    list.push_back(0);
    const std::size_t at = find("channels", "chlist");
    const std::size_t size = out[at - 4] | std::size_t{out[at - 3]} << 8;
    const Bytes attribute = exr_attribute("channels", "chlist", list);
    const auto start =
        out.begin() +
        static_cast<std::ptrdiff_t>(at - 4 - std::string_view("channels\0chlist\0", 16).size());
    out.erase(start, out.begin() + static_cast<std::ptrdiff_t>(at + size));
    out.insert(out.begin() + (start - out.begin()), attribute.begin(), attribute.end());
  }
  return out;
}

// A preview image of width x height whose pixels are missing (the attribute's size agrees with the
// sides, as the library checks).
Bytes exr_preview(std::uint32_t width, std::uint32_t height) {
  Bytes value;
  put_le(value, width, 4);
  put_le(value, height, 4);
  return exr_attribute("preview", "preview", value, 8 + std::uint64_t{4} * width * height);
}

// Tiles of width x height, one level.
Bytes exr_tiles(std::uint32_t width, std::uint32_t height) {
  Bytes value;
  put_le(value, width, 4);
  put_le(value, height, 4);
  value.push_back(0);
  return exr_attribute("tiles", "tiledesc", value);
}

// A BMP (or, without its file header, an icon's bitmap) with the INFO header given.
Bytes dib(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression) {
  Bytes out;
  put_le(out, 40, 4);
  put_le(out, static_cast<std::uint32_t>(width), 4);
  put_le(out, static_cast<std::uint32_t>(height), 4);
  put_le(out, 1, 2);
  put_le(out, bits, 2);
  put_le(out, compression, 4);
  out.resize(out.size() + 20, 0);
  if (bits <= 8) out.resize(out.size() + (std::size_t{4} << bits), 0);
  out.resize(out.size() + 64, 0);
  return out;
}
Bytes bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression) {
  Bytes out{'B', 'M'};
  put_le(out, 0, 4);
  put_le(out, 0, 4);
  const Bytes body = dib(width, height, bits, compression);
  put_le(out, 14 + 40 + (bits <= 8 ? (std::size_t{4} << bits) : 0), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A bottom-up RLE8 or RLE4 bitmap (`bits` 8 or 4) of the data given, whose colour i is grey i.
Bytes rle_bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, const Bytes& data) {
  const std::uint32_t colours = 1u << bits;
  Bytes out{'B', 'M'};
  put_le(out, 14 + 40 + 4 * colours + data.size(), 4);
  put_le(out, 0, 4);
  put_le(out, 14 + 40 + 4 * colours, 4);
  put_le(out, 40, 4);
  put_le(out, static_cast<std::uint32_t>(width), 4);
  put_le(out, static_cast<std::uint32_t>(height), 4);
  put_le(out, 1, 2);
  put_le(out, bits, 2);
  put_le(out, bits == 8 ? 1 : 2, 4);
  put_le(out, data.size(), 4);
  put_le(out, 0, 8);
  put_le(out, colours, 4);
  put_le(out, 0, 4);
  for (std::uint32_t i = 0; i < colours; ++i) put_le(out, i * 0x010101u, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An icon directory of one entry holding `image`.
Bytes ico(const Bytes& image) {
  Bytes out{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  put_le(out, image.size(), 4);
  put_le(out, 22, 4);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

Bytes text(std::string_view header, std::size_t zeros) {
  Bytes out(header.begin(), header.end());
  out.resize(out.size() + zeros, 0);
  return out;
}

Bytes dds(std::uint32_t width, std::uint32_t height, std::uint32_t flags, const char* fourcc,
          std::uint32_t bits) {
  Bytes out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  patch_le(out, 4, 124, 4);
  patch_le(out, 12, height, 4);
  patch_le(out, 16, width, 4);
  patch_le(out, 76, 32, 4);
  patch_le(out, 80, flags, 4);
  if (fourcc != nullptr) std::memcpy(out.data() + 84, fourcc, 4);
  patch_le(out, 88, bits, 4);
  patch_le(out, 92, 0xff, 4);
  out.resize(out.size() + 64, 0);
  return out;
}

Bytes tga(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t bits) {
  Bytes out{0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put_le(out, width, 2);
  put_le(out, height, 2);
  out.push_back(bits);
  out.push_back(8);
  out.resize(out.size() + 200, 0xff);
  return out;
}

// A signature followed by the two sides as big-endian 32-bit numbers, as farbfeld and QOI start.
Bytes signature_and_sides(std::string_view signature, std::uint32_t width, std::uint32_t height) {
  Bytes out;
  append(out, signature);
  put_be(out, width, 4);
  put_be(out, height, 4);
  return out;
}

Bytes farbfeld(std::uint32_t width, std::uint32_t height) {
  Bytes out = signature_and_sides("farbfeld", width, height);
  out.resize(out.size() + 64, 0);
  return out;
}

Bytes qoi(std::uint32_t width, std::uint32_t height, std::size_t runs = 64) {
  Bytes out = signature_and_sides("qoif", width, height);
  out.insert(out.end(), {4, 0});
  out.insert(out.end(), runs, 0xfd);  // runs of 62 pixels
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return out;
}

// The picture (8-bit RGB) as libjpeg writes it at quality 90: in colour (4:2:0) or grey, with
// Huffman or arithmetic coding, and with libjpeg's progressive script or sequentially with one scan
// per component.
Bytes encode_jpeg_with(const Image& rgb, bool grey, bool arithmetic, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = rgb.width;
  cinfo.image_height = rgb.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  cinfo.arith_code = arithmetic ? TRUE : FALSE;
  std::vector<jpeg_scan_info> scans;
  if (progressive) {
    jpeg_simple_progression(&cinfo);
  } else {
    for (int c = 0; c < cinfo.num_components; ++c) scans.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto row = const_cast<JSAMPROW>(rgb.data.data() + cinfo.next_scanline * rgb.row_bytes());
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

struct Bomb {
  const char* what;
  Bytes file;
  std::optional<ImageFormat> hint = std::nullopt;
  bool decodes = false;  // a whole picture whose bomb lies in what decoding skips
};

std::vector<Bomb> bombs() {
  constexpr std::uint32_t kMax31 = 2147483647;
  return {
      {"PNG 2^31-1 x 2^31-1 RGB", png(kMax31, kMax31, 8, 2)},
      {"PNG 600,000,000 x 1 RGBA", png(600000000, 1, 8, 6)},
      {"PNG 100,000,000 x 1 RGBA16", png(100000000, 1, 16, 6)},
      {"PNG 2^31-1 x 1 grey 1-bit, widened to bytes", png(kMax31, 1, 1, 0)},
      {"PNG 200,000,000 x 1 palette with transparency", png(200000000, 1, 8, 3, 0, true)},
      {"PNG 300,000,000 x 1 grey with transparency", png(300000000, 1, 8, 0, 0, true)},
      {"PNG 100,000 x 100,000 interlaced", png(100000, 100000, 8, 2, 1)},
      {"ICO holding a PNG 600,000,000 x 1", ico(png(600000000, 1, 8, 6))},
      // Pixels at or under the cap, but 8 bytes of row pointers a row.
      {"PNG 1 x 536,870,912 grey, a 4 GiB row table", png(1, 536870912, 8, 0)},
      {"PNG 1 x 134,217,728 RGBA, a 1 GiB row table", png(1, 134217728, 8, 6)},
      {"ICO holding a PNG 1 x 134,217,728 RGBA", ico(png(1, 134217728, 8, 6))},
      {"PNG 1 x 1 with 8 zTXt chunks of 256 MiB each", png_with_text("zTXt"), {}, true},
      {"PNG 1 x 1 with 8 iTXt chunks of 256 MiB each", png_with_text("iTXt"), {}, true},
      {"JPEG 65,535 x 65,535 baseline", jpeg("quad.jpg", 65535, 65535)},
      {"JPEG 65,500 x 3,000 progressive", jpeg("progressive.jpg", 65500, 3000)},
      {"JPEG 60,000 x 60,000 CMYK", jpeg("cmyk.jpg", 60000, 60000)},
      // 360 MB of pixels, and twice that of libjpeg's coefficients for its three full-size
      // components.
      {"JPEG 40,000 x 3,000 progressive coefficients", jpeg("progressive.jpg", 40000, 3000)},
      {"JPEG 256 x 256 progressive, 20,000 scans",
       with_scans(jpeg("progressive.jpg", 256, 256), 20000)},
      {"GIF 65,535 x 65,535 screen", gif(65535, 65535, 1, 1)},
      {"GIF frame 65,535 x 65,535 on a 1 x 1 screen", gif(1, 1, 65535, 65535)},
      {"GIF zero screen, frame placed at 65,535", gif(0, 0, 65535, 65535, 65535)},
      {"WebP 2^24 x 2^24 canvas", webp(1 << 24, 1 << 24, 0)},
      {"WebP 2^24 x 9 animated canvas", webp(1 << 24, 9, 0x02)},
      {"WebP 16,384 x 16,384 with alpha", webp(16384, 16384, 0x10)},
      // The animation decoder's two canvases beside the image.
      {"WebP 8,192 x 8,192 animated canvas", webp(8192, 8192, 0x02)},
      {"TIFF 4,294,967,295 x 1 RGB", tiff(0xffffffff, 1, 8, 3, 2)},
      {"TIFF 100,000 x 100,000 grey", tiff(100000, 100000, 8, 1, 1)},
      {"TIFF 100,000 x 999,999 grey", tiff(100000, 999999, 8, 1, 1)},
      {"BigTIFF 100,000 x 999,999 grey", tiff(100000, 999999, 8, 1, 1, 1, TiffKind::Big)},
      {"BigTIFF 2^40 x 1 grey", tiff(std::uint64_t{1} << 40, 1, 8, 1, 1, 1, TiffKind::Big)},
      {"TIFF 200,000,000 x 1 16-bit RGBA", tiff(200000000, 1, 16, 4, 2)},
      {"TIFF 1,000,000,000 x 1 deflate", tiff(1000000000, 1, 8, 1, 1, 8)},
      {"TIFF 2^31 x 2^31, whose byte count wraps", tiff(1u << 31, 1u << 31, 8, 3, 2)},
      // libtiff's buffer for one whole strip beside the raster.
      {"TIFF 16,384 x 8,192 RGBA in one deflate strip", tiff(16384, 8192, 8, 4, 2, 8)},
      // The library's own side limit (the cap's worth of one float RGBA row) passes these.
      {"OpenEXR 30,000,000 x 2", exr(29999999, 1)},
      {"OpenEXR 2 x 30,000,000", exr(1, 29999999)},
      {"OpenEXR 100,000 x 100,000", exr(99999, 99999)},
      {"OpenEXR 50,000,000 x 1", exr(49999999, 0)},
      {"OpenEXR with a preview image of 20,000 x 20,000",
       exr(15, 11, 0, exr_preview(20000, 20000))},
      // The library's own buffers: 256 lines of DWAB, a tile, 33 rows of a luminance-chroma filter.
      {"OpenEXR 1,000,000 x 1 in blocks of 256 lines", exr(999999, 0, 9)},
      {"OpenEXR 16 x 12 in tiles of 60,000 x 60,000", exr(15, 11, 0, exr_tiles(60000, 60000))},
      {"OpenEXR 10,000,000 x 1 luminance-chroma", exr(9999999, 0, 0, {}, {"BY", "RY", "Y"})},
      {"BMP 2^31-1 x 1 24-bit", bmp(2147483647, 1, 24, 0)},
      {"BMP 100,000 x 100,000 RLE8", bmp(100000, 100000, 8, 1)},
      {"ICO holding a bitmap 2^31-1 x 2", ico(dib(2147483647, 2, 32, 0))},
      {"PPM 4,294,967,295 x 1", text("P6\n4294967295 1\n255\n", 64)},
      {"PGM text 100,000 x 100,000", text("P2\n100000 100000\n255\n", 64)},
      {"PAM 4,294,967,295 x 1 RGBA16",
       text("P7\nWIDTH 4294967295\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nENDHDR\n", 64)},
      {"PBM 4,294,967,295 x 4,294,967,295", text("P4\n4294967295 4294967295\n", 64)},
      // 2^31 x 2^31 pixels of four bytes are 2^64 bytes, which wraps round to 0 in 64 bits.
      {"PAM 2^31 x 2^31 RGBA, whose byte count wraps",
       text("P7\nWIDTH 2147483648\nHEIGHT 2147483648\nDEPTH 4\nMAXVAL 255\nENDHDR\n", 64)},
      {"TGA 65,535 x 65,535 run-length", tga(10, 65535, 65535, 32), ImageFormat::Tga},
      {"DDS 100,000 x 100,000 DXT5", dds(100000, 100000, 0x4, "DXT5", 0)},
      {"DDS 4,294,967,295 x 1 uncompressed", dds(0xffffffff, 1, 0x40, nullptr, 32)},
      {"HDR 4,294,967,295 x 1", text("#?RADIANCE\n\n-Y 1 +X 4294967295\n", 64)},
      {"HDR 100,000 x 100,000 run-length", text("#?RADIANCE\n\n-Y 100000 +X 100000\n", 64)},
      {"farbfeld 4,294,967,295 x 1", farbfeld(0xffffffff, 1)},
      {"farbfeld 2^31 x 2^31, whose byte count wraps", farbfeld(1u << 31, 1u << 31)},
      {"QOI 4,294,967,295 x 4,294,967,295", qoi(0xffffffff, 0xffffffff)},
      // The reference decoder's own copy of the pixels: 2,164,803 runs of 62 cover the picture.
      {"QOI 16,384 x 8,192 RGBA, decoded twice over", qoi(16384, 8192, 2164803)},
  };
}

TEST(DecodeBombs, EveryDeclaredSizeOverTheCapIsRefusedAtOnce) {
  // The high-water mark must be resettable, or the memory column would measure nothing.
  ASSERT_GT(resident_kib("VmHWM:"), 0);
  for (const Bomb& bomb : bombs()) {
    Result<Image> image = fail("not run");
    Cost cost = measure([&] { image = decode_image(bomb.file, bomb.hint); });
    // The time is the best of three, so that a machine busy with other work does not count; a
    // refusal that is slow is slow every time.
    for (int again = 0; again < 2 && cost.milliseconds >= 50.0; ++again) {
      cost.milliseconds =
          std::min(cost.milliseconds,
                   measure([&] { image = decode_image(bomb.file, bomb.hint); }).milliseconds);
    }
    EXPECT_EQ(static_cast<bool>(image), bomb.decodes)
        << bomb.what << ": " << (image ? "decoded" : image.error());
    EXPECT_LT(cost.milliseconds, 50.0) << bomb.what;
    EXPECT_LT(cost.peak_mib, 64.0) << bomb.what;
    std::printf("%-52s %7.2f ms %7.2f MiB  %s\n", bomb.what, cost.milliseconds, cost.peak_mib,
                image ? "DECODED" : image.error().substr(0, 70).c_str());
  }
}

// The OpenEXR library's blocks of lines count against the cap, to the byte: one half channel in
// blocks of 256 lines (DWAB) takes 512 bytes a pixel of width, so 524,288 pixels fill half the cap.
TEST(DecodeBombs, OpenExrBlocksOfLinesTakeAtMostHalfTheCap) {
  const std::string refused = "reading the OpenEXR file needs buffers of";
  for (const std::int32_t width : {524287, 524288, 524289}) {
    Result<Image> image = decode_image(exr(width - 1, 0, 9, {}, {"Y"}), std::nullopt);
    const bool was_refused = !image && image.error().rfind(refused, 0) == 0;
    EXPECT_EQ(was_refused, width > 524288) << width << ": " << (image ? "decoded" : image.error());
  }
}

// Each scan of the greyscale fixture is one pass over its image: up to kMaxJpegPasses decode, one
// more is refused before any is decoded, at any size.
TEST(DecodeWork, JpegScansBeyondTheirPassesAreRefused) {
  constexpr int kMax = static_cast<int>(detail::kMaxJpegPasses);
  for (const int scans : {kMax - 1, kMax, kMax + 1}) {
    Result<Image> image = decode_image(with_scans(read_fixture("arithmetic.jpg"), scans), {});
    if (scans <= kMax) {
      EXPECT_TRUE(image) << scans << ": " << image.error();
    } else {
      ASSERT_FALSE(image) << scans;
      EXPECT_EQ(image.error(), "the JPEG's scans make " + std::to_string(scans) +
                                   " passes over the image, more than the limit of " +
                                   std::to_string(kMax));
    }
  }
  // 300 arithmetic-coded scans of 13,300 x 13,300 pixels in 10 KB: half a minute of decoding.
  Result<Image> image =
      decode_image(with_scans(jpeg("arithmetic.jpg", 13300, 13300), 300), std::nullopt);
  ASSERT_FALSE(image);
  EXPECT_THAT(image.error(), testing::StartsWith("the JPEG's scans make 300 passes"));
}

// The photos, written as real encoders write them, decode and stay far below the bound: libjpeg's
// progressive script (cjpeg -progressive, jpegtran) in colour and in grey, with Huffman and with
// arithmetic coding, and a sequential file with one scan per component.
TEST(DecodeWork, RealJpegScriptsStayFarBelowTheBound) {
  enum class Script { Progressive, OneScanPerComponent };
  for (const char* photo : {"landscape_2mp_1632x1224.jpg"}) {
    Result<Image> pixels =
        decode_image(read_fixture(photo, "photos"), std::nullopt, Orientation::Ignore);
    ASSERT_TRUE(pixels) << pixels.error();
    for (const bool grey : {false, true}) {
      for (const bool arithmetic : {false, true}) {
        for (const Script script : {Script::Progressive, Script::OneScanPerComponent}) {
          const Bytes file =
              encode_jpeg_with(*pixels, grey, arithmetic, script == Script::Progressive);
          const detail::JpegScanWork work = detail::jpeg_scan_work(file);
          const double passes =
              static_cast<double>(work.scan_blocks) / static_cast<double>(work.pass_blocks);
          SCOPED_TRACE(std::string(photo) + (grey ? " grey" : " colour") +
                       (arithmetic ? " arithmetic" : " Huffman") +
                       (script == Script::Progressive ? " progressive" : " per component"));
          EXPECT_TRUE(decode_image(file, std::nullopt));
          EXPECT_LE(passes, static_cast<double>(detail::kMaxJpegPasses) / 3);
        }
      }
    }
  }
}

// A TIFF's JPEG strips share one bound over the whole image, though each strip is far under
// libtiff's own limit of 100 scans.
TEST(DecodeWork, TiffJpegStripsShareTheScanBound) {
  constexpr int kMax = static_cast<int>(detail::kMaxJpegPasses);
  for (const int scans : {kMax, kMax + 1}) {
    Result<Image> image =
        decode_image(jpeg_strips_tiff(16, 12, 4, with_scans(read_fixture("arithmetic.jpg"), scans)),
                     std::nullopt);
    if (scans <= kMax) {
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->height, 48u);
    } else {
      ASSERT_FALSE(image);
      EXPECT_THAT(image.error(), testing::StartsWith("the JPEG's scans make " +
                                                     std::to_string(scans) + " passes"));
    }
  }
  // 125 strips of 8,000 x 64 pixels, all the same 99-scan JPEG of a few KB: seconds of decoding.
  Result<Image> image = decode_image(
      jpeg_strips_tiff(8000, 64, 125, with_scans(jpeg("arithmetic.jpg", 8000, 64), 99)),
      std::nullopt);
  ASSERT_FALSE(image);
  EXPECT_THAT(image.error(), testing::StartsWith("the JPEG's scans make 99 passes"));
}

// A GIF frame is clipped to its screen before it is decoded: the rows below the screen are never
// read, so a 1 x 1 screen shows its pixel whatever the data after the first row holds.
TEST(DecodeWork, GifFramesAreReadOnlyDownToTheirScreen) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const std::vector<Case> cases = {
      // 1.6 MB of codes that never clear the table, for 65,535 x 65,535 pixels.
      {"the whole frame coded", gif(1, 1, 65535, 65535, 0, lzw_black(65535ull * 65535))},
      {"only the first row coded", gif(1, 1, 65535, 65535, 0, lzw_black(65535))},
      {"interlaced, only the first row coded", gif(1, 1, 65535, 65535, 0, lzw_black(65535), true)},
  };
  for (const Case& c : cases) {
    Result<Image> image = decode_image(c.file, std::nullopt);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    EXPECT_EQ(image->width, 1u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->data, (PixelBuffer{0, 0, 0, 255})) << c.what;
  }
}

// What the shown rows take to decode at the frame's full width may not pass the pixels of the
// largest picture the cap allows (2^27 of four bytes): a frame of 32,768 columns may have 4,096
// rows on its screen, not 4,097. Row 1 of an interlaced frame comes after half of the frame.
TEST(DecodeWork, GifFramesFarWiderThanTheirScreenAreRefused) {
  const std::string refused = "the GIF frame of ";
  struct Case {
    const char* what;
    Bytes file;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"4,095 rows of 32,768", gif(1, 4097, 32768, 4095), false},
      {"4,096 rows of 32,768", gif(1, 4097, 32768, 4096), false},
      {"4,097 rows of 32,768", gif(1, 4097, 32768, 4097), true},
      {"4,097 rows of 32,768, 4,096 of them shown", gif(1, 4096, 32768, 4097), false},
      {"interlaced 65,535 x 65,535 on a screen of 1 x 2", gif(1, 2, 65535, 65535, 0, {}, true),
       true},
  };
  for (const Case& c : cases) {
    Result<Image> image = decode_image(c.file, std::nullopt);
    ASSERT_FALSE(image) << c.what;  // the few codes given run out before any frame is whole
    EXPECT_EQ(image.error().rfind(refused, 0) == 0, c.refused) << c.what << ": " << image.error();
  }
  Result<Image> image = decode_image(gif(1, 65535, 65535, 65535), std::nullopt);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(),
            "the GIF frame of 65535x65535 pixels needs 4294836225 decoded to fill its screen of "
            "1x65535, more than the limit of 134217728");
}

// Each channel of an OpenEXR file costs a whole image's decompression; 64 are read, 65 refused
// from the header alone, as are the 8,192 channels of a 1,024 x 128 file.
TEST(DecodeWork, OpenExrChannelsBeyondSixtyFourAreRefused) {
  const std::string refused = "the OpenEXR file has more than 64 channels";
  for (const int count : {64, 65, 8192}) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("c" + std::to_string(10000 + i));
    const std::vector<std::string_view> views(names.begin(), names.end());
    Result<Image> image = decode_image(exr(1023, 127, 3, {}, views), std::nullopt);
    const bool was_refused = !image && image.error() == refused;
    EXPECT_EQ(was_refused, count > 64) << count << ": " << (image ? "decoded" : image.error());
  }
}

// All channels together may hold the cap's worth of samples: 64 half channels are 128 bytes a
// pixel, so 2,048 x 2,048 pixels fill it, though the picture made of them is far smaller.
TEST(DecodeWork, OpenExrChannelsHoldAtMostTheCap) {
  const std::string refused = "the OpenEXR file's channels hold ";
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("c" + std::to_string(10000 + i));
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (const std::int32_t height : {2047, 2048, 2049}) {
    Result<Image> image = decode_image(exr(2047, height - 1, 0, {}, views), std::nullopt);
    const bool was_refused = !image && image.error().rfind(refused, 0) == 0;
    EXPECT_EQ(was_refused, height > 2048) << height << ": " << (image ? "decoded" : image.error());
  }
}

// An RLE bitmap's data is followed only as far as the image's own rows: what a run or a literal
// puts past the end of its row is dropped (it never wraps to the next row), and the data ends with
// the last row, whatever follows it. Rows are stored bottom up; colour i is (i, i, i).
TEST(DecodeWork, BmpRleStopsAtTheEndOfItsRows) {
  struct Case {
    const char* what;
    std::uint16_t bits;
    Bytes data;
    Bytes grey;  // the 3 x 2 picture, top row first
  };
  const std::vector<Case> cases = {
      {"runs past the row's end", 8, {5, 1, 0, 0, 200, 2, 0, 0}, {2, 2, 2, 1, 1, 1}},
      {"a literal past the row's end", 8, {0, 4, 1, 2, 3, 4, 0, 0, 2, 5, 0, 1}, {5, 5, 0, 1, 2, 3}},
      {"RLE4 runs alternate up to the row's end", 4, {5, 0x12, 0, 0, 0, 1}, {0, 0, 0, 1, 2, 1}},
      {"a move past the bottom ends the data", 8, {1, 7, 0, 2, 0, 9}, {0, 0, 0, 7, 0, 0}},
      {"what follows the last row is not read",
       8,
       {3, 1, 0, 0, 3, 2, 0, 0, 250},
       {2, 2, 2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Result<Image> image = decode_image(rle_bmp(3, 2, c.bits, c.data), std::nullopt);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    Bytes grey;
    for (std::size_t i = 0; i < image->data.size(); i += 3) grey.push_back(image->data[i]);
    EXPECT_EQ(grey, c.grey) << c.what;
  }
  // 48 MB of runs of 255 past each row of a 1 x 1,000 bitmap: once seconds of looping over
  // pixels that are not there.
  Bytes row;
  for (int i = 0; i < 24000; ++i) row.insert(row.end(), {255, 9});
  row.insert(row.end(), {0, 0});
  Bytes data;
  for (int y = 0; y < 1000; ++y) data.insert(data.end(), row.begin(), row.end());
  Result<Image> image = decode_image(rle_bmp(1, 1000, 8, data), std::nullopt);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->data, PixelBuffer(3000, 9));
}

// The measure sees a buffer that is taken and let go inside it, so a peak under the limit above
// means the memory was never taken.
TEST(DecodeBombs, TheMeasureSeesMemoryTakenAndGivenBack) {
  const Cost cost = measure([] {
    Result<Image> image = allocate_image(8192, 4096, PixelLayout::Rgba8);  // 128 MiB
    ASSERT_TRUE(image);
  });
  EXPECT_GT(cost.peak_mib, 100.0);
}

}  // namespace
}  // namespace zorva::imaging
