/*
 * Builds picture files for budget tests, each either byte by byte or through libjpeg, zlib,
 * libheif or OpenEXR. Each file declares a size chosen by the caller, but its content is one flat
 * colour, so the bytes stay small. Small helpers append big- and little-endian integers, PNG
 * chunks and ISO boxes. boxes and child read boxes back out again. heic_grid uses them to lift the
 * decoder configuration and coded data out of a one-picture file that libheif writes. It then
 * wraps that single tile in a hand-built grid file.
 */
#include "large_files.h"

#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace zorva::large_files {
namespace {

// Appends the low `size` bytes of value, most significant first: value 0x0112 with size 2 gives
// 0x01, 0x12.
void put_be(Bytes& out, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Appends the same bytes least significant first: 0x0112 gives 0x12, 0x01.
void put_le(Bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// An EXIF block of one Orientation tag, little-endian.
Bytes exif_orientation(int orientation) {
  Bytes out;
  append(out, std::string_view("Exif\0\0II*\0", 10));
  // The offset counts from "II", so the directory comes straight after the eight-byte TIFF header.
  put_le(out, 8, 4);  // the first directory
  put_le(out, 1, 2);
  put_le(out, 0x0112, 2);
  put_le(out, 3, 2);  // SHORT
  put_le(out, 1, 4);
  // The SHORT value sits in the four-byte value field. In little-endian order it takes the first
  // two bytes, and the rest are zero.
  put_le(out, static_cast<std::uint64_t>(orientation), 4);
  put_le(out, 0, 4);  // no next directory
  return out;
}

// The length field counts only the data. The CRC is taken from `start` onward, so it covers the
// type and the data but not the length.
void png_chunk(Bytes& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  put_be(out, size, 4);
  const std::size_t start = out.size();
  append(out, type);
  out.insert(out.end(), data, data + size);
  put_be(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)), 4);
}

// A box: its size, its type and its content; a full box's version and flags come first in it.
Bytes box(std::string_view type, const Bytes& content) {
  Bytes out;
  // The size counts the eight-byte header along with the content and is written in 32 bits.
  put_be(out, 8 + content.size(), 4);
  append(out, type);
  append(out, content);
  return out;
}
Bytes full_box(std::string_view type, std::uint8_t version, const Bytes& content) {
  // The three flag bytes are always zero here.
  Bytes body{version, 0, 0, 0};
  append(body, content);
  return box(type, body);
}

// The boxes of a file, or of a box's content: type and the whole box.
std::vector<std::pair<std::string, Bytes>> boxes(const Bytes& in, std::size_t from = 0) {
  std::vector<std::pair<std::string, Bytes>> out;
  // Stops once fewer than eight bytes remain. A size of 0 or 1 is below 8, so it throws like any
  // other size too small to hold its own header.
  for (std::size_t at = from; at + 8 <= in.size();) {
    const std::size_t size = std::size_t{in[at]} << 24 | std::size_t{in[at + 1]} << 16 |
                             std::size_t{in[at + 2]} << 8 | in[at + 3];
    if (size < 8 || at + size > in.size()) throw std::runtime_error("a box runs past its end");
    out.emplace_back(std::string(in.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 in.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                     Bytes(in.begin() + static_cast<std::ptrdiff_t>(at),
                           in.begin() + static_cast<std::ptrdiff_t>(at + size)));
    at += size;
  }
  return out;
}
// skip 8 passes a plain box's header. The meta full box needs 12, and a whole file needs 0.
Bytes child(const Bytes& parent, std::string_view type, std::size_t skip = 8) {
  for (auto& [name, whole] : boxes(parent, skip))
    if (name == type) return whole;
  throw std::runtime_error("no " + std::string(type) + " box");
}

// One 512 x 512 mid-grey picture coded by libheif's HEVC encoder: its decoder configuration box
// and its coded data.
std::pair<Bytes, Bytes> coded_tile() {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  if (encoder == nullptr) throw std::runtime_error("no HEVC encoder");
  heif_image* image = nullptr;
  heif_image_create(512, 512, heif_colorspace_YCbCr, heif_chroma_420, &image);
  for (heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
    // 4:2:0 chroma planes are half the side in each direction, so 256 × 256. Every sample is set
    // to 128.
    const int side = channel == heif_channel_Y ? 512 : 256;
    heif_image_add_plane(image, channel, side, side, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
    for (int y = 0; y < side; ++y) std::memset(plane + y * stride, 128, side);
  }
  heif_context_encode_image(context, image, encoder, nullptr, nullptr);
  heif_image_release(image);
  heif_encoder_release(encoder);
  Bytes file;
  // Each block that libheif writes is appended to the Bytes the third argument of
  // heif_context_write points at.
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                       auto* bytes = static_cast<Bytes*>(out);
                       const auto* begin = static_cast<const std::uint8_t*>(data);
                       bytes->insert(bytes->end(), begin, begin + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(context, &writer, &file);
  heif_context_free(context);
  // A file of one picture: its only mdat holds just that picture's data.
  const Bytes meta = child(file, "meta", 0);
  // iprp sits inside meta, after meta's 12-byte full box header. ipco and hvcC are plain boxes.
  const Bytes hvcc = child(child(child(meta, "iprp", 12), "ipco"), "hvcC");
  const Bytes mdat = child(file, "mdat", 0);
  // The tile's data is the mdat payload without its eight-byte header.
  return {hvcc, Bytes(mdat.begin() + 8, mdat.end())};
}

}  // namespace

// Writes a side × side one-channel grey JPEG with arithmetic coding. The EXIF marker goes in after
// jpeg_start_compress and before any scanline, and it is left out for orientation 1. jpeg_mem_dest
// allocates the output buffer, so it is copied out and then freed.
Bytes grey_jpeg(std::uint32_t side, int orientation) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &memory, &size);
  jpeg.image_width = side;
  jpeg.image_height = side;
  jpeg.input_components = 1;
  jpeg.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&jpeg);
  jpeg.arith_code = TRUE;
  jpeg_start_compress(&jpeg, TRUE);
  if (orientation != 1) {
    const Bytes exif = exif_orientation(orientation);
    jpeg_write_marker(&jpeg, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  const std::vector<JSAMPLE> row(side, 128);
  // 256 pointers all point at the same row, so lines go out 256 at a time without the whole
  // picture in memory. A side of 600 writes 256, 256 and then 88 lines.
  std::vector<JSAMPROW> rows(256, const_cast<JSAMPLE*>(row.data()));
  while (jpeg.next_scanline < jpeg.image_height) {
    const auto count = std::min<JDIMENSION>(256, jpeg.image_height - jpeg.next_scanline);
    jpeg_write_scanlines(&jpeg, rows.data(), count);
  }
  jpeg_finish_compress(&jpeg);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&jpeg);
  std::free(memory);
  return out;
}

Bytes black_png(std::uint32_t width, std::uint32_t height) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put_be(header, width, 4);
  put_be(header, height, 4);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  png_chunk(out, "IHDR", header.data(), header.size());
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  // A width of 1000 gives rows of 3001 bytes: the filter byte and three zero samples per pixel.
  const Bytes row(1 + std::size_t{width} * 3, 0);  // filter type 0, then the samples
  Bytes compressed(1 << 20);
  // Each row is deflated as it comes. The extra pass at y == height gives no input and finishes
  // the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = const_cast<Bytef*>(row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = compressed.data();
      stream.avail_out = static_cast<uInt>(compressed.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      const std::size_t made = compressed.size() - stream.avail_out;
      // Each full or partial buffer becomes its own IDAT chunk. The inner loop repeats while
      // deflate filled the whole megabyte, because more output may be pending.
      if (made > 0) png_chunk(out, "IDAT", compressed.data(), made);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  png_chunk(out, "IEND", nullptr, 0);
  return out;
}

Bytes gif_screen(std::uint16_t side) {
  Bytes out;
  // The logical screen is side × side, but the only image in it is one pixel.
  append(out, "GIF89a");
  put_le(out, side, 2);
  put_le(out, side, 2);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a two-colour table
  out.push_back(',');
  // Left and top are two 16-bit zeros, written as one four-byte zero.
  put_le(out, 0, 4);  // at the top-left corner
  put_le(out, 1, 2);
  put_le(out, 1, 2);
  // No local table; LZW with 2-bit codes: clear, index 0, end, packed into two bytes.
  out.insert(out.end(), {0, 2, 2, 0x44, 0x01, 0, ';'});
  return out;
}

Bytes flat_lossless_webp(std::uint32_t side) {
  Bytes bits;
  std::uint64_t value = 0;
  int used = 0;
  // Bits are packed least significant first. Each call puts `count` bits of v above the bits still
  // pending and flushes whole bytes.
  const auto put = [&](std::uint64_t v, int count) {
    value |= v << used;
    used += count;
    while (used >= 8) {
      bits.push_back(static_cast<std::uint8_t>(value));
      value >>= 8;
      used -= 8;
    }
  };
  put(0x2f, 8);  // the lossless signature
  // Fourteen bits hold side − 1, so side runs from 1 to 16384.
  put(side - 1, 14);
  put(side - 1, 14);
  put(0, 1);  // no alpha
  put(0, 3);  // version 0
  put(0, 1);  // no transform
  put(0, 1);  // no colour cache
  put(0, 1);  // one set of prefix codes for the whole image
  // Green, red, blue, alpha and distance: each a simple code of one 1-bit symbol, 0, which a pixel
  // reads in no bits.
  for (int code = 0; code < 5; ++code) put(0b0001, 4);
  // The last partial byte is padded with zero bits.
  if (used > 0) put(0, 8 - used);
  // A RIFF chunk's data has to be of even length, so a zero byte is added when needed.
  if (bits.size() % 2 != 0) bits.push_back(0);
  Bytes out;
  append(out, "RIFF");
  // The RIFF size counts "WEBP", the eight-byte VP8L chunk header and the payload.
  put_le(out, 4 + 8 + bits.size(), 4);
  append(out, "WEBPVP8L");
  put_le(out, bits.size(), 4);
  append(out, bits);
  return out;
}

void write_exr(const std::filesystem::path& path, int width, int height) {
  Imf::RgbaOutputFile file(path.c_str(), Imf::Header(width, height), Imf::WRITE_RGB);
  constexpr int kBand = 64;
  // One buffer of 64 rows is reused for every band, and every pixel in it has the same colour.
  std::vector<Imf::Rgba> band(static_cast<std::size_t>(width) * kBand,
                              Imf::Rgba(0.5f, 0.25f, 0.75f));
  for (int top = 0; top < height; top += kBand) {
    // OpenEXR addresses row y at base + y × width. Shifting the base back by top × width puts row
    // `top` at the buffer's start: for top 128 the base is band − 128 × width.
    file.setFrameBuffer(band.data() - static_cast<std::ptrdiff_t>(top) * width, 1,
                        static_cast<std::size_t>(width));
    // A height of 100 writes 64 rows and then 36.
    file.writePixels(std::min(kBand, height - top));
  }
}

// Builds a HEIC file whose primary item is a tiles × tiles grid, each cell referring to the same
// single coded tile. The file therefore declares 512 × tiles pixels on a side but carries one
// tile's data.
Bytes heic_grid(int tiles) {
  const auto [hvcc, tile] = coded_tile();
  const auto ispe = [](std::uint32_t side) {
    Bytes sides;
    put_be(sides, side, 4);
    put_be(sides, side, 4);
    return full_box("ispe", 0, sides);
  };
  const auto entry = [](std::uint16_t id, std::string_view type) {
    Bytes content;
    put_be(content, id, 2);
    put_be(content, 0, 2);  // no protection
    append(content, type);
    content.push_back(0);  // no name
    return full_box("infe", 2, content);
  };
  const std::uint32_t side = 512 * static_cast<std::uint32_t>(tiles);
  // The grid content is version and flags of zero, then rows minus one and columns minus one, then
  // the 16-bit output width and height. Tiles therefore runs from 1 to 127 (512 × 127 = 65024).
  Bytes grid{0, 0, static_cast<std::uint8_t>(tiles - 1), static_cast<std::uint8_t>(tiles - 1)};
  put_be(grid, side, 2);
  put_be(grid, side, 2);

  Bytes handler(4, 0);
  append(handler, "pict");
  handler.resize(handler.size() + 13, 0);  // reserved, and an empty name
  Bytes primary;
  // Item 1, the grid, is the primary item.
  put_be(primary, 1, 2);
  Bytes items;
  put_be(items, 2, 2);
  append(items, entry(1, "grid"));
  append(items, entry(2, "hvc1"));
  // Each item's data is one extent of the mdat; the offsets are filled in once the meta box's
  // length is known.
  Bytes locations{0x44, 0x00};
  put_be(locations, 2, 2);
  std::size_t offsets[2];
  for (std::uint16_t id : {1, 2}) {
    put_be(locations, id, 2);
    put_be(locations, 0, 2);                  // this file
    put_be(locations, 1, 2);                  // one extent
    offsets[id - 1] = locations.size() + 12;  // from the meta box's start: its header and iloc's
    put_be(locations, 0, 4);
    // Item 1's extent is the grid description and item 2's is the coded tile. They are stored back
    // to back in mdat.
    put_be(locations, id == 1 ? grid.size() : tile.size(), 4);
  }
  Bytes references;
  put_be(references, 1, 2);
  // One dimg reference leads from the grid, item 1, to tiles² entries that all name item 2. The
  // count is 16-bit.
  put_be(references, static_cast<std::uint64_t>(tiles) * tiles, 2);
  for (int i = 0; i < tiles * tiles; ++i) put_be(references, 2, 2);
  // The association entries below refer to these properties by their order: the hvcC box, the
  // tile's size, then the grid's size.
  Bytes properties = hvcc;
  append(properties, ispe(512));
  append(properties, ispe(side));
  Bytes associations;
  put_be(associations, 2, 4);
  associations.insert(associations.end(), {0, 1, 1, 0x03});        // the grid: its size
  associations.insert(associations.end(), {0, 2, 2, 0x81, 0x02});  // the tile: coding, size
  Bytes property_boxes = box("ipco", properties);
  append(property_boxes, full_box("ipma", 0, associations));

  const Bytes hdlr = full_box("hdlr", 0, handler);
  const Bytes pitm = full_box("pitm", 0, primary);
  const Bytes iinf = full_box("iinf", 0, items);
  Bytes meta_content = hdlr;
  append(meta_content, pitm);
  append(meta_content, iinf);
  // Where iloc will begin within meta, counting meta's 12-byte full box header.
  const std::size_t iloc_at = 12 + meta_content.size();  // within the meta box
  append(meta_content, full_box("iloc", 0, locations));
  append(meta_content, full_box("iref", 0, box("dimg", references)));
  append(meta_content, box("iprp", property_boxes));
  Bytes meta = full_box("meta", 0, meta_content);

  // The major brand "heic", minor version 0, then the compatible brands "mif1" and "heic".
  Bytes brands;
  append(brands, "heic");
  put_be(brands, 0, 4);
  append(brands, "mif1heic");
  Bytes out = box("ftyp", brands);
  // The file offset of the first mdat payload byte: ftyp, meta and mdat's eight-byte header.
  // Meta's size does not change when the offsets are patched in.
  const std::size_t data_at = out.size() + meta.size() + 8;
  for (int i = 0; i < 2; ++i) {
    const std::size_t at = iloc_at + offsets[i];
    const std::size_t offset = data_at + (i == 0 ? 0 : grid.size());
    // Patches the big-endian offset into the four zero bytes left for it.
    for (int b = 0; b < 4; ++b) meta[at + b] = static_cast<std::uint8_t>(offset >> (8 * (3 - b)));
  }
  append(out, meta);
  Bytes data = grid;
  append(data, tile);
  append(out, box("mdat", data));
  return out;
}

}  // namespace zorva::large_files
