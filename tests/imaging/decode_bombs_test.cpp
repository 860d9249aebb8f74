// Declared-size bombs: small files whose headers claim more pixels than the allocation cap allows,
// built to reach every place a decoder sizes something from the header (the whole image, one
// row, a canvas, a table of row pointers, a library's own line buffers, strip, copy of the image
// or offset tables). Each must be refused at once, without taking the memory it claims. Beside
// them, small files that ask for work without end (compressed text chunks, thousands of scans):
// each is answered at once as well.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../support/peak_memory.h"
#include "imaging/decode.h"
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
    if (out[i] == 0xff && (out[i + 1] == 0xc0 || out[i + 1] == 0xc1 || out[i + 1] == 0xc2)) {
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

// A GIF whose logical screen and first frame have the sizes given.
Bytes gif(std::uint16_t screen_w, std::uint16_t screen_h, std::uint16_t frame_w,
          std::uint16_t frame_h, std::uint16_t left = 0) {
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
  out.insert(out.end(), {0, 2, 2, 0x44, 0x01, 0, ';'});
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

// A progressive JPEG may have up to 300 scans; each is a pass over the whole image, so the 301st is
// refused before it is read.
TEST(DecodeBombs, JpegScansBeyondThreeHundredAreRefused) {
  for (const int scans : {299, 300, 301}) {
    Result<Image> image = decode_image(with_scans(read_fixture("progressive.jpg"), scans), {});
    if (scans <= 300) {
      EXPECT_TRUE(image) << scans << ": " << image.error();
    } else {
      ASSERT_FALSE(image) << scans;
      EXPECT_EQ(image.error(), "the JPEG has more than 300 scans");
    }
  }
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
