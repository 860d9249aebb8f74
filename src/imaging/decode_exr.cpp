// OpenEXR through the OpenEXR library's RGBA interface (which also turns luminance/chroma files
// into RGB), widened from half to 32-bit float.
#include <Iex.h>
#include <ImfArray.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

class MemoryStream : public Imf::IStream {
 public:
  explicit MemoryStream(Bytes bytes) : Imf::IStream("image"), bytes_(bytes) {}

  bool read(char out[], int n) override {
    if (n < 0 || static_cast<std::uint64_t>(n) > bytes_.size() - pos_) {
      throw Iex::InputExc("the OpenEXR data ends early");
    }
    if (n > 0) std::memcpy(out, bytes_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::uint64_t>(n);
    return pos_ < bytes_.size();
  }
  std::uint64_t tellg() override { return pos_; }
  void seekg(std::uint64_t pos) override { pos_ = std::min<std::uint64_t>(pos, bytes_.size()); }

 private:
  Bytes bytes_;
  std::uint64_t pos_ = 0;
};

// No side may exceed what the allocation cap allows for one row of float RGBA, so the library
// refuses absurd headers before it sizes its own buffers.
void limit_header_sizes() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int side = static_cast<int>(kMaxAllocationBytes / (4 * sizeof(float)));
    Imf::Header::setMaxImageSize(side, side);
    Imf::Header::setMaxTileSize(side, side);
  });
}

std::string next_name(ByteReader& in) {
  std::string name;
  for (std::uint8_t c; in.ok() && (c = in.u8()) != 0;) name += static_cast<char>(c);
  return name;
}

// The library reads a value of a fixed-size type, a channel list and a preview image by their own
// layout, not by the size the file declares for them; a size that disagrees would have it read the
// next attribute from another place than this walk does, and allocate whatever size it finds there.
bool size_as_read(std::string_view type, ByteReader value) {
  static constexpr std::pair<std::string_view, std::size_t> kFixed[] = {{"box2f", 16},
                                                                        {"box2i", 16},
                                                                        {"chromaticities", 32},
                                                                        {"compression", 1},
                                                                        {"deepImageState", 1},
                                                                        {"double", 8},
                                                                        {"envmap", 1},
                                                                        {"float", 4},
                                                                        {"int", 4},
                                                                        {"keycode", 28},
                                                                        {"lineOrder", 1},
                                                                        {"m33d", 72},
                                                                        {"m33f", 36},
                                                                        {"m44d", 128},
                                                                        {"m44f", 64},
                                                                        {"rational", 8},
                                                                        {"tiledesc", 9},
                                                                        {"timecode", 8},
                                                                        {"v2d", 16},
                                                                        {"v2f", 8},
                                                                        {"v2i", 8},
                                                                        {"v3d", 24},
                                                                        {"v3f", 12},
                                                                        {"v3i", 12}};
  for (const auto& [name, size] : kFixed) {
    if (type == name) return value.remaining() == size;
  }
  if (type == "chlist") {
    while (!next_name(value).empty()) value.skip(16);  // type, linearity and sampling
    return value.ok() && value.remaining() == 0;
  }
  if (type == "preview") {
    const std::uint64_t size = value.remaining();
    const std::uint64_t width = value.le32(), height = value.le32();
    return value.ok() && (size - 8) % 4 == 0 && (size - 8) / 4 == width * height;
  }
  return true;
}

// How many lines the library decompresses at once for each compression code (ZIP when the header
// names none); an unknown code is taken at the most any has.
std::uint64_t lines_per_block(std::optional<std::uint8_t> compression) {
  static constexpr std::uint64_t kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  const std::uint8_t code = compression.value_or(3);
  return code < std::size(kLines) ? kLines[code] : 256;
}

// a × b × c, or the largest value when that overflows.
std::uint64_t product(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return UINT64_MAX;
  return abc;
}

// The library decompresses every channel of a block of lines to read the few it is asked for, so
// each channel costs the work of a whole image. Pictures carry a handful (renders with all their
// passes a few dozen); thousands are there only to keep the decoder busy.
constexpr std::uint64_t kMaxChannels = 64;

// Walks the header before the library reads it, which allocates what each attribute and the data
// window declare (a preview image, line offsets, line buffers) before it reads the data: no
// attribute may claim more bytes than the file holds or another size than the library reads for
// it, and the first part's data window must fit the cap as the image made from it, and so must
// the library's own buffers for it. A multi-part file has one header per part and an empty one
// after them.
Result<void> check_header(Bytes bytes) {
  ByteReader in(bytes, 4);
  const bool multipart = (in.le32() & 0x1000) != 0;
  std::int64_t width = 0, height = 0;
  bool alpha = false, chroma = false, window_seen = false;
  std::uint64_t pixel_bytes = 0, tile_width = 0, tile_height = 0, channels = 0;
  std::optional<std::uint8_t> compression;
  for (int part = 0; part == 0 || multipart; ++part) {
    std::string name = next_name(in);
    if (part > 0 && name.empty()) break;
    for (; !name.empty(); name = next_name(in)) {
      const std::string type = next_name(in);
      const std::uint32_t size = in.le32();
      if (size > in.remaining()) return fail("the OpenEXR attribute " + name + " is truncated");
      ByteReader value(in.take(size));
      if (!size_as_read(type, value))
        return fail("the OpenEXR attribute " + name + " has the wrong size");
      if (part > 0) continue;
      if (name == "dataWindow" && type == "box2i") {
        const auto min_x = static_cast<std::int32_t>(value.le32());
        const auto min_y = static_cast<std::int32_t>(value.le32());
        width = std::int64_t{static_cast<std::int32_t>(value.le32())} - min_x + 1;
        height = std::int64_t{static_cast<std::int32_t>(value.le32())} - min_y + 1;
        window_seen = true;
      } else if (name == "channels" && type == "chlist") {
        // Each channel: its name, then its sample type (half is 2 bytes, the others 4), linearity
        // and sampling (16 bytes in all).
        for (std::string channel; !(channel = next_name(value)).empty(); value.skip(12)) {
          if (++channels > kMaxChannels) {
            return fail("the OpenEXR file has more than " + std::to_string(kMaxChannels) +
                        " channels");
          }
          alpha = alpha || channel == "A";
          chroma = chroma || channel == "RY" || channel == "BY";
          pixel_bytes += value.le32() == 1 ? 2 : 4;
        }
      } else if (name == "compression" && type == "compression") {
        compression = value.u8();
      } else if (name == "tiles" && type == "tiledesc") {
        tile_width = value.le32();
        tile_height = value.le32();
      }
    }
    if (!in.ok()) return fail("the OpenEXR header is truncated");
  }
  if (!window_seen) return fail("the OpenEXR header has no data window");
  if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) {
    return fail("the OpenEXR data window is empty");
  }
  if (Result<void> fits =
          check_image_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                           alpha ? PixelLayout::Rgba32F : PixelLayout::Rgb32F);
      !fits) {
    return fits;
  }
  // Every channel is decompressed in full, read or not: all of them together may hold no more
  // samples than the cap, or a small file of many channels would take seconds to go through.
  const std::uint64_t samples =
      product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), pixel_bytes);
  if (samples > kMaxAllocationBytes) {
    return fail("the OpenEXR file's channels hold " + std::to_string(samples) +
                " bytes of samples, more than the limit of " + std::to_string(kMaxAllocationBytes));
  }
  // The library's largest buffers: a block of lines of every channel (in a tiled file a tile and
  // a row of tiles), and for a luminance-chroma file 33 rows of RGBA halves for its filter. The
  // compressors keep an output buffer of about a block's size beside the block, so a block may take
  // half the cap.
  const auto row = static_cast<std::uint64_t>(width);
  std::uint64_t buffers = tile_width != 0 ? std::max(product(tile_width, tile_height, pixel_bytes),
                                                     product(row, tile_height, pixel_bytes))
                                          : product(row, lines_per_block(compression), pixel_bytes);
  if (chroma) buffers = std::max(buffers, product(row, 33, 8));
  if (buffers > kMaxAllocationBytes / 2) {
    return fail("reading the OpenEXR file needs buffers of " + std::to_string(buffers) +
                " bytes, more than the limit of " + std::to_string(kMaxAllocationBytes / 2));
  }
  return {};
}

Result<Decoded> read_exr(Bytes bytes) {
  limit_header_sizes();
  if (Result<void> checked = check_header(bytes); !checked) return fail(checked.error());
  MemoryStream stream(bytes);
  Imf::RgbaInputFile file(stream, 0);
  const Imath::Box2i window = file.dataWindow();
  const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
  if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) {
    return fail("the OpenEXR data window is empty");
  }
  const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
  // The halves are read a band of rows at a time and widened into the image, so they are never
  // held whole beside it.
  constexpr std::int64_t kBandRows = 256;
  const std::int64_t band = std::min(height, kBandRows);
  Result<Image> image =
      allocate_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     alpha ? PixelLayout::Rgba32F : PixelLayout::Rgb32F, 0,
                     static_cast<std::uint64_t>(band * width) * sizeof(Imf::Rgba));
  if (!image) return fail(image.error());
  Imf::Array2D<Imf::Rgba> halves(band, width);
  float* out = image->samples<float>().data();
  for (std::int64_t top = 0; top < height; top += band) {
    const std::int64_t rows = std::min(band, height - top);
    const std::int64_t first = window.min.y + top;
    // The library addresses pixels by their data-window coordinates, so the base given is where
    // pixel (0, 0) would be; computed as an integer because it may lie outside the buffer.
    const std::intptr_t origin =
        reinterpret_cast<std::intptr_t>(&halves[0][0]) -
        (first * width + window.min.x) * static_cast<std::intptr_t>(sizeof(Imf::Rgba));
    file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(origin), 1, static_cast<std::size_t>(width));
    file.readPixels(static_cast<int>(first), static_cast<int>(first + rows - 1));
    for (std::int64_t y = 0; y < rows; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        const Imf::Rgba& p = halves[y][x];
        *out++ = p.r;
        *out++ = p.g;
        *out++ = p.b;
        if (alpha) *out++ = p.a;
      }
    }
  }
  return Decoded{std::move(*image)};
}

}  // namespace

Result<Decoded> decode_openexr(Bytes bytes) {
  try {
    return read_exr(bytes);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("the OpenEXR file could not be read");
  }
}

}  // namespace zorva::imaging::detail
